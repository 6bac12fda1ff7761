// A link to an orbit: the page opened with the twelve numbers in its address types them
// into the dialogue and draws; one it refuses starts an empty run and says why.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { toAddress as address } from '../../platform/web/orbit.js';
import { canvasBecomes, drawnByX87, ended, poll, rowsBecome, testedPages, waitForGraphics } from './browser.mjs';

const { fresh } = testedPages();

// The typical run, two values written as no form would encode them: "+" stays a plus.
const typical = ['1.5', '15e-1', '0.25', '0.25', '1e-1', '0.1', '0.5', '0.4', '0', '2', '0', '+2'];
const firstPrompt = ['Erster Parameter (a):', ...Array(5).fill('')];

test('a link types its numbers into the dialogue and draws; the run offers its link', async (t) => {
  const hash = address(typical).replace('%2B', '+');
  const page = await fresh(t, undefined, hash);
  await waitForGraphics(page);
  assert.equal(await page.$eval('#hint', (h) => h.checkVisibility()), false, 'the hint to type, over the drawing');
  const expected = drawnByX87(typical);
  const shown = await canvasBecomes(page, expected);
  assert.deepEqual(shown, { lit: expected, others: [] });
  await page.keyboard.press('q');
  assert.equal((await ended(page)).code, 0);
  const offered = await page.$eval('#link', (a) => [a.href, a.textContent, a.closest('[hidden]') === null]);
  assert.deepEqual(offered, [...Array(2).fill(`${page.url().split('#')[0]}${address(typical)}`), true]);
  const session = await page.createCDPSession();
  await session.send('Browser.grantPermissions', { origin: new URL(page.url()).origin,
    permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
  await page.click('#copy');
  await poll(() => page.$eval('#copy', (b) => b.textContent), (text) => text === 'Kopiert');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), offered[0]);

  // Another address given to the open page: its run in place of the last.
  await page.evaluate(() => { location.hash = 'a=1'; });
  await poll(() => page.$eval('#status', (s) => s.textContent), (text) => text.includes('keinen Wert für b'));
  assert.deepEqual(await rowsBecome(page, firstPrompt, 19), firstPrompt);
  assert.equal(await page.$eval('#share', (s) => s.hidden), true);

  // Twelve numbers, but an empty window: the run ends at once, with no link to offer and
  // no picture to save.
  await page.evaluate((hash) => { location.hash = hash; }, address(typical.with(9, '0')));
  assert.deepEqual(await ended(page), { code: 0, text: 'Der Lauf ist zu Ende. Nichts gezeichnet: Das Fenster ist '
    + 'leer, jede Untergrenze muss unter ihrer Obergrenze liegen (x von „0“ bis „0“, y von „0“ bis „+2“).' });
  assert.deepEqual(await page.$eval('#actions', (a) => [a.hidden, ...['#share', '#save', '#picture']
    .map((selector) => document.querySelector(selector).hidden)]), [false, true, true, true]);
});

test('a link the page refuses starts an empty run and says which value it refused', async (t) => {
  const given = address(['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5']);
  for (const [what, hash, said] of [
    ['a malformed escape', given.replace('c=0.24', 'c=%E0%A4%A'), 'fehlerhaft kodiert („c=%E0%A4%A“)'],
    ['no number', given.replace('ys=0.4', 'ys=0x'), 'Den Wert „0x“ für ys liest das Programm nicht als Zahl'],
    ['markup', given.replace('d=0', `d=${encodeURIComponent('<img src=x onerror=alert(1)>')}`),
      'Den Wert „<img src=x onerror=alert(1)>“ für d'],
    ['a value left out', given.replace('&ymin=-0.1', ''), 'keinen Wert für ymin'],
  ]) {
    const page = await fresh(t, undefined, hash);
    const status = await page.$eval('#status', (s) => s.textContent);
    assert.ok(status.includes(said), `${what}: ${status}`);
    assert.equal(await page.$$eval('#status *, img', (found) => found.length), 0, what);
    assert.deepEqual(await rowsBecome(page, firstPrompt, 19), firstPrompt, what);
  }
});
