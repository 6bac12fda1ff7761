// A run that drew nothing: the page's end line says why, from what the run was given and
// wrote, on a phone held upright; the program's own texts stay as they are.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  drawnByX87, ended, poll, rowsBecome, screenRows, testedPages, typeLines, waitForGraphics,
} from './browser.mjs';

const { fresh } = testedPages();
const phone = { width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true };

const chaotic = ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'];
// Comes to rest near (2.9, 2.9), far from its window.
const outside = ['1.5', '1.5', '0.25', '0.25', '0.1', '0.1', '0.5', '0.4', '5', '6', '5', '6'];
const escapesAtOnce = ['0', '0', '0', '0', '0', '0', '600', '900', '0', '1', '0', '1'];
const end = 'Der Lauf ist zu Ende.';
const unread = 'liest das Programm nicht ganz als Zahl';

// typed: the lines typed; drawing: a key ends the drawing once it is up; said: the end line.
const runs = [
  { what: 'a comma for the point', typed: ['2,92'],
    said: `${end} Nichts gezeichnet: „2,92“ bei „Erster Parameter (a)“ ${unread} (Dezimalpunkt statt Komma) `
      + 'und danach keine Eingabe mehr.' },
  { what: 'no number, at a later prompt than the line was typed at',
    typed: ['1.5 1.5', '0.25', '0.25', '0.1', '0.1', 'x'],
    said: `${end} Nichts gezeichnet: „x“ bei „Startwert x“ ${unread} und danach keine Eingabe mehr.` },
  { what: 'a window empty from left to right', typed: chaotic.with(9, '0.5'),
    said: `${end} Nichts gezeichnet: Das Fenster ist leer, jede Untergrenze muss unter ihrer Obergrenze liegen `
      + '(x von „0.5“ bis „0.5“, y von „-0.1“ bis „0.5“).' },
  { what: 'a window empty from bottom to top', typed: chaotic.with(10, '1'),
    said: `${end} Nichts gezeichnet: Das Fenster ist leer, jede Untergrenze muss unter ihrer Obergrenze liegen `
      + '(x von „0.5“ bis „1.5“, y von „1“ bis „0.5“).' },
  { what: 'an orbit that escapes before it reaches the window', typed: escapesAtOnce,
    said: `${end} Nichts gezeichnet: Die Bahn kam nicht ins Fenster, solange gezeichnet wurde `
      + '(x von „0“ bis „1“, y von „0“ bis „1“).' },
  { what: 'an orbit that stays outside the window', typed: outside, drawing: true,
    said: `${end} Nichts gezeichnet: Die Bahn kam nicht ins Fenster, solange gezeichnet wurde `
      + '(x von „5“ bis „6“, y von „5“ bis „6“).' },
  { what: 'the input ended', typed: ['1.5', '\x04'],
    said: `${end} Nichts gezeichnet: Die Eingabe endete (Strg+D) vor der zwölften Zahl.` },
  { what: 'a run that drew', typed: chaotic, drawing: true, said: end },
];

for (const { what, typed, drawing, said } of runs) {
  test(`the end line, after ${what}`, async (t) => {
    if (drawing && said !== end) assert.deepEqual(drawnByX87(typed).filter(Boolean), [], 'the fixture draws');
    const page = await fresh(t, phone);
    await poll(() => screenRows(page), (rows) => rows[19] === 'Erster Parameter (a):');
    for (const line of typed) {
      if (line === '\x04') {
        await page.keyboard.down('Control');
        await page.keyboard.press('d');
        await page.keyboard.up('Control');
      } else {
        await typeLines(page, [line]);
      }
    }
    if (drawing) {
      await waitForGraphics(page);
      await page.keyboard.press('q');
    }
    assert.deepEqual(await ended(page), { code: 0, text: said });
    // Enter after it: the same again where that would draw the same, a new run where not.
    assert.equal(await page.evaluate(() => document.activeElement.id), said === end ? 'repeat' : 'again');
  });
}

test('the dialogue on the text screen stays the program\'s own after a comma', async (t) => {
  const page = await fresh(t, phone);
  await poll(() => screenRows(page), (rows) => rows[19] === 'Erster Parameter (a):');
  await typeLines(page, ['2,92']);
  await ended(page);
  // Every read after the first fails at once: the prompts one after another, as written.
  const rest = 'Zweiter Parameter (b): Dritter Parameter (c): Vierter Parameter (d): Fünfter Parameter (e): '
    + 'Sechster Parameter (f): ';
  const rows = ['Erster Parameter (a): 2,92', rest.slice(0, 80), rest.slice(80).trimEnd(), 'Startwert x: Startwert y:',
    'x-Untergrenze: x-Obergrenze: y-Untergrenze: y-Obergrenze:'];
  assert.deepEqual(await rowsBecome(page, rows, 19), rows);
});
