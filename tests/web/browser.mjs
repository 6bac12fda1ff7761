// What the page's tests and benchmark share: the built page served on a free local
// port by the page's own server, and Debian's chromium, headless, driven by
// puppeteer-core.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';
import { serve as serveDir } from '../../scripts/serve.mjs';

// The pixels orbit() draws for these typed values in the x87 build, as "column row"
// (the lister that scripts/web-test.sh builds).
export const drawnByX87 = (values) =>
  execFileSync(process.env.ORBIT_PIXELS, values, { encoding: 'utf8' }).trim().split('\n');

export const site = fileURLToPath(new URL('../../build/web/', import.meta.url));

export const serve = () => serveDir(site);

export async function launch() {
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const args = [
    // No network of its own: updates, sync, field trials, QUIC probes.
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-quic', '--disable-gpu',
    '--window-size=1024,768',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args, defaultViewport: { width: 1024, height: 768 } });
}

// The page's breaches of its content security policy, in the page and in its workers, as
// the issues chromium reports for them: one for each securitypolicyviolation event, and
// sent for what came before they were asked for, so a worker's first lines are seen too.
async function watchPolicy(page) {
  const violations = [];
  const watch = (client) => {
    client.on('Audits.issueAdded', ({ issue }) => {
      if (issue.code === 'ContentSecurityPolicyIssue') violations.push(issue.details.contentSecurityPolicyIssueDetails);
    });
    return client.send('Audits.enable');
  };
  page.on('workercreated', (worker) => {
    watch(worker.client).catch((error) => violations.push(`${worker.url()} unwatched: ${error.message}`));
  });
  await watch(await page.createCDPSession());
  return violations;
}

// The errors and warnings the page and its workers log, chromium's own about the page
// among them: the page logs none.
function watchConsole(page) {
  const logged = [];
  const watch = (message) => {
    if (['error', 'warn', 'assert'].includes(message.type())) logged.push(`${message.type()}: ${message.text()}`);
  };
  page.on('console', watch);
  page.on('workercreated', (worker) => worker.on('console', watch));
  return logged;
}

// Opens the page, in the given viewport if any (puppeteer's: a phone's with isMobile and
// hasTouch); every request it makes must be to the local server.
export async function open(browser, url, viewport) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const violations = await watchPolicy(page);
  const logged = watchConsole(page);
  const foreign = [];
  const home = `${new URL(url).origin}/`;
  page.on('request', (request) => {
    if (!request.url().startsWith(home) && !request.url().startsWith('data:')) foreign.push(request.url());
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  await page.waitForSelector('.xterm-rows');
  return { page, foreign, errors, violations, logged };
}

// For a file of tests: the server and the browser, up before the first test and closed
// after the last; fresh(t, viewport, address) opens the page at its address (a fragment)
// for test t, which at its end must have asked nothing of the network, made no errors,
// logged none and kept to its content security policy.
export function testedPages() {
  let server, browser;
  before(async () => {
    server = await serve();
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    async fresh(t, viewport, address = '') {
      const opened = await open(browser, server.url + address, viewport);
      t.after(async () => {
        assert.deepEqual(opened.foreign, [], 'requests beyond the local server');
        assert.deepEqual(opened.errors, [], 'errors on the page');
        assert.deepEqual(opened.violations, [], 'breaches of the content security policy');
        assert.deepEqual(opened.logged, [], 'errors and warnings in the console');
        await opened.page.close();
      });
      return opened.page;
    },
  };
}

// The text screen as the terminal shows it: its DOM rows, trailing blanks cut.
export function screenRows(page) {
  return page.$$eval('.xterm-rows > div', (rows) =>
    rows.map((row) => row.textContent.replace(/\u00a0/g, ' ').replace(/ +$/, '')));
}

// The rows of the terminal's accessibility tree, which screen readers are given.
export function accessibleRows(page) {
  return page.$$eval('.xterm-accessibility-tree > div', (rows) =>
    rows.map((row) => row.textContent.replace(/\u00a0/g, ' ').replace(/ +$/, '')));
}

const patience = 60000; // only bounds a wait so a broken page can't hang the suite

// Types each value and Enter with real key events, as a user at the prompts.
export async function typeLines(page, values) {
  for (const v of values) {
    await page.keyboard.type(v);
    await page.keyboard.press('Enter');
  }
}

// Waits for the end of the run; its status as the page shows it, beside the screen.
export async function ended(page) {
  await page.waitForSelector('#status[data-status]', { timeout: patience });
  return page.$eval('#status', (s) => ({ code: Number(s.dataset.status), text: s.textContent }));
}

export const graphicsUp = (page) => page.$eval('#screen', (c) => !c.hidden);

export async function waitForGraphics(page) {
  await page.waitForFunction(() => !document.getElementById('screen').hidden, { timeout: patience });
}

// The canvas's lit pixels as sorted "column row" strings, and any colour but 0 and 1.
export function canvasPixels(page) {
  return page.$eval('#screen', (canvas) => {
    // Read from a copy: reading back often from the page's own context makes chromium warn.
    const copy = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d');
    copy.drawImage(canvas, 0, 0);
    const { data, width, height } = copy.getImageData(0, 0, canvas.width, canvas.height);
    const lit = [], colours = new Set();
    for (let i = 0; i < width * height; i++) {
      const rgb = data[4 * i] << 16 | data[4 * i + 1] << 8 | data[4 * i + 2];
      if (rgb === 0) continue;
      if (rgb !== 0x0000aa) colours.add(rgb.toString(16));
      lit.push([i % width, Math.floor(i / width)]);
    }
    lit.sort((p, q) => p[0] - q[0] || p[1] - q[1]);
    return { lit: lit.map(([l, m]) => `${l} ${m}`), others: [...colours] };
  });
}

// The canvas's pixels once its lit ones are `expected` (as drawnByX87 lists them) or the
// wait is over, to be compared by the caller.
export const canvasBecomes = (page, expected) =>
  poll(() => canvasPixels(page), (p) => p.lit.join() === expected.join());

// Polls until check(value) holds; returns the last value either way.
export async function poll(get, check, timeout = patience) {
  const end = Date.now() + timeout;
  let value = await get();
  while (!check(value) && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 200));
    value = await get();
  }
  return value;
}

// The text screen's rows from `from` on, once they are `expected` (the terminal draws on
// the next frame) or the wait is over: the last rows seen, to be compared by the caller.
export function rowsBecome(page, expected, from = 0) {
  const get = async () => (await screenRows(page)).slice(from, from + expected.length);
  return poll(get, (rows) => JSON.stringify(rows) === JSON.stringify(expected));
}

// Pastes text into the terminal, as a user's Ctrl-V would: one input event for all of it.
export function paste(page, text) {
  return page.$eval('.xterm-helper-textarea', (area, t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// The lit pixels of a PNG as the browser decodes it: its size, sorted "column row"
// strings as canvasPixels gives them, and their colours.
export function pngPixels(page, png) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const { width, height } = bitmap;
    const context = new OffscreenCanvas(width, height).getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const { data } = context.getImageData(0, 0, width, height);
    const lit = [], colours = new Set();
    for (let i = 0; i < width * height; i++) {
      const rgb = data[4 * i] << 16 | data[4 * i + 1] << 8 | data[4 * i + 2];
      if (rgb === 0) continue;
      colours.add(rgb.toString(16));
      lit.push([i % width, Math.floor(i / width)]);
    }
    lit.sort((p, q) => p[0] - q[0] || p[1] - q[1]);
    return { width, height, lit: lit.map(([l, m]) => `${l} ${m}`), colours: [...colours] };
  }, Buffer.from(png).toString('base64'));
}
