// The README's pictures of the page: the README's orbit typed at the prompts, drawn for a
// few seconds, the page captured in a desktop's window or, with --phone, on a phone held
// upright (emulated as the phone tests do); with --gallery, the last picture of each of
// the page's examples, drawn from its link, as FOLDER/<its picture>.png.
//   node tests/web/screenshot.mjs OUT.png [--phone]   node tests/web/screenshot.mjs FOLDER --gallery
import { join } from 'node:path';
import { addressOf, gallery } from '../../platform/web/gallery.js';
import { ended, launch, open, serve, typeLines, waitForGraphics } from './browser.mjs';

const orbit = ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'];
const settle = 3000; // for the attractor to fill in
const [out, mode] = process.argv.slice(2);
// A window just large enough for the heading, the canvas unscaled and the status line;
// for the examples, one in which the last picture, at half its size, has a device pixel
// for each of its pixels.
const viewport = { '--phone': { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  '--gallery': { width: 1024, height: 1100, deviceScaleFactor: 2 } }[mode] ?? { width: 656, height: 620 };

const server = await serve();
const browser = await launch();
try {
  if (mode === '--gallery') {
    for (const example of gallery) {
      const { page } = await open(browser, server.url + addressOf(example), viewport);
      // One that escapes ends by itself; the others are ended once they have drawn a while.
      await new Promise((r) => setTimeout(r, settle));
      if (await page.$eval('#status', (s) => !s.dataset.status)) await page.keyboard.press('q');
      await ended(page);
      await (await page.$('#picture')).screenshot({ path: join(out, `${example.picture}.png`) });
      await page.close();
    }
  } else {
    const { page } = await open(browser, server.url, viewport);
    await typeLines(page, orbit);
    await waitForGraphics(page);
    await new Promise((r) => setTimeout(r, settle));
    await page.screenshot({ path: out });
    await page.keyboard.press('q');
  }
} finally {
  await browser.close();
  await server.close();
}
