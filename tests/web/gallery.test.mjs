// The examples below the screens: each link draws the orbit it names, as the x87 build
// draws it where that build comes to an end of it, and "Überlauf!" where it is meant to.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { addressOf, gallery } from '../../platform/web/gallery.js';
import { canvasBecomes, canvasPixels, drawnByX87, ended, poll, rowsBecome, testedPages, waitForGraphics }
  from './browser.mjs';

const { fresh } = testedPages();

// What each example shows: an orbit that comes to repeat (all it draws is known), one that
// wanders without end (many pixels, or on one row: the other species never comes), or one
// that escapes.
const shows = {
  chaos: 'wanders', ring: 'wanders', spiral: 'repeats', cycle: 'repeats', exclusion: 'repeats',
  competitors: 'wanders', alone: 'one row', escape: 'escapes',
};

// The x87 build's pixels, or null for an orbit it finds neither repeating nor escaping.
function listed(values) {
  try {
    return drawnByX87(values);
  } catch {
    return null;
  }
}

test('the examples are listed under "Beispiele", each a link to its orbit', async (t) => {
  const page = await fresh(t);
  assert.equal(await page.$eval('#examples h2', (h) => h.textContent), 'Beispiele');
  const links = await page.$$eval('#gallery a', (as) => as.map((a) => [a.textContent, a.hash]));
  assert.deepEqual(links, gallery.map((example) => [example.title, addressOf(example)]));
  assert.deepEqual(gallery.map((example) => example.picture), Object.keys(shows));
});

test('each example\'s link draws what it claims', async (t) => {
  for (const example of gallery) {
    const what = example.picture;
    const expected = listed(example.values);
    const page = await fresh(t, undefined, addressOf(example));
    if (shows[what] === 'escapes') {
      assert.equal((await ended(page)).code, 0, what);
      assert.ok(expected?.length > 100, `${what}: ${expected?.length} pixels before it escapes`);
      const overflow = ['Überlauf!', ...Array(24).fill('')];
      assert.deepEqual(await rowsBecome(page, overflow), overflow, what);
      continue;
    }
    await waitForGraphics(page);
    if (shows[what] === 'repeats') {
      assert.ok(expected, `${what} repeats`);
      assert.deepEqual(await canvasBecomes(page, expected), { lit: expected, others: [] }, what);
    } else {
      assert.equal(expected, null, `${what} neither repeats nor escapes`);
      const enough = shows[what] === 'one row' ? 200 : 500;
      const { lit, others } = await poll(() => canvasPixels(page), (p) => p.lit.length >= enough);
      assert.ok(lit.length >= enough, `${what}: ${lit.length} pixels`);
      assert.deepEqual(others, [], what);
      const rows = new Set(lit.map((pixel) => pixel.split(' ')[1]));
      if (shows[what] === 'one row') assert.equal(rows.size, 1, what);
      else assert.ok(rows.size > 50, `${what}: ${rows.size} rows`);
    }
    await page.keyboard.press('q');
    assert.equal((await ended(page)).code, 0, what);
  }
});

test('a click on an example draws it, after another run and after its own', async (t) => {
  const page = await fresh(t);
  const [first, second] = gallery;
  for (const example of [first, second, second]) {
    await page.click(`#gallery a[href="${addressOf(example)}"]`);
    await waitForGraphics(page);
    assert.equal(await page.evaluate(() => location.hash), addressOf(example));
    await page.keyboard.press('q');
    assert.equal((await ended(page)).code, 0, example.picture);
  }
});
