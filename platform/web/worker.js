// The program's side of the page, in a worker of its own so that drawing never waits
// for the page's rendering: one run of the module, its input and keys from the page's
// messages, its output, frames and end posted to the page (page.js).
import createProgram from './populationsdynamik.js';
import { InputQueue } from './input.js';

const clearScreen = new TextEncoder().encode('\x1b[H\x1b[2J');

// The module's host in the worker: what the module calls (library.js), as Module.host.
class ProgramHost {
  constructor() {
    this.input = new InputQueue();
    this.screen = null; // { heap, pixels, changed, width, height } while the graphics screen is up
    this.opening = false; // the page hasn't shown the graphics screen yet
    this.frameWanted = false; // the page is ready for the next frame
    this.spare = null; // a buffer for it, given back by the page
    this.wake = null; // the program, waiting in a yield
    // A zero-delay turn of the worker's own, which no timer clamps.
    this.resume = new MessageChannel();
    this.resume.port1.onmessage = () => {
      this.sendFrame();
      const wake = this.wake;
      this.wake = null;
      wake();
    };
  }

  write(fd, bytes) {
    postMessage({ kind: 'write', bytes }, [bytes.buffer]);
  }
  read(room, done) {
    postMessage({ kind: 'reading', taken: this.input.taken });
    this.input.read(room, done);
  }
  keysWaiting() {
    return this.input.keysWaiting() ? 1 : 0;
  }
  takeKey(done) {
    this.input.takeKey(done);
  }
  // Resumes after the worker's turn, in which the page's messages (keys, a frame asked
  // for) are taken. The first after the graphics screen opens waits until the page
  // shows it: by then the page has handed over what was typed ahead on the last line.
  yield(wake) {
    this.wake = wake;
    if (!this.opening) this.resume.port2.postMessage(0);
  }
  clearText() {
    postMessage({ kind: 'write', bytes: clearScreen });
  }
  // pixels: width * height RGBA words; changed: a flag for each row.
  graphicsOpen(heap, pixels, changed, width, height) {
    this.screen = { heap, pixels, changed: heap.subarray(changed, changed + height), width, height };
    this.opening = true;
    postMessage({ kind: 'graphics', width, height, taken: this.input.taken });
  }
  // closegraph: the last rows drawn, whether asked for or not, so the page has every
  // pixel; then a blank text screen, cursor top left.
  graphicsClose() {
    this.sendFrame(true);
    this.screen = null;
    postMessage({ kind: 'text' });
    this.clearText();
  }

  // The rows changed since the last frame, one after another, moved to the page in a
  // buffer that goes back and forth (a new one each frame would keep the collector busy).
  sendFrame(last = false) {
    const s = this.screen;
    if (!s || !(this.frameWanted || last)) return;
    const rows = [];
    for (let y = 0; y < s.height; y++) if (s.changed[y]) rows.push(y);
    if (!rows.length) return;
    const row = s.width * 4;
    const bytes = new Uint8Array(this.spare ?? new ArrayBuffer(row * s.height), 0, row * rows.length);
    rows.forEach((y, i) => bytes.set(s.heap.subarray(s.pixels + y * row, s.pixels + (y + 1) * row), i * row));
    s.changed.fill(0);
    this.spare = null;
    this.frameWanted = false;
    postMessage({ kind: 'frame', rows, bytes }, [bytes.buffer]);
  }

  // --- the page ---
  received(message) {
    switch (message.kind) {
      case 'input':
        this.input.push(message.entry);
        break;
      case 'shown':
        this.opening = false;
        if (this.wake) this.resume.port2.postMessage(0);
        break;
      case 'frame':
        this.frameWanted = true;
        this.spare = message.buffer;
        break;
    }
  }
}

const host = new ProgramHost();
onmessage = ({ data }) => host.received(data);
// With the entries the program read to their end: what another run is given again.
const exit = (code) => postMessage({ kind: 'exit', code, taken: host.input.taken });
createProgram({ host, noInitialRun: true })
  .then((module) => module.ccall('main', 'number', [], [], { async: true }))
  .then(
    exit,
    (error) => {
      if (error && error.name === 'ExitStatus') exit(error.status);
      else postMessage({ kind: 'crash', error: String(error) });
    });
