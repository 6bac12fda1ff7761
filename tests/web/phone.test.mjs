// The page on phones, emulated in headless chromium (a narrow window alone is no phone):
// portrait and landscape, at one and three device pixels to a CSS pixel.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  canvasBecomes, drawnByX87, ended, pngPixels, poll, rowsBecome, screenRows, testedPages, typeLines, waitForGraphics,
} from './browser.mjs';

// A cycle of a few points, on two rows: a plain down-scaling would drop some of them.
const sparse = ['3.5', '3.2', '1', '1', '0', '0', '0.3', '0.4', '0', '1', '0', '1'];

const phones = [];
for (const [width, height, held] of [[390, 844, 'portrait'], [844, 390, 'landscape']]) {
  for (const deviceScaleFactor of [1, 3]) {
    phones.push({ what: `${width} x ${height} ${held} at ratio ${deviceScaleFactor}`,
      viewport: { width, height, deviceScaleFactor, isMobile: true, hasTouch: true } });
  }
}

const { fresh } = testedPages();

const box = (page, selector) => page.$eval(selector, (e) => {
  const { left, top, right, bottom, width, height } = e.getBoundingClientRect();
  return { left, top, right, bottom, width, height };
});
// Where the element is on the page, as a screenshot's clip takes it.
const pageBox = (page, selector) => page.$eval(selector, (e) => {
  const { left, top, width, height } = e.getBoundingClientRect();
  return { x: left + scrollX, y: top + scrollY, width, height };
});
const pageWidths = (page) => page.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
// Sideways within the viewport, and upright too unless asked only for that.
function within(b, { width, height }, what, sideways = false) {
  assert.ok(b.left >= 0 && b.right <= width && (sideways || (b.top >= 0 && b.bottom <= height)),
    `${what} ${JSON.stringify(b)} beyond the viewport`);
}

for (const { what, viewport } of phones) {
  test(`on a phone, ${what}: the screens within reach, every point shown, a tap ends it`, async (t) => {
    const page = await fresh(t, viewport);
    await poll(() => screenRows(page), (rows) => rows[19] === 'Erster Parameter (a):');
    // A long line: the text screen pans to keep the cursor in view, the page never moves.
    await page.keyboard.type('1'.repeat(55));
    const [scrollWidth, innerWidth] = await pageWidths(page);
    assert.ok(scrollWidth <= innerWidth, `the page scrolls sideways: ${scrollWidth} > ${innerWidth}`);
    within(await box(page, '#text'), viewport, 'the text screen', true);
    const text = await page.$eval('#text', (e) => ({ left: e.scrollLeft, shown: e.clientWidth, all: e.scrollWidth,
      font: parseFloat(getComputedStyle(e.querySelector('.xterm-rows')).fontSize) }));
    assert.ok(text.font >= 11, `font of ${text.font} px`);
    const cursor = ((await screenRows(page))[19].length * text.all) / 80;
    assert.ok(cursor >= text.left && cursor <= text.left + text.shown,
      `the cursor at ${cursor} px, the box showing ${text.left} to ${text.left + text.shown}`);
    for (let i = 0; i < 55; i++) await page.keyboard.press('Backspace');

    // A tap on the text screen brings up the keyboard: the terminal's input has the focus.
    await page.evaluate(() => document.activeElement.blur());
    const t0 = await box(page, '#text');
    await page.touchscreen.tap(t0.left + t0.width / 2, t0.top + t0.height / 2);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');

    await typeLines(page, sparse);
    await waitForGraphics(page);
    const ratio = viewport.deviceScaleFactor;
    const reduced = await page.$eval('#view', (v) => !v.hidden);
    const shown = await box(page, reduced ? '#view' : '#screen');
    within(shown, viewport, 'the graphics screen');
    assert.equal(reduced, shown.width * ratio < 640, `reduced at ${shown.width} px`);
    assert.deepEqual(await pageWidths(page).then(([w, i]) => w <= i), true);
    if (ratio === 1) {
      // Each point a dot where it falls in the smaller picture, and nothing else lit.
      const expected = drawnByX87(sparse);
      const shot = async () => pngPixels(page, await page.screenshot({ clip: await pageBox(page, '#view') }));
      const dots = await poll(shot, (p) => p.lit.length > 0);
      const lit = new Set(dots.lit);
      const near = (l, m) => [-1, 0, 1].some((i) => [-1, 0, 1].some((j) =>
        lit.has(`${Math.floor((l * dots.width) / 640) + i} ${Math.floor((m * dots.height) / 480) + j}`)));
      const missing = expected.filter((p) => !near(...p.split(' ').map(Number)));
      assert.deepEqual(missing, [], `points not shown among ${dots.lit.length} dots`);
      assert.ok(dots.lit.length <= expected.length, `${dots.lit.length} dots for ${expected.length} points`);
    }
    // A tap anywhere ends the drawing, as a key would.
    await page.touchscreen.tap(viewport.width / 2, viewport.height - 5);
    assert.equal((await ended(page)).code, 0);
    assert.equal(await page.$eval('#picture', (p) => p.hidden), false);
    within(await box(page, '#picture'), viewport, 'the picture kept', true);
  });
}

// The lit pixels of a canvas as "column row" strings, beside its size.
const litOn = (page, selector) => page.$eval(selector, (canvas) => {
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  const lit = [];
  for (let i = 0; i < canvas.width * canvas.height; i++) {
    const [l, m] = [i % canvas.width, Math.floor(i / canvas.width)];
    if (data[4 * i] | data[4 * i + 1] | data[4 * i + 2]) lit.push(`${l} ${m}`);
  }
  return { size: [canvas.width, canvas.height], lit };
});

test('on a phone, the reduced views show a point in the last row and column', async (t) => {
  // A fixed point, the only pixel drawn, in the lowest row and the rightmost column the
  // drawing reaches: every frame after the first changes one row, or none.
  const corner = ['1', '1', '0', '0', '0', '0', '0.999', '0.003', '0', '1', '0', '1'];
  assert.deepEqual(drawnByX87(corner), ['638 478']);
  const page = await fresh(t, phones[0].viewport);
  await poll(() => screenRows(page), (rows) => rows[19] === 'Erster Parameter (a):');
  await typeLines(page, corner);
  await waitForGraphics(page);
  // The canvas has the frame: the view was given the same rows in the same breath.
  assert.deepEqual((await canvasBecomes(page, ['638 478'])).lit, ['638 478']);
  const view = await litOn(page, '#view');
  assert.ok(view.size[0] < 640, `a view of ${view.size}`);
  assert.deepEqual(view.lit, [`${view.size[0] - 1} ${view.size[1] - 1}`], 'the view while drawing');
  await page.keyboard.press('q');
  assert.equal((await ended(page)).code, 0);
  const kept = await litOn(page, '#picture');
  assert.ok(kept.size[0] < 640, `a picture of ${kept.size}`);
  assert.deepEqual(kept.lit, [`${kept.size[0] - 1} ${kept.size[1] - 1}`], 'the picture kept');
});

// The boxes of the buttons shown, by id.
const shownButtons = (page) => page.$$eval('button', (buttons) => buttons
  .filter((b) => b.checkVisibility())
  .map((b) => { const { width, height } = b.getBoundingClientRect(); return { id: b.id, width, height }; }));
// What the browser's own button looks like: one out of reach of the page's style.
const defaultLook = (page) => page.evaluate(() => {
  const host = document.body.appendChild(document.createElement('div'));
  const button = host.attachShadow({ mode: 'open' }).appendChild(document.createElement('button'));
  const { backgroundColor, borderStyle } = getComputedStyle(button);
  host.remove();
  return { backgroundColor, borderStyle };
});

const orbit = ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'];

for (const { what, viewport } of phones) {
  test(`on a phone, ${what}: typed on its keyboard; after the run all it offers in view, buttons a finger's size`,
    async (t) => {
      const page = await fresh(t, viewport);
      await poll(() => screenRows(page), (rows) => rows[19] === 'Erster Parameter (a):');
      // A hint to tap, where it is seen, until the first key.
      const hint = await page.$eval('#hint', (h) => [h.textContent, h.checkVisibility()]);
      assert.deepEqual(hint, ['Tippen zum Eingeben', true]);
      within(await box(page, '#hint'), viewport, 'the hint');
      // The keyboard a phone brings up for the terminal's input: one with '-', '.' and 'e'.
      const attributes = await page.$eval('.xterm-helper-textarea', (area) => Object.fromEntries(
        ['inputmode', 'enterkeyhint', 'autocorrect', 'autocapitalize'].map((name) => [name, area.getAttribute(name)])));
      assert.deepEqual(attributes, { inputmode: 'text', enterkeyhint: 'enter', autocorrect: 'off', autocapitalize: 'off' });

      // A tap, then the text as a phone's keyboard types it: no key events, only input;
      // its Backspace too.
      await page.evaluate(() => document.activeElement.blur());
      const screen = await box(page, '#text');
      await page.touchscreen.tap(screen.left + screen.width / 2, screen.top + 10);
      assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
      await page.keyboard.sendCharacter('2.922');
      await page.evaluate(() => document.execCommand('delete'));
      await page.keyboard.press('Enter');
      const typed = ['Erster Parameter (a): 2.92', 'Zweiter Parameter (b):'];
      assert.deepEqual(await rowsBecome(page, typed, 19), typed);
      assert.equal(await page.$eval('#hint', (h) => h.checkVisibility()), false, 'the hint after the first key');

      await typeLines(page, orbit.slice(1));
      await waitForGraphics(page);
      // While drawing: the canvas the width of the screen, or its height where that is
      // less, the status line below it in view.
      const drawing = await box(page, await page.$eval('#view', (v) => (v.hidden ? '#screen' : '#view')));
      within(drawing, viewport, 'the graphics screen');
      within(await box(page, '#status'), viewport, 'the status line');
      assert.ok(drawing.width === viewport.width || drawing.bottom > viewport.height - 60,
        `a canvas of ${drawing.width} x ${drawing.height} px`);
      await page.touchscreen.tap(viewport.width / 2, viewport.height / 2);
      assert.equal((await ended(page)).code, 0);

      // All the run leaves in the first screenful, nothing beyond its sides.
      assert.equal(await page.evaluate(() => scrollY), 0, 'the page scrolled');
      const [scrollWidth, innerWidth] = await pageWidths(page);
      assert.ok(scrollWidth <= innerWidth, `the page scrolls sideways: ${scrollWidth} > ${innerWidth}`);
      for (const selector of ['#picture', '#status', '#save', '#repeat', '#again', '#link', '#copy']) {
        within(await box(page, selector), viewport, selector);
      }
      const buttons = await shownButtons(page);
      assert.deepEqual(buttons.map((b) => b.id), ['save', 'repeat', 'again', 'copy']);
      for (const { id, width, height } of buttons) assert.ok(width >= 44 && height >= 44, `${id}: ${width} x ${height}`);
      // The page's own buttons, and a ring round the one in focus: Enter runs the orbit again.
      const own = await defaultLook(page);
      const look = await page.$eval('#repeat', (b) => {
        const { backgroundColor, borderStyle, outlineStyle, outlineWidth } = getComputedStyle(b);
        return { focused: document.activeElement === b, backgroundColor, borderStyle, outlineStyle, outlineWidth };
      });
      assert.equal(look.focused, true, 'the focus');
      assert.notDeepEqual({ backgroundColor: look.backgroundColor, borderStyle: look.borderStyle }, own);
      assert.ok(look.outlineStyle !== 'none' && parseFloat(look.outlineWidth) >= 2, JSON.stringify(look));

      // The text screen, cut to its one blank row, back whole for a new run.
      const rowHeight = (await box(page, '.xterm-screen')).height / 25;
      assert.ok((await box(page, '#text')).height <= rowHeight + 1, 'the emptied text screen');
      await page.touchscreen.tap(...await page.$eval('#again', (b) => {
        const r = b.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      }));
      await poll(() => screenRows(page), (rows) => rows[19] === 'Erster Parameter (a):');
      assert.equal((await box(page, '#text')).height, (await box(page, '.xterm-screen')).height);
    });
}

test('on a phone, the tap that ends the drawing presses nothing that comes up beneath it', async (t) => {
  const page = await fresh(t, phones[0].viewport);
  await poll(() => screenRows(page), (rows) => rows[19] === 'Erster Parameter (a):');
  await typeLines(page, orbit);
  await waitForGraphics(page);
  await page.keyboard.press('q');
  await ended(page);
  // Where "Neuer Lauf" comes up; Enter on "Noch einmal", the same run again, the same
  // place after it.
  const again = await box(page, '#again');
  await page.keyboard.press('Enter');
  await waitForGraphics(page);
  await page.evaluate(() => window.addEventListener('click', () => { window.clicked = true; }, true));
  // The finger down ends the drawing; it lifts only once the run has ended, over the button.
  await page.touchscreen.touchStart(again.left + again.width / 2, again.top + again.height / 2);
  await ended(page);
  await page.touchscreen.touchEnd();
  await page.waitForFunction(() => window.clicked);
  assert.deepEqual(await page.$eval('#status', (s) => [s.dataset.status, document.activeElement.id]), ['0', 'repeat']);
});
