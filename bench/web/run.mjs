// Runs the page's benchmark module in headless chromium and prints its figures:
//   node bench/web/run.mjs DIR [X87_FLOOR_STEPS_PER_S]
// The module draws the orbit for draw_ms, then a real key press ends the drawing.
import { launch, screenRows } from '../../tests/web/browser.mjs';
import { serve } from '../../scripts/serve.mjs';

const drawMs = 5000;
const [dir, x87] = process.argv.slice(2);

const server = await serve(dir);
const browser = await launch();
try {
  const page = await browser.newPage();
  // Counted around the page: frames shown (images put on the canvas), the moments the
  // canvas comes up and goes again, and the key's arrival; the module reports, on its
  // worker's clock, when orbit() began and returned.
  await page.evaluateOnNewDocument(() => {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    window.puts = [];
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      window.puts.push(performance.now());
      return put.apply(this, args);
    };
    addEventListener('keydown', () => { window.keyAt ??= performance.now(); }, true);
    document.addEventListener('DOMContentLoaded', () => {
      const canvas = document.getElementById('screen');
      new MutationObserver(() => {
        if (!canvas.hidden) window.openedAt ??= performance.now();
        else if (window.openedAt !== undefined) window.closedAt ??= performance.now();
      }).observe(canvas, { attributes: true });
    });
  });
  await page.goto(server.url);
  await page.waitForFunction(() => window.openedAt !== undefined, { timeout: 60000 });
  await new Promise((r) => setTimeout(r, drawMs));
  await page.keyboard.press('q');
  await page.waitForSelector('#status[data-status]', { timeout: 60000 });
  const t = await page.evaluate(() => ({ keyAt, openedAt, closedAt, puts, origin: performance.timeOrigin }));
  const rows = (await screenRows(page)).join('\n');
  const [, before, after] = rows.match(/floor (\d+) (\d+)/).map(Number);
  const [, mapped] = rows.match(/mapped (\d+)/).map(Number);
  const [, steps, start, end, origin] = rows.match(/orbit (\d+) ([\d.]+) ([\d.]+) ([\d.]+)/).map(Number);
  const orbitRate = steps / ((end - start) / 1000);
  const floorRate = (before + after) / 2;
  const frames = t.puts.filter((p) => p >= t.openedAt && p < t.keyAt).length;
  const figures = {
    'floor, wasm (steps/s)': floorRate.toExponential(3),
    'floor before / after the orbit': `${before.toExponential(3)} / ${after.toExponential(3)}`,
    'orbit on the page (steps/s)': orbitRate.toExponential(3),
    'ratio to the floor': (orbitRate / floorRate).toFixed(2),
    'floor with the pixel mapping': mapped.toExponential(3),
    'ratio to that': (orbitRate / mapped).toFixed(2),
    'frames shown per second': (frames / ((t.keyAt - t.openedAt) / 1000)).toFixed(1),
    'key to end of drawing (ms)': (end + origin - t.origin - t.keyAt).toFixed(1),
    'key to text screen shown (ms)': (t.closedAt - t.keyAt).toFixed(1),
  };
  // Each orbit's floor, measured one after another once the drawing ended, against the chaotic one's.
  const orbits = [...rows.matchAll(/floor of (\w+) (\d+)/g)].map(([, name, rate]) => [name, Number(rate)]);
  for (const [name, rate] of orbits)
    figures[`floor, ${name}`] = `${rate.toExponential(3)} (${(rate / orbits[0][1]).toFixed(2)} of chaotic)`;
  if (x87) figures['wasm floor / native x87 floor'] = (floorRate / Number(x87)).toFixed(3);
  for (const [k, v] of Object.entries(figures)) console.log(`${k.padEnd(32)} ${v}`);
} finally {
  await browser.close();
  await server.close();
}
