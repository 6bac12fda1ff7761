// The README's picture of the page: the README's orbit typed at the prompts, drawn for a
// few seconds, the page captured.   node tests/web/screenshot.mjs OUT.png
import { launch, open, serve, typeLines, waitForGraphics } from './browser.mjs';

const orbit = ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'];
const settle = 3000; // for the attractor to fill in

const server = await serve();
const browser = await launch();
try {
  const { page } = await open(browser, server.url);
  await page.setViewport({ width: 656, height: 530 });
  await typeLines(page, orbit);
  await waitForGraphics(page);
  await new Promise((r) => setTimeout(r, settle));
  await page.screenshot({ path: process.argv[2] });
  await page.keyboard.press('q');
} finally {
  await browser.close();
  await server.close();
}
