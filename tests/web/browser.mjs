// What the page's tests and benchmark share: the built page served on a free local
// port by the page's own server, and Debian's chromium, headless, driven by
// puppeteer-core.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve as serveDir } from '../../scripts/serve.mjs';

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

// Opens the page; every request it makes must be to the local server.
export async function open(browser, url) {
  const page = await browser.newPage();
  const violations = await watchPolicy(page);
  const foreign = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(url) && !request.url().startsWith('data:')) foreign.push(request.url());
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  await page.waitForSelector('.xterm-rows');
  return { page, foreign, errors, violations };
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
    const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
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
