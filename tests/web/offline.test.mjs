// The page after one visit: its service worker keeps it, so that with its server gone
// it opens and draws; a build that changes a file is offered and, once loaded, served.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { toAddress } from '../../platform/web/orbit.js';
import { serve as serveDir } from '../../scripts/serve.mjs';
import { canvasBecomes, drawnByX87, launch, open, poll, site, waitForGraphics } from './browser.mjs';

const writer = fileURLToPath(new URL('../../platform/web/offline.cmake', import.meta.url));
const template = fileURLToPath(new URL('../../platform/web/offline.js.in', import.meta.url));
const fixedPoint = ['1.5', '1.5', '0.25', '0.25', '0.1', '0.1', '0.5', '0.4', '0', '2', '0', '2'];

// What the page's origin has in its caches, and what it is served as page.css.
const cached = (page) => page.evaluate(async () => ({
  caches: await caches.keys(),
  css: await (await fetch('page.css')).text(),
}));

test('after one visit the page draws with its server gone; a changed build replaces it', async (t) => {
  // A copy of the built page, to change as a rebuild would.
  const dir = mkdtempSync(join(tmpdir(), 'offline-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  cpSync(site, dir, { recursive: true });
  let server = await serveDir(dir);
  const port = Number(new URL(server.url).port);
  t.after(() => server?.close());
  const browser = await launch();
  t.after(() => browser.close());
  // A context of its own: no worker or cache of another test's.
  const context = await browser.createBrowserContext();
  const { page, errors, violations, logged } = await open(context, server.url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await poll(() => page.evaluate(() => Boolean(navigator.serviceWorker.controller)), Boolean);
  const [first] = (await cached(page)).caches;
  assert.match(first, /^populationsdynamik-[0-9a-f]{16}$/);

  // The server gone, the page loaded again with an orbit in its address.
  await server.close();
  server = null;
  await page.goto(`${page.url().split('#')[0]}${toAddress(fixedPoint)}`);
  await waitForGraphics(page);
  const expected = drawnByX87(fixedPoint);
  assert.deepEqual(await canvasBecomes(page, expected), { lit: expected, others: [] });
  await page.keyboard.press('q');

  // A rebuild that changes a file, served where the last was: the open pages keep their
  // build and offer the new one, which, once one loads it, is served to both, alone.
  appendFileSync(join(dir, 'page.css'), '/* rebuilt */\n');
  execFileSync('cmake', [`-DDIR=${dir}`, `-DTEMPLATE=${template}`, '-P', writer]);
  server = await serveDir(dir, port);
  assert.equal((await cached(page)).css.includes('rebuilt'), false, 'the old build, while its page is open');
  // Without the orbit, whose drawing would take the click that loads the new build.
  await page.goto(server.url);
  await page.waitForSelector('#update:not([hidden])');
  const other = await open(context, server.url);
  await other.page.waitForSelector('#update:not([hidden])');
  await page.bringToFront();
  await Promise.all([page.waitForNavigation(), other.page.waitForNavigation(), page.click('#reload')]);
  for (const shown of [page, other.page]) {
    await shown.waitForSelector('.xterm-rows');
    const now = await cached(shown);
    assert.equal(now.css.includes('rebuilt'), true, 'the new build');
    assert.equal(now.caches.length, 1);
    assert.notEqual(now.caches[0], first);
    assert.equal(await shown.$eval('#update', (u) => u.hidden), true);
  }

  for (const opened of [{ errors, violations, logged }, other]) {
    assert.deepEqual(opened.errors, [], 'errors on the page');
    assert.deepEqual(opened.violations, [], 'breaches of the content security policy');
    assert.deepEqual(opened.logged, [], 'errors and warnings in the console');
  }
});
