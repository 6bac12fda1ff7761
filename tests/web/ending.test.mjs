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

// The PNG the page saves, as the browser hands it to the downloads folder: its name and
// pixels once the download has come in whole, or how it ended if it did not.
async function savedPicture(page) {
  const folder = await mkdtemp(join(tmpdir(), 'page-downloads-'));
  const session = await page.createCDPSession();
  let end;
  session.on('Browser.downloadProgress', ({ state }) => {
    if (state !== 'inProgress') end = state;
  });
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  await page.click('#save');
  assert.equal(await poll(() => end, (state) => state !== undefined), 'completed', 'the download');
  const [name, ...others] = await readdir(folder);
  assert.deepEqual(others, [], `${name} not alone`);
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
  assert.equal(saved.name,
    'populationsdynamik_a4.0000000001_b3.99_c0.5_d0.5_e0_f0_xs0.3_ys0.4_xmin0_xmax1_ymin0_ymax1.png');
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

test('a picture saves whatever its values, its name under 200 bytes', async (t) => {
  const ordinary = 'populationsdynamik_a2.92_b-1.74_c0.24_d0_e0.44_f0.87_xs0.3_ys0.4_xmin0.5_xmax1.5_ymin-0.1_ymax0.5';
  // Each the same orbit. As C's "%.17g" writes its values, a name of 260 bytes, which
  // chromium cancels: a file system holds 255 with what it adds while the file comes in.
  const precise = chaotic.map((value) => Number(value).toPrecision(17));
  // One value long, the same double: it takes what the others leave, to the last byte.
  const tail = '0'.repeat(20) + '1234567890'.repeat(20);
  for (const [what, values, name] of [
    ['17 significant digits', precise, `${ordinary}.png`],
    ['one long value', chaotic.with(11, `0.5${tail}`), `${ordinary}${tail.slice(0, 97)}9.png`],
  ]) {
    const page = await fresh(t);
    await typeLines(page, values);
    await waitForGraphics(page);
    await poll(() => canvasPixels(page), (p) => p.lit.length > 1000);
    await page.keyboard.press('q');
    assert.equal((await ended(page)).code, 0, what);
    const saved = await savedPicture(page);
    assert.equal(saved.name, name, what);
    assert.ok(Buffer.byteLength(name) < 200, `${what}: ${Buffer.byteLength(name)} bytes`);
    assert.deepEqual([saved.width, saved.height, saved.colours], [640, 480, ['aa']], what);
    assert.ok(saved.lit.length > 1000, `${what}: ${saved.lit.length} pixels`);
  }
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
