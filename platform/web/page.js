// The page: the text screen (xterm.js), the graphics screen (the canvas) and one run
// of the program after another, each a fresh instance of the module.
import { Terminal } from './xterm.mjs';
import createProgram from './populationsdynamik.js';
import { LineDiscipline } from './line.js';

const cols = 80, rows = 25;
const term = new Terminal({
  cols,
  rows,
  convertEol: true, // the program writes "\n"; a terminal's output moves to the line start too
  screenReaderMode: true,
  cursorBlink: false,
  scrollback: 0,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
  fontSize: 16,
  theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
});
const text = document.getElementById('text');
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const status = document.getElementById('status');
const again = document.getElementById('again');
term.open(text);

// Keys that alone don't end the drawing.
const modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
  'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'FnLock', 'Symbol', 'SymbolLock']);
// What a terminal sends for the named keys; any other named key starts with ESC too.
const sequences = { Enter: '\r', Backspace: '\x7f', Tab: '\t', Escape: '\x1b',
  ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D' };

function keyBytes(event) {
  if ([...event.key].length === 1) {
    const code = event.key.toUpperCase().charCodeAt(0);
    if (event.ctrlKey && code >= 64 && code < 96) return String.fromCharCode(code & 31);
    return event.key;
  }
  return sequences[event.key] ?? '\x1b';
}

// Whole-number scaling of the canvas to fit the window, pixels kept square and crisp.
function fitCanvas() {
  const room = document.getElementById('screens');
  const scale = Math.max(1, Math.floor(Math.min(room.clientWidth / canvas.width,
    (window.innerHeight - status.offsetHeight - 16) / canvas.height)));
  canvas.style.width = `${canvas.width * scale}px`;
  canvas.style.height = `${canvas.height * scale}px`;
}
window.addEventListener('resize', fitCanvas);

let run = null;

class Run {
  constructor() {
    this.input = new LineDiscipline((s) => term.write(s));
    this.ended = false;
    this.graphics = null; // { heap, pixels, changed, image } while the canvas is up
    this.resume = new MessageChannel();
    this.resume.port1.onmessage = () => {
      const wake = this.wake;
      this.wake = null;
      if (wake && !this.ended) wake();
    };
  }

  // --- what the module calls (library.js) ---
  write(fd, bytes) {
    if (!this.ended) term.write(bytes);
  }
  read(room, done) {
    this.input.read(room, done);
  }
  keysWaiting() {
    return this.input.keysWaiting() ? 1 : 0;
  }
  takeKey(done) {
    this.input.takeKey(done);
  }
  // Resumes after the browser has had its turn: frames are shown, key events taken.
  yield(wake) {
    this.wake = wake;
    this.resume.port2.postMessage(0);
  }
  clearText() {
    term.write('\x1b[H\x1b[2J');
  }
  graphicsOpen(heap, pixels, changed, width, height) {
    this.input.rawMode();
    canvas.width = width;
    canvas.height = height;
    this.graphics = { heap, pixels, changed, image: new ImageData(width, height) };
    text.hidden = true;
    canvas.hidden = false;
    fitCanvas();
    requestAnimationFrame(() => this.frame());
  }
  // closegraph: a blank text screen, cursor top left.
  graphicsClose() {
    this.showText();
    term.write('\x1b[H\x1b[2J');
  }
  // The text screen back as it was left, with whatever was written to it meanwhile.
  showText() {
    this.graphics = null;
    context.clearRect(0, 0, canvas.width, canvas.height);
    canvas.hidden = true;
    text.hidden = false;
    term.focus();
  }

  // One frame of the graphics screen, at the display's rate, while it is up.
  frame() {
    const g = this.graphics;
    if (!g || this.ended) return;
    if (g.heap[g.changed]) {
      g.heap[g.changed] = 0;
      const bytes = g.image.width * g.image.height * 4;
      g.image.data.set(g.heap.subarray(g.pixels, g.pixels + bytes));
      context.putImageData(g.image, 0, 0);
    }
    requestAnimationFrame(() => this.frame());
  }

  // --- the user ---
  typed(data) {
    if (!this.ended && !this.graphics && this.input.type(data)) this.interrupt();
  }
  keydown(event) {
    if (this.ended || !this.graphics || modifiers.has(event.key)) return;
    event.preventDefault();
    if (event.ctrlKey && event.key.toLowerCase() === 'c') this.interrupt();
    else this.input.key(keyBytes(event));
  }
  // Ctrl-C: the break key, whose default ends the program as SIGINT does.
  interrupt() {
    if (!this.graphics) term.write('^C');
    this.end('mit Ctrl-C abgebrochen', 130);
  }

  end(how, code) {
    if (this.ended) return;
    this.ended = true;
    this.resume.port1.close(); // a program still waiting is never resumed
    if (this.graphics) this.showText(); // a fault or Ctrl-C while drawing: no closegraph
    status.textContent = `Das Programm ist ${how}, Status ${code}.`;
    status.dataset.status = String(code);
    again.hidden = false;
    again.focus();
  }
}

term.onData((data) => run && run.typed(data));
window.addEventListener('keydown', (event) => run && run.keydown(event), true);

function start() {
  term.reset();
  status.textContent = '';
  delete status.dataset.status;
  again.hidden = true;
  const current = (run = new Run());
  term.focus();
  createProgram({ page: current, noInitialRun: true })
    .then((module) => module.ccall('main', 'number', [], [], { async: true }))
    .then(
      (code) => current.end('beendet', code),
      (error) => {
        if (error && error.name === 'ExitStatus') current.end('beendet', error.status);
        else current.end(`abgestürzt (${error})`, 'unbekannt');
      });
}

again.addEventListener('click', start);
start();
