// The page in headless chromium: the dialogue typed with real key events, the canvas
// against the pixels the x87 build draws, the ways a run ends, each run a fresh module.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import {
  accessibleRows, canvasBecomes, canvasPixels, drawnByX87, ended, graphicsUp, paste, poll, rowsBecome, screenRows,
  testedPages, typeLines, waitForGraphics,
} from './browser.mjs';

const startScreen = [
  'Populationsdynamik',
  '',
  'Systemgleichungen:',
  'dx/dt = a*x*(1 - c*x - e*y)',
  'dy/dt = b*y*(1 - d*y - f*x)',
  '',
  'Systemmatrix (Jacobi-Matrix):',
  '| a*(1 - 2*c*x - e*y)         -a*e*x        |',
  '|       -b*f*y          b*(1 - 2*d*y - f*x) |',
  '',
  'Vorzeichenkombinationen:',
  ' a b c d e f    Modell',
  '-'.repeat(64),
  ' + - 0 0 + +    einfaches Raubtier-Beute-Modell (Lotka-Volterra)',
  ' + - + 0 + +    verbessertes Raubtier-Beute-Modell',
  ' + + + + - -    Symbiose',
  ' + + + + + +    Wettbewerb, allgemein',
  ' + + + + + +    c=f,d=e; Wettbewerb um identische Ressourcen',
  '',
];
const prompts = ['Erster Parameter (a): ', 'Zweiter Parameter (b): ', 'Dritter Parameter (c): ',
  'Vierter Parameter (d): ', 'Fünfter Parameter (e): ', 'Sechster Parameter (f): ',
  '\nStartwert x: ', 'Startwert y: ', '\nx-Untergrenze: ', 'x-Obergrenze: ', 'y-Untergrenze: ',
  'y-Obergrenze: '];
const blank = Array(25).fill('');

// a..f, start point, window.
const typicalRun = ['1.5', '1.5', '0.25', '0.25', '0.1', '0.1', '0.5', '0.4', '0', '2', '0', '2'];
const chaotic = ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'];
const escapesAtOnce = ['0', '0', '0', '0', '0', '0', '600', '900', '0', '1', '0', '1'];

const { fresh } = testedPages();

// The rows a terminal 80 columns wide shows for text written from its top left corner.
function rowsOf(text) {
  const rows = [];
  for (const line of text.split('\n')) {
    for (let i = 0; i === 0 || i < line.length; i += 80) rows.push(line.slice(i, i + 80).replace(/ +$/, ''));
  }
  return rows;
}

test('a heading and a line say what the page is and what to do; the icon is the project\'s', async (t) => {
  const page = await fresh(t);
  assert.equal(await page.$eval('h1', (h) => h.textContent), 'Populationsdynamik');
  assert.match(await page.$eval('#about', (p) => p.textContent), /zwölf Zahlen .* Taste oder ein Tippen beendet/);
  const icon = await page.$eval('link[rel=icon]', async (link) => {
    const answer = await fetch(link.href);
    return [answer.headers.get('content-type'), [...new Uint8Array(await answer.arrayBuffer())]];
  });
  assert.deepEqual(icon, ['image/png', [...readFileSync(new URL('../../dist/icons/48x48.png', import.meta.url))]]);
});

test('the start screen, echo and editing, several numbers on one line', async (t) => {
  const page = await fresh(t);
  const first = [...startScreen, 'Erster Parameter (a):'];
  assert.deepEqual(await rowsBecome(page, first), first);
  // What a screen reader reads: the same rows (the DOM rows themselves are hidden from it).
  const readable = [...startScreen, 'Erster Parameter (a):'];
  const read = await poll(() => accessibleRows(page), (rows) => rows.slice(0, 20).join('\n') === readable.join('\n'));
  assert.deepEqual(read.slice(0, 20), readable);
  assert.equal(await page.$eval('.xterm-rows', (rows) => rows.getAttribute('aria-hidden')), 'true');
  await page.keyboard.type('1.55');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('ArrowLeft'); // no part of the number
  assert.deepEqual(await rowsBecome(page, ['Erster Parameter (a): 1.5'], 19), ['Erster Parameter (a): 1.5']);
  await page.keyboard.press('Enter');
  await typeLines(page, ['1.5 0.25   0.25']);
  const lines = ['Erster Parameter (a): 1.5', 'Zweiter Parameter (b): 1.5 0.25   0.25',
    'Dritter Parameter (c): Vierter Parameter (d): Fünfter Parameter (e):'];
  assert.deepEqual(await rowsBecome(page, lines, 19), lines);
  await typeLines(page, typicalRun.slice(4));
  await waitForGraphics(page);
  const expected = drawnByX87(typicalRun);
  const shown = await canvasBecomes(page, expected);
  assert.deepEqual(shown, { lit: expected, others: [] });
  await page.keyboard.press('x');
  assert.equal((await ended(page)).code, 0);
  assert.equal(await graphicsUp(page), false);
  assert.deepEqual(await rowsBecome(page, blank), blank);
});

test('C1 controls typed or pasted are neither echoed nor part of the line', async (t) => {
  const page = await fresh(t);
  const first = [...startScreen, 'Erster Parameter (a):'];
  assert.deepEqual(await rowsBecome(page, first), first);
  // CSI 2J, echoed, would clear the screen; the no-break space after the C1 range stays.
  await paste(page, '\u009b2\u00a0J');
  assert.deepEqual(await rowsBecome(page, [...startScreen, 'Erster Parameter (a): 2 J']),
    [...startScreen, 'Erster Parameter (a): 2 J']);
  for (let i = 0; i < 3; i++) await page.keyboard.press('Backspace');
  // The range's ends: left in the line, they would end the number and fail every read after.
  await paste(page, '1\u0080\u009f\n');
  await typeLines(page, ['2']);
  const lines = ['Erster Parameter (a): 1', 'Zweiter Parameter (b): 2', 'Dritter Parameter (c):'];
  assert.deepEqual(await rowsBecome(page, lines, 19), lines);
});

// Orbits that come to repeat, so the canvas comes to hold all their pixels.
const orbits = [
  { what: 'the typical run', values: typicalRun },
  // Settles on a cycle of 158 pixels; rounding every step to 53 bits gives 196.
  { what: 'a cycle that 53 bits of significand miss',
    values: ['3.697', '3.644', '0.5', '0.5', '0.03', '0.029', '0.3', '0.4', '0', '1', '0', '1'] },
  // 595 pixels; with 53 bits 236, with 113 bits (binary128, wasm's long double) 398.
  { what: 'a cycle that 53 and 113 bits of significand miss',
    values: ['3.46', '3.722', '0.5', '0.5', '0.021', '0.047', '0.3', '0.4', '0', '1', '0', '1'] },
];
for (const { what, values } of orbits) {
  test(`the canvas holds the pixels the x87 build draws: ${what}`, async (t) => {
    const page = await fresh(t);
    await typeLines(page, values);
    await waitForGraphics(page);
    const expected = drawnByX87(values);
    const shown = await canvasBecomes(page, expected);
    assert.deepEqual(shown, { lit: expected, others: [] });
    await page.keyboard.press('Escape');
    assert.equal((await ended(page)).code, 0);
  });
}

test('"Überlauf!" stands alone in the top left corner', async (t) => {
  const page = await fresh(t);
  await typeLines(page, escapesAtOnce);
  assert.equal((await ended(page)).code, 0);
  assert.equal(await graphicsUp(page), false);
  const alone = ['Überlauf!', ...blank.slice(1)];
  assert.deepEqual(await rowsBecome(page, alone), alone);
});

test('a fault ends the run with its two lines and status 3', async (t) => {
  const fault = ['Floating point error: Overflow.', 'Abnormal program termination'];
  for (const [what, values, lastLine] of [
    ['a number beyond the range of a double', ['1e400'], 'Erster Parameter (a): 1e400'],
    ['an orbit that overflows while drawing',
      ['1.7e308', '0', '0', '0', '0', '0', '3', '0.5', '0', '10', '0', '10'], 'y-Obergrenze: 10'],
  ]) {
    const page = await fresh(t);
    await typeLines(page, values);
    assert.deepEqual(await ended(page), { code: 3, text: 'Der Lauf ist an einem Rechenfehler abgebrochen.' }, what);
    assert.equal(await graphicsUp(page), false, what);
    // The fault's lines after the dialogue as it stood: no closegraph, nothing read after.
    const rows = async () => (await screenRows(page)).filter((row) => row !== '').slice(-3);
    assert.deepEqual(await poll(rows, (r) => r.at(-1) === fault[1]), [lastLine, ...fault], what);
  }
});

test('a modifier alone draws on; any other key ends the drawing', async (t) => {
  const page = await fresh(t);
  await typeLines(page, chaotic);
  await waitForGraphics(page);
  // Scaled by whole numbers to fit the window, pixels kept crisp.
  await page.setViewport({ width: 1400, height: 1100 });
  const size = () => page.$eval('#screen', (c) => [c.getBoundingClientRect().width,
    c.getBoundingClientRect().height, getComputedStyle(c).imageRendering, c.width, c.height]);
  assert.deepEqual(await poll(size, (s) => s[0] === 1280), [1280, 960, 'pixelated', 640, 480]);
  await poll(() => canvasPixels(page), (p) => p.lit.length > 1000);
  for (const key of ['Shift', 'Control', 'Alt']) await page.keyboard.press(key);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await graphicsUp(page), true);
  assert.equal(await page.$eval('#status', (s) => s.dataset.status), undefined);
  const before = (await canvasPixels(page)).lit.length;
  await poll(() => canvasPixels(page), (p) => p.lit.length > before);
  await page.keyboard.press('ArrowLeft');
  assert.equal((await ended(page)).code, 0);
  assert.deepEqual(await rowsBecome(page, blank), blank);
});

test('a click anywhere ends the drawing, as a key does', async (t) => {
  const page = await fresh(t);
  await typeLines(page, chaotic);
  await waitForGraphics(page);
  await page.mouse.click(5, 5);
  assert.equal((await ended(page)).code, 0);
  assert.deepEqual(await rowsBecome(page, blank), blank);
});

test('a key typed ahead of the drawing ends it before the first step; the rest of the line is no key', async (t) => {
  // Keys that edit no line, typed ahead, are keys too.
  for (const [last, screen] of [['1\nq', blank], ['1\n\x1b', blank], ['1\n\x01', blank],
    ['1 q\n', ['Überlauf!', ...blank.slice(1)]]]) {
    const page = await fresh(t);
    await typeLines(page, escapesAtOnce.slice(0, -1));
    await paste(page, last);
    assert.equal((await ended(page)).code, 0);
    assert.deepEqual(await rowsBecome(page, screen), screen, JSON.stringify(last));
  }
});

test('Ctrl-D ends the input: every read fails, the run goes on to its quiet end', async (t) => {
  const page = await fresh(t);
  await page.keyboard.down('Control');
  await page.keyboard.press('d');
  await page.keyboard.up('Control');
  assert.deepEqual(await ended(page),
    { code: 0, text: 'Der Lauf ist zu Ende. Nichts gezeichnet: Die Eingabe endete (Strg+D) vor der zwölften Zahl.' });
  const all = [...startScreen, ...rowsOf(prompts.join('')), ...blank].slice(0, 25);
  assert.deepEqual(await rowsBecome(page, all), all);
});

test('Ctrl-C ends the run at a prompt and while drawing', async (t) => {
  const page = await fresh(t);
  // At the prompt: the program starts in its worker while the page already takes keys.
  assert.deepEqual(await rowsBecome(page, ['Erster Parameter (a):'], 19), ['Erster Parameter (a):']);
  await page.keyboard.type('1.5');
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  assert.deepEqual(await ended(page), { code: 130, text: 'Der Lauf ist mit Strg+C abgebrochen.' });
  assert.deepEqual(await rowsBecome(page, ['Erster Parameter (a): 1.5^C'], 19), ['Erster Parameter (a): 1.5^C']);

  const drawing = await fresh(t);
  await typeLines(drawing, chaotic);
  await waitForGraphics(drawing);
  await drawing.keyboard.down('Control');
  await drawing.keyboard.press('c');
  await drawing.keyboard.up('Control');
  assert.equal((await ended(drawing)).code, 130);
  assert.equal(await graphicsUp(drawing), false);
  // The text screen back as the drawing found it, not cleared.
  const lastRow = async () => (await screenRows(drawing)).filter((row) => row !== '').at(-1);
  assert.equal(await poll(lastRow, (row) => row === 'y-Obergrenze: 0.5'), 'y-Obergrenze: 0.5');
});

test('a new run is a fresh module: its own input, its own start screen', async (t) => {
  const page = await fresh(t);
  await page.keyboard.down('Control');
  await page.keyboard.press('d');
  await page.keyboard.up('Control');
  await ended(page);
  await page.click('#again');
  await page.waitForFunction(() => !document.getElementById('status').dataset.status);
  const first = [...startScreen, 'Erster Parameter (a):'];
  assert.deepEqual(await rowsBecome(page, first), first);
  await typeLines(page, escapesAtOnce);
  assert.equal((await ended(page)).code, 0);
  const alone = ['Überlauf!', ...blank.slice(1)];
  assert.deepEqual(await rowsBecome(page, alone), alone);
});
