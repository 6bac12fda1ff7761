// The page's static file server, for local use: it serves the files of one folder, to
// requests made to it by its own name, and stays up whatever it is asked.
//   node scripts/serve.mjs DIR PORT [ADDRESS]   serves DIR at http://127.0.0.1:PORT/ (0: a
//                                               free port), or at that address of this machine
import { once } from 'node:events';
import { constants, readFileSync, realpathSync, statSync } from 'node:fs';
import { open, readlink, realpath } from 'node:fs/promises';
import { STATUS_CODES, ServerResponse, createServer } from 'node:http';
import { isIP } from 'node:net';
import { extname, join, normalize, sep } from 'node:path';
import { pipeline } from 'node:stream/promises';
import { fileURLToPath } from 'node:url';

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript',
  '.mjs': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

// The page declares its policy in index.html; a policy given there does not reach the
// module worker, so every answer carries it as a header as well, with what a browser
// takes only from a header: that no page may show this one in a frame.
const pagePolicy = readFileSync(new URL('../platform/web/index.html', import.meta.url), 'utf8')
  .match(/<meta http-equiv="Content-Security-Policy" content="([^"]+)">/)[1];
const headerPolicy = `${pagePolicy}; frame-ancestors 'none'`;

// A page of another site may point the browser at this server, by its address or by a
// name of its own that it makes resolve to it: only the loopback names are answered, or
// the one address it was given to serve on. The others get 421, the request being meant
// for a site this server does not have; 403 would say it has the file and refuses it.
const loopback = ['localhost', '127.0.0.1', '[::1]'];

// The path asked for, decoded, "/" meaning its index.html; null for a target that is no
// path or holds a malformed escape.
function requestPath(target) {
  if (!target.startsWith('/')) return null;
  let path;
  try {
    path = decodeURIComponent(target.split(/[?#]/, 1)[0]);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  return normalize(path.endsWith('/') ? `${path}index.html` : path);
}

// The opened file and its size, or the status to answer instead. Only what lies inside the
// folder's real path is served, a regular file, or a folder by its name with a slash. What
// the name leads to is checked before it is opened, since opening a device or a pipe can
// have effects of its own, and what was opened is checked after, so a folder swapped for a
// symbolic link in between leads nowhere. Opening neither waits for a writer, should the
// name be a pipe, nor makes a terminal the server's own.
async function openInside(root, path, beforeOpen) {
  let real;
  try {
    real = await realpath(join(root, path));
  } catch {
    return { status: 404 };
  }
  if (!real.startsWith(root)) return { status: 403 };
  beforeOpen?.(path);
  let handle;
  try {
    handle = await open(real, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOCTTY);
  } catch {
    return { status: 404 };
  }
  let opened = false;
  try {
    if (!(await readlink(`/proc/self/fd/${handle.fd}`)).startsWith(root)) return { status: 403 };
    const stats = await handle.stat();
    if (stats.isDirectory()) return { folder: true };
    if (!stats.isFile()) return { status: 404 };
    opened = true;
    return { handle, size: stats.size };
  } finally {
    if (!opened) await handle.close();
  }
}

// An answer without a body that ends the connection, so nothing more of the request is read.
function refuse(res, status, headers = {}) {
  res.writeHead(status, { ...headers, Connection: 'close' }).end();
}

// The file's bytes as the client takes them, a chunk at a time. A file that cannot be read
// answers 500 while nothing is sent yet.
async function send(res, handle, size, head) {
  const file = handle.createReadStream(size > 0 ? { end: size - 1 } : {});
  await once(file, 'readable');
  res.writeHead(200, head);
  await pipeline(file, res);
}

// A subclass, so that every answer carries these, node's own too (417 to an expectation).
function withHeaders(headers) {
  return class extends ServerResponse {
    constructor(req) {
      super(req);
      for (const [name, value] of Object.entries(headers)) this.setHeader(name, value);
    }
  };
}

// Resolves to { url, close } once listening; port 0 takes a free one, address: where it
// listens, the loopback by default. A connection that takes or sends nothing for `idle` ms
// is dropped; beforeOpen(path), if given, is called before each file is opened.
export async function serve(dir, port = 0, { address, idle = 20000, beforeOpen } = {}) {
  if (dir === '' || !statSync(dir).isDirectory()) throw new Error('not a folder');
  const root = join(realpathSync(dir), sep);
  const hosts = new Set();
  const common = { 'X-Content-Type-Options': 'nosniff', 'Content-Security-Policy': headerPolicy };
  async function answer(req, res) {
    const host = req.headersDistinct.host ?? [];
    if (host.length > 1) return refuse(res, 400);
    if (!hosts.has(host[0]?.toLowerCase())) return refuse(res, 421);
    if (req.method !== 'GET' && req.method !== 'HEAD') return refuse(res, 405, { Allow: 'GET, HEAD' });
    const path = requestPath(req.url);
    if (path === null) return refuse(res, 400);
    const { status, folder, handle, size } = await openInside(root, path, beforeOpen);
    if (folder) {
      // The folder's name with a slash, relative to the name asked for: "./" keeps a name
      // with a colon from reading as a scheme. Asked with its slash, it has no index.html.
      const name = req.url.split(/[?#]/, 1)[0].split('/').pop();
      return name ? refuse(res, 301, { Location: `./${name}/` }) : refuse(res, 404);
    }
    if (status) return refuse(res, status);
    // A file whose size says it is empty (the files of /proc say so) is sent to its end
    // without a length.
    const head = { 'Content-Type': types[extname(path)] ?? 'application/octet-stream',
      ...(size > 0 && { 'Content-Length': size }) };
    if (req.method === 'GET') return send(res, handle, size, head);
    await handle.close();
    res.writeHead(200, head).end();
  }
  // A request without a Host is refused by answer(), with the headers of every answer.
  const server = createServer({ requireHostHeader: false, ServerResponse: withHeaders(common) }, (req, res) => {
    answer(req, res).catch(() => {
      if (res.headersSent) res.destroy();
      else refuse(res, 500);
    });
  });
  server.setTimeout(idle);
  // What node would answer a request it cannot parse, with the headers of every answer.
  server.on('clientError', (error, socket) => {
    if (!socket.writable) return;
    const status = { HPE_HEADER_OVERFLOW: 431, ERR_HTTP_REQUEST_TIMEOUT: 408 }[error.code] ?? 400;
    const headers = Object.entries(common).map(([name, value]) => `${name}: ${value}\r\n`).join('');
    socket.end(`HTTP/1.1 ${status} ${STATUS_CODES[status]}\r\n${headers}Connection: close\r\n\r\n`);
  });
  await new Promise((listening, fail) => {
    server.once('error', fail);
    server.listen(port, address ?? '127.0.0.1', listening);
  });
  const bound = server.address().port;
  // The address as the system writes it, as a browser's address bar does too.
  const given = address && (isIP(address) === 6 ? `[${server.address().address}]` : server.address().address);
  for (const name of given ? [given] : loopback) {
    hosts.add(`${name}:${bound}`);
    if (bound === 80) hosts.add(name); // the port a browser leaves out
  }
  return {
    url: `http://${given ?? '127.0.0.1'}:${bound}/`,
    close: () => new Promise((closed) => server.close(closed)),
  };
}

function fail(message) {
  console.error(`serve.mjs: ${message}`);
  process.exit(1);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir, given = '', address] = process.argv.slice(2);
  if (dir === undefined) fail('usage: node serve.mjs DIR PORT [ADDRESS]');
  if (!/^\d{1,5}$/.test(given) || Number(given) > 65535) {
    fail(`bad port ${JSON.stringify(given)}: a whole number from 0 to 65535 is wanted`);
  }
  // An address that stands for all of them would leave the Host check nothing to name.
  const all = (ip) => (isIP(ip) === 4 ? ip === '0.0.0.0' : new URL(`http://[${ip}]/`).hostname === '[::]');
  if (address !== undefined && (!isIP(address) || all(address))) {
    fail(`bad address ${JSON.stringify(address)}: an IP address of this machine is wanted`);
  }
  const port = Number(given);
  try {
    console.log((await serve(dir, port, { address })).url);
  } catch (error) {
    fail(error.code === 'EADDRINUSE' ? `port ${port} is in use`
      : `cannot serve ${JSON.stringify(dir)} on port ${port}: ${error.message}`);
  }
}
