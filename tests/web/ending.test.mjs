// What a run leaves behind on the page: the last picture and a PNG of it, "Noch einmal"
// with the same lines typed into a fresh run's dialogue.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, readdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  canvasPixels, drawnByX87, ended, graphicsUp, paste, pngPixels, poll, rowsBecome, testedPages, typeLines,
  waitForGraphics,
} from './browser.mjs';

const { fresh } = testedPages();

// Wanders over most of the window for many frames, then leaves it: "Überlauf!".
const escapesLate = ['4.0000000001', '3.99', '0.5', '0.5', '0', '0', '0.3', '0.4', '0', '1', '0', '1'];
const chaotic = ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'];
const overflowScreen = ['Überlauf!', ...Array(24).fill('')];

// The PNG the page saves, as the browser hands it to the downloads folder.
async function savedPicture(page) {
  const folder = await mkdtemp(join(tmpdir(), 'page-downloads-'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  await page.click('#save');
  const names = await poll(() => readdir(folder), (files) => files.some((f) => f.endsWith('.png')));
  const name = names.find((f) => f.endsWith('.png'));
  return { name, ...(await pngPixels(page, await readFile(join(folder, name)))) };
}

const box = (page, selector) => page.$eval(selector, (e) => {
  const { left, top, right, bottom } = e.getBoundingClientRect();
  return { left, top, right, bottom, viewport: [innerWidth, innerHeight] };
});

test('after "Überlauf!" the last picture stays, and saves as the frame the x87 build draws', async (t) => {
  const page = await fresh(t);
  await typeLines(page, escapesLate);
  assert.equal((await ended(page)).code, 0);
  assert.deepEqual(await rowsBecome(page, overflowScreen), overflowScreen);
  assert.equal(await page.$eval('#picture', (p) => p.hidden), false);
  const kept = await box(page, '#picture');
  assert.ok(kept.left >= 0 && kept.right <= kept.viewport[0], JSON.stringify(kept));
  const expected = drawnByX87(escapesLate);
  assert.ok(expected.length > 100000, `${expected.length} pixels`);
  const saved = await savedPicture(page);
  assert.equal(saved.name, `populationsdynamik ${escapesLate.join(' ')}.png`);
  assert.deepEqual([saved.width, saved.height, saved.colours], [640, 480, ['aa']]);
  assert.equal(saved.lit.length, expected.length);
  assert.deepEqual(saved.lit, expected);

  // Again, the same lines: the same end and picture.
  await page.click('#repeat');
  await page.waitForFunction(() => !document.getElementById('status').dataset.status);
  assert.equal(await page.$eval('#picture', (p) => p.hidden), true);
  assert.equal((await ended(page)).code, 0);
  assert.deepEqual(await rowsBecome(page, overflowScreen), overflowScreen);
  assert.deepEqual((await savedPicture(page)).lit, expected);
});

test('"Noch einmal" types the lines the last run read, as they were typed', async (t) => {
  const page = await fresh(t);
  await typeLines(page, ['1.5', '1.5 0.25   0.25']);
  const lines = ['Erster Parameter (a): 1.5', 'Zweiter Parameter (b): 1.5 0.25   0.25',
    'Dritter Parameter (c): Vierter Parameter (d): Fünfter Parameter (e):'];
  assert.deepEqual(await rowsBecome(page, lines, 19), lines);
  await page.keyboard.type('0.1'); // not handed over: no part of the next run
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  assert.equal((await ended(page)).code, 130);
  await page.click('#repeat');
  await page.waitForFunction(() => !document.getElementById('status').dataset.status);
  assert.deepEqual(await rowsBecome(page, lines, 19), lines);
  // No picture was drawn, so none is kept.
  assert.equal(await page.$eval('#picture', (p) => p.hidden), true);

  // Lines handed over but never read, the run broken off in the same breath: none again.
  const unread = await fresh(t);
  assert.deepEqual(await rowsBecome(unread, ['Erster Parameter (a):'], 19), ['Erster Parameter (a):']);
  await paste(unread, '1\n2\n\x03');
  assert.equal((await ended(unread)).code, 130);
  await unread.click('#repeat');
  await unread.waitForFunction(() => !document.getElementById('status').dataset.status);
  assert.deepEqual(await rowsBecome(unread, ['Erster Parameter (a):', ''], 19), ['Erster Parameter (a):', '']);

  // A run that drew: again, it draws until a key, not ended by the last run's key.
  const drawing = await fresh(t);
  await typeLines(drawing, chaotic);
  await waitForGraphics(drawing);
  await drawing.keyboard.press('q');
  assert.equal((await ended(drawing)).code, 0);
  await drawing.click('#repeat');
  await waitForGraphics(drawing);
  await poll(() => canvasPixels(drawing), (p) => p.lit.length > 1000);
  assert.equal(await graphicsUp(drawing), true);
  await drawing.keyboard.press('q');
  assert.equal((await ended(drawing)).code, 0);
});
