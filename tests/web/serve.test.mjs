// The page's server as scripts/web.sh starts it, asked what a hostile page in the user's
// browser could ask it: it answers each with a refusal and goes on serving.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, promises, readFileSync, renameSync, rmSync, symlinkSync, truncateSync, writeFileSync }
  from 'node:fs';
import { request } from 'node:http';
import { syncBuiltinESMExports } from 'node:module';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { serve } from '../../scripts/serve.mjs';
import { site } from './browser.mjs';

const program = fileURLToPath(new URL('../../scripts/serve.mjs', import.meta.url));
const patience = 10000; // only bounds a wait so a broken server can't hang the suite

// The server on a free port, at the address given if any, stopped at the end of the test.
function start(t, dir, address) {
  const child = spawn(process.execPath, [program, dir, '0', ...(address ? [address] : [])], { timeout: 5 * 60000 });
  t.after(() => child.kill());
  return new Promise((started, failed) => {
    let said = '';
    child.stdout.on('data', (bytes) => {
      said += bytes;
      const url = said.match(new RegExp(`^http://${(address ?? '127.0.0.1').replaceAll('.', '\\.')}:(\\d+)/\n`));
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

// One request to the address, by default GET / with the Host a browser sends; its answer.
function ask(port, { address = '127.0.0.1', method = 'GET', path = '/', host = `${address}:${port}`, headers = {} } = {}) {
  return new Promise((answered, failed) => {
    const req = request({ host: address, port, method, path, headers: { Host: host, ...headers }, timeout: patience },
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

// The server in this process, with the options a test needs; it stops listening at the end
// of the test, and ends once its connections have.
async function inProcess(t, dir, options) {
  const server = await serve(dir, 0, options);
  t.after(() => { server.close(); });
  return { ...server, port: Number(new URL(server.url).port) };
}

// Fails if the promise takes longer than a broken server may keep the suite.
async function within(promise, what) {
  let timer;
  const late = new Promise((_, failed) => { timer = setTimeout(() => failed(new Error(what)), patience); });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// A sparse file larger than node reads whole (2 GiB), costing no disk.
function huge(path) {
  writeFileSync(path, '');
  truncateSync(path, 2 ** 32 + 1);
  return 2 ** 32 + 1;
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

test('HEAD reads nothing of the file', async (t) => {
  // One that cannot be read, and one larger than could be read whole.
  const top = folder(t);
  const size = huge(join(top, 'web', 'huge'));
  const cases = [['/proc/self', '/mem', undefined], [join(top, 'web'), '/huge', String(size)]];
  for (const [dir, path, length] of cases) {
    const { port } = await start(t, dir);
    const { status, headers, body } = await ask(port, { method: 'HEAD', path });
    assert.deepEqual([status, headers['content-length'], body.length], [200, length, 0], path);
  }
});

test('files are sent exact: one of many chunks, an empty one, one of /proc that says it is empty', async (t) => {
  const many = randomBytes(5 * 2 ** 20 + 3);
  const top = folder(t, { 'web/many.bin': many, 'web/empty.txt': '' });
  const { port } = await start(t, join(top, 'web'));
  // A size of 0 is no promise that the file is empty: sent without a length.
  for (const [path, bytes, length] of [['/many.bin', many, String(many.length)], ['/empty.txt', Buffer.alloc(0)]]) {
    const { status, headers, body } = await ask(port, { path });
    assert.deepEqual([status, headers['content-length'], body.equals(bytes)], [200, length, true], path);
  }
  const proc = await start(t, '/proc/self');
  const { status, headers, body } = await ask(proc.port, { path: '/cmdline' });
  // The server's own command line, each word ended by a NUL.
  assert.deepEqual([status, headers['content-length'], body.toString().split('\0').slice(-3)],
    [200, undefined, ['/proc/self', '0', '']]);
});

test('a client that stops taking a large file is dropped after the idle time, having cost little', async (t) => {
  const top = folder(t);
  const size = huge(join(top, 'web', 'huge'));
  const server = await inProcess(t, join(top, 'web'), { idle: 200 });
  // What this process has read, the server's reads of the file among them.
  const read = () => Number(readFileSync('/proc/self/io', 'latin1').match(/^rchar: (\d+)$/m)[1]);
  const before = read();
  const socket = connect(server.port, '127.0.0.1');
  socket.on('error', () => {}); // the drop resets it
  t.after(() => socket.destroy());
  socket.write(`GET /huge HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n\r\n`);
  const [first] = await within(once(socket, 'data'), 'no answer');
  socket.pause();
  assert.match(first.toString('latin1'), new RegExp(`^HTTP/1\\.1 200 [^]*\r\nContent-Length: ${size}\r\n`));
  // Closing waits for every connection to end, so this one's too.
  await within(server.close(), 'the client that took nothing was never dropped');
  const cost = read() - before;
  assert.ok(cost < 64 * 2 ** 20, `${cost} bytes read for a client that took ${first.length}`);
  let taken = first.length;
  socket.on('data', (bytes) => { taken += bytes.length; });
  socket.resume();
  await within(once(socket, 'close'), 'the dropped connection stayed open');
  assert.ok(taken < size, `${taken} bytes taken`);
});

test('a folder swapped for a link to outside it as its file is opened leads nowhere', async (t) => {
  const top = folder(t, { 'web/sub/file': 'inside', 'out/file': 'outside' });
  const swapped = [];
  // Between whatever the server learns of the name and its opening of the file.
  const beforeOpen = (path) => {
    if (path !== '/sub/file') return;
    renameSync(join(top, 'web', 'sub'), join(top, 'web', 'was'));
    symlinkSync(join(top, 'out'), join(top, 'web', 'sub'));
    swapped.push(path);
  };
  const { port } = await inProcess(t, join(top, 'web'), { beforeOpen });
  const { status, body } = await ask(port, { path: '/sub/file' });
  assert.deepEqual([swapped, status, body.toString()], [['/sub/file'], 403, '']);
  assert.equal((await ask(port, { path: '/was/file' })).body.toString(), 'inside');
});

test('a link to a pipe or a file outside the folder is refused without being opened', async (t) => {
  const top = folder(t, { 'out/file': 'outside' });
  assert.equal(spawnSync('mkfifo', [join(top, 'out', 'fifo')]).status, 0);
  symlinkSync(join(top, 'out', 'fifo'), join(top, 'web', 'pipe'));
  symlinkSync('../out/file', join(top, 'web', 'file'));
  // Every opening of the server's, through the module it opens with.
  const opened = [];
  const { open } = promises;
  promises.open = (path, ...rest) => {
    opened.push(String(path));
    return open(path, ...rest);
  };
  syncBuiltinESMExports();
  t.after(() => {
    promises.open = open;
    syncBuiltinESMExports();
  });
  const { port } = await inProcess(t, join(top, 'web'));
  assert.deepEqual(await statuses(port, [{ path: '/pipe' }, { path: '/file' }]), [403, 403]);
  assert.deepEqual(opened.filter((path) => path.includes('/out/')), []);
  assert.equal((await ask(port, { path: '/index.html' })).status, 200);
  assert.ok(opened.some((path) => path.endsWith('index.html')), 'the spy saw no opening at all');
});

test('what is not a regular file answers 404 at once; a folder without its slash is sent to it', async (t) => {
  const top = folder(t, { 'web/sub/index.html': 'sub', 'web/a:b/index.html': 'colon', 'web/bare/x': 'x',
    'web/odd/index.html/x': 'x' });
  assert.equal(spawnSync('mkfifo', [join(top, 'web', 'fifo')]).status, 0);
  const unix = createServer().listen(join(top, 'web', 'socket'));
  t.after(() => unix.close());
  await once(unix, 'listening');
  const { port } = await start(t, join(top, 'web'));
  // A pipe nobody writes to would hold an opening that waits for a writer.
  // A folder asked with its slash has no index.html, even where a folder has that name.
  const missing = ['/fifo', '/socket', '/bare/', '/odd/'];
  assert.deepEqual(await statuses(port, missing.map((path) => ({ path }))), missing.map(() => 404));
  const redirects = [['/sub', '/sub/', 'sub'], ['/sub?x=1', '/sub/', 'sub'], ['/a:b', '/a:b/', 'colon'],
    ['/%73ub', '/%73ub/', 'sub'], ['/sub/.', '/sub/', 'sub']];
  for (const [path, to, text] of redirects) {
    const { status, headers } = await ask(port, { path });
    const where = new URL(headers.location, `http://127.0.0.1:${port}${path}`);
    assert.deepEqual([status, where.origin, where.pathname], [301, `http://127.0.0.1:${port}`, to], path);
    assert.equal((await ask(port, { path: where.pathname })).body.toString(), text, path);
  }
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
  // Two Hosts, ours first or second: which one is meant is not for the server to guess.
  for (const other of [`127.0.0.1:${port}`, 'rebinding.example']) {
    for (const hosts of [[`127.0.0.1:${port}`, other], [other, `127.0.0.1:${port}`]]) {
      const request = `GET / HTTP/1.1\r\n${hosts.map((host) => `Host: ${host}\r\n`).join('')}\r\n`;
      assert.match(await raw(port, request), /^HTTP\/1\.1 400 /, hosts.join(' and '));
    }
  }
});

test('served at another address, only its name with the port is answered, and only there', async (t) => {
  // A second loopback address stands in for one on the local network.
  const address = '127.0.0.2';
  const { port } = await start(t, site, address);
  const status = async (host) => (await ask(port, { address, host })).status;
  const refused = ['127.0.0.1', 'localhost', 'rebinding.example'].map((name) => `${name}:${port}`)
    .concat(`${address}:${port + 1}`, address);
  const seen = [];
  for (const host of [`${address}:${port}`, ...refused]) seen.push(await status(host));
  assert.deepEqual(seen, [200, ...refused.map(() => 421)]);
  await assert.rejects(ask(port), { code: 'ECONNREFUSED' }, 'at the loopback address');
});

test('every answer says nosniff and carries the page\'s content security policy', async (t) => {
  const policy = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; " +
    "connect-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; manifest-src 'self'; base-uri 'none'; " +
    "form-action 'none'; frame-ancestors 'none'";
  const { port } = await start(t, site);
  const requests = [{}, { path: '/worker.js' }, { path: '/populationsdynamik.wasm', method: 'HEAD' },
    { path: '/missing' }, { path: '/%' }, { method: 'POST' }, { host: 'rebinding.example' },
    { headers: { Expect: 'nothing-known' } }, { headers: { Expect: '100-continue' } }];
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
function run(port, dir = site, ...address) {
  const { status, stdout, stderr } = spawnSync(process.execPath, [program, dir, port, ...address],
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

test('an address that is none, or stands for all of them: one line naming it, and a failing status', () => {
  for (const address of ['example.com', '127.0.0', '', '0.0.0.0', '::', '0:0:0:0:0:0:0:0']) {
    const { status, stdout, stderr } = run('0', site, address);
    assert.deepEqual([status, stdout, stderr],
      [1, '', `serve.mjs: bad address ${JSON.stringify(address)}: an IP address of this machine is wanted\n`], address);
  }
});

test('no folder or a file for the folder: one line naming it, and a failing status', (t) => {
  const top = folder(t);
  for (const dir of ['', join(top, 'web', 'index.html')]) {
    const { status, stdout, stderr } = run('0', dir);
    assert.deepEqual([status, stdout, stderr], [1, '', `serve.mjs: cannot serve ${JSON.stringify(dir)} on port 0: not a folder\n`]);
  }
});
