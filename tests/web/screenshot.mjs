// The README's pictures of the page: the README's orbit typed at the prompts, drawn for a
// few seconds, the page captured in a desktop's window or, with --phone, on a phone held
// upright (emulated as the phone tests do).   node tests/web/screenshot.mjs OUT.png [--phone]
import { launch, open, serve, typeLines, waitForGraphics } from './browser.mjs';

const orbit = ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'];
const settle = 3000; // for the attractor to fill in
// A window just large enough for the heading, the canvas unscaled and the status line.
const viewport = process.argv[3] === '--phone'
  ? { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true }
  : { width: 656, height: 620 };

const server = await serve();
const browser = await launch();
try {
  const { page } = await open(browser, server.url, viewport);
  await typeLines(page, orbit);
  await waitForGraphics(page);
  await new Promise((r) => setTimeout(r, settle));
  await page.screenshot({ path: process.argv[2] });
  await page.keyboard.press('q');
} finally {
  await browser.close();
  await server.close();
}
