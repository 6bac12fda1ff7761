// The page's server as scripts/web.sh starts it, asked what a hostile page in the user's
// browser could ask it: it answers each with a refusal and goes on serving.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { site } from './browser.mjs';

const program = fileURLToPath(new URL('../../scripts/serve.mjs', import.meta.url));
const patience = 10000; // only bounds a wait so a broken server can't hang the suite

// The server on a free port, stopped at the end of the test.
function start(t, dir) {
  const child = spawn(process.execPath, [program, dir, '0'], { timeout: 5 * 60000 });
  t.after(() => child.kill());
  return new Promise((started, failed) => {
    let said = '';
    child.stdout.on('data', (bytes) => {
      said += bytes;
      const url = said.match(/^http:\/\/127\.0\.0\.1:(\d+)\/\n/);
      if (url) started({ child, port: Number(url[1]) });
    });
    child.once('exit', (code) => failed(new Error(`the server ended (${code}) before it listened`)));
  });
}

// A request as it is written, and the answer as it came.
function raw(port, text) {
  return new Promise((answered, failed) => {
    const socket = connect(port, '127.0.0.1', () => socket.end(text));
    let said = '';
    socket.setTimeout(patience, () => socket.destroy(new Error('no answer')));
    socket.on('data', (bytes) => { said += bytes; });
    socket.on('end', () => answered(said));
    socket.on('error', failed);
  });
}

// One request, by default GET / with the Host a browser sends; its answer.
function ask(port, { method = 'GET', path = '/', host = `127.0.0.1:${port}` } = {}) {
  return new Promise((answered, failed) => {
    const req = request({ host: '127.0.0.1', port, method, path, headers: { Host: host }, timeout: patience },
      (res) => {
        const chunks = [];
        res.on('data', (chunk) => chunks.push(chunk));
        res.on('end', () => answered({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      });
    req.on('timeout', () => req.destroy(new Error(`no answer to ${method} ${path}`)));
    req.on('error', failed);
    req.end();
  });
}

// Asks each request in turn; after each, the server is still there and serves a file.
async function statuses(port, requests, file = {}) {
  const seen = [];
  for (const r of requests) {
    seen.push((await ask(port, r)).status);
    assert.equal((await ask(port, file)).status, 200, `serving after ${JSON.stringify(r)}`);
  }
  return seen;
}

// A folder to serve, with an index.html, and beside it the named files.
function folder(t, files = {}) {
  const top = mkdtempSync(join(tmpdir(), 'serve-'));
  t.after(() => rmSync(top, { recursive: true, force: true }));
  for (const [name, text] of Object.entries({ 'web/index.html': 'index', ...files })) {
    mkdirSync(dirname(join(top, name)), { recursive: true });
    writeFileSync(join(top, name), text);
  }
  return top;
}

test('malformed percent-escapes and paths answer 400, and the server goes on', async (t) => {
  const { port } = await start(t, join(folder(t), 'web'));
  const paths = ['/%', '/%ff', '/%zz', '/a%2', '/%E0%A4%A', '/%00', '*', '//'];
  assert.deepEqual(await statuses(port, paths.map((path) => ({ path }))), [400, 400, 400, 400, 400, 400, 400, 200]);
});

test('a file that cannot be read answers 500, and the server goes on', async (t) => {
  // A process's own memory is a regular file whose first page is unmapped: reading fails.
  const { port } = await start(t, '/proc/self');
  assert.deepEqual(await statuses(port, [{ path: '/mem' }], { path: '/status' }), [500]);
});

test('no symbolic link leads out of the folder; one inside it does', async (t) => {
  const top = folder(t, { 'web2/secret': 'secret' });
  symlinkSync('../web2', join(top, 'web', 'beside')); // its path starts with the folder's
  symlinkSync('/etc', join(top, 'web', 'etclink'));
  symlinkSync('/etc/passwd', join(top, 'web', 'passwd'));
  symlinkSync('index.html', join(top, 'web', 'same.html'));
  // The folder itself given by a link: what lies inside its real path is served.
  symlinkSync('web', join(top, 'link'));
  const { port } = await start(t, join(top, 'link'));
  const paths = ['/beside/secret', '/etclink/passwd', '/passwd', '/etclink/../../web2/secret', '/same.html'];
  assert.deepEqual(await statuses(port, paths.map((path) => ({ path }))), [403, 403, 403, 404, 200]);
  assert.equal((await ask(port, { path: '/same.html' })).body.toString(), 'index');
});

test('only GET and HEAD are answered', async (t) => {
  const { port } = await start(t, site);
  const methods = ['POST', 'PUT', 'DELETE', 'PATCH', 'OPTIONS'];
  for (const method of methods) {
    const { status, headers } = await ask(port, { method });
    assert.deepEqual([status, headers.allow], [405, 'GET, HEAD'], method);
  }
  const [get, head] = [await ask(port), await ask(port, { method: 'HEAD' })];
  assert.deepEqual([head.status, head.headers['content-length'], head.body.length],
    [200, String(get.body.length), 0]);
});

test('only the loopback names with the server\'s own port are answered', async (t) => {
  const { port } = await start(t, site);
  const answered = [`localhost:${port}`, `127.0.0.1:${port}`, `[::1]:${port}`, `LocalHost:${port}`];
  // A page whose own name resolves to 127.0.0.1, names that merely begin like ours, no port, another's.
  const refused = [`rebinding.example:${port}`, `localhost.example:${port}`, `127.0.0.1.example:${port}`,
    'localhost', `127.0.0.1:${port + 1}`, `[::1]:${port}0`];
  const status = async (host) => (await ask(port, { host })).status;
  const seen = [];
  for (const host of [...answered, ...refused]) seen.push(await status(host));
  assert.deepEqual(seen, [...answered.map(() => 200), ...refused.map(() => 421)]);
  assert.match(await raw(port, 'GET / HTTP/1.1\r\n\r\n'), /^HTTP\/1\.1 421 /, 'no Host at all');
});

test('every answer says nosniff and carries the page\'s content security policy', async (t) => {
  const policy = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; " +
    "connect-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; base-uri 'none'; " +
    "form-action 'none'; frame-ancestors 'none'";
  const { port } = await start(t, site);
  const requests = [{}, { path: '/worker.js' }, { path: '/populationsdynamik.wasm', method: 'HEAD' },
    { path: '/missing' }, { path: '/%' }, { method: 'POST' }, { host: 'rebinding.example' }];
  for (const r of requests) {
    const { status, headers } = await ask(port, r);
    const what = `${status} for ${JSON.stringify(r)}`;
    assert.equal(headers['x-content-type-options'], 'nosniff', what);
    assert.equal(headers['content-security-policy'], policy, what);
  }
  // A request node cannot parse, answered all the same.
  const answer = await raw(port, 'NOT HTTP\r\n\r\n');
  assert.match(answer, /^HTTP\/1\.1 400 /);
  assert.match(answer, /\r\nX-Content-Type-Options: nosniff\r\n/);
  assert.ok(answer.includes(`\r\nContent-Security-Policy: ${policy}\r\n`), answer);
});

// The server started by hand, to its end: its status and what it said.
function run(port) {
  const { status, stdout, stderr } = spawnSync(process.execPath, [program, site, port],
    { encoding: 'utf8', timeout: patience });
  return { status, stdout, stderr };
}

test('a bad port or one in use: one line naming it, and a failing status', async (t) => {
  for (const port of ['abc', '99999', '65536', '-1', '3.5', '', '0x50', ' 80']) {
    const { status, stdout, stderr } = run(port);
    assert.deepEqual([status, stdout], [1, ''], JSON.stringify(port));
    assert.match(stderr, new RegExp(`^serve\\.mjs: bad port ${JSON.stringify(port)}: [^\\n]*\\n$`));
  }
  const { port } = await start(t, site);
  const { status, stdout, stderr } = run(String(port));
  assert.deepEqual([status, stdout, stderr], [1, '', `serve.mjs: port ${port} is in use\n`]);
});
