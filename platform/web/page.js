// The page: the text screen (xterm.js), the graphics screen (the canvas) and one run
// of the program after another, each a fresh instance of the module in a worker of its own.
import { Terminal } from './xterm.mjs';
import { LineDiscipline } from './line.js';
import { addressOf, gallery } from './gallery.js';
import { fileName, fromAddress, orbitOf, toAddress } from './orbit.js';
import { reducedOn } from './reduce.js';
import { register } from './register.js';
import { quoted, whyNothing } from './why.js';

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
const hint = document.getElementById('hint');
const screens = document.getElementById('screens');
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const view = document.getElementById('view');
const status = document.getElementById('status');
const ending = document.getElementById('ending');
const picture = document.getElementById('picture');
const actions = document.getElementById('actions');
const save = document.getElementById('save');
const repeat = document.getElementById('repeat');
const again = document.getElementById('again');
const share = document.getElementById('share');
const link = document.getElementById('link');
const copy = document.getElementById('copy');
term.open(text);
// A phone's keyboard for the prompts: one with the minus, the point and the e of a number
// (a numeric one lacks some of them, or has a comma for the point), nothing corrected.
for (const [name, value] of [['inputmode', 'text'], ['enterkeyhint', 'enter'], ['autocomplete', 'off'],
  ['autocorrect', 'off'], ['autocapitalize', 'off'], ['spellcheck', 'false']]) {
  term.textarea.setAttribute(name, value);
}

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

// The text screen keeps its 80 columns: its font as large as lets them fit the width
// (a monospace advance is about 0.6 em), up to a desktop's 16 px, but never too small
// to read; where that is not enough, the screen pans sideways in its own box.
function fitText() {
  const size = Math.min(16, Math.max(11, Math.floor(screens.clientWidth / (cols * 0.6))));
  if (term.options.fontSize !== size) term.options.fontSize = size;
  keepCursorInView();
  fold(folded);
}
function keepCursorInView() {
  const cell = text.scrollWidth / cols;
  const left = term.buffer.active.cursorX * cell;
  if (left < text.scrollLeft || left + cell > text.scrollLeft + text.clientWidth) {
    text.scrollLeft = left - text.clientWidth / 2;
  }
}
term.onCursorMove(keepCursorInView);

// After a run, the text screen only as tall as the rows it still shows (one at least), so
// that what the run left below it is in view; rows: null for all of it.
let folded = null;
function fold(rows) {
  folded = rows;
  text.classList.toggle('folded', rows !== null);
  text.style.height = rows === null ? '' : `${(rows * text.querySelector('.xterm-screen').offsetHeight) / term.rows}px`;
}
function usedRows() {
  const buffer = term.buffer.active;
  let used = term.rows;
  while (used > 1 && buffer.getLine(buffer.viewportY + used - 1).translateToString(true) === '') used--;
  return used;
}

// The canvas as large as the room allows, the status line still in view below it: by
// whole numbers from its own size up, pixels kept square and crisp; below it, each pixel
// still one device pixel at least, or else the reduced view of image in its place, which
// is returned.
function fitCanvas(image) {
  const below = ending.offsetHeight + parseFloat(getComputedStyle(screens.parentElement).paddingBottom);
  const room = Math.min(screens.clientWidth / canvas.width,
    (window.innerHeight - screens.offsetTop - below) / canvas.height);
  const scale = room >= 1 ? Math.floor(room) : room;
  const width = Math.floor(canvas.width * scale), height = Math.floor(canvas.height * scale);
  for (const shown of [canvas, view]) {
    shown.style.width = `${width}px`;
    shown.style.height = `${height}px`;
  }
  const reduced = reducedOn(view, image, width, height);
  canvas.classList.toggle('behind', Boolean(reduced));
  view.hidden = !reduced;
  return reduced;
}

function fit() {
  fitText();
  if (run && run.graphics) run.fitted();
}
window.addEventListener('resize', fit);

// The last frame of a run, kept beside how it ended: shown at half its size at most,
// reduced where that is too few device pixels.
function keep(image) {
  const width = Math.min(image.width / 2, screens.clientWidth);
  const height = (width * image.height) / image.width;
  picture.style.width = `${width}px`;
  picture.style.height = `${height}px`;
  const reduced = reducedOn(picture, image, width, height);
  if (reduced) {
    reduced.updateAll();
  } else {
    picture.width = image.width;
    picture.height = image.height;
    picture.getContext('2d').putImageData(image, 0, 0);
  }
  picture.hidden = false;
}

// The frame as it is, in the classic palette, as a PNG named after the orbit.
let saved = null; // the address of the last picture saved, let go at the next
function download(image, values) {
  const frame = document.createElement('canvas');
  frame.width = image.width;
  frame.height = image.height;
  frame.getContext('2d').putImageData(image, 0, 0);
  frame.toBlob((png) => {
    if (saved) URL.revokeObjectURL(saved);
    saved = URL.createObjectURL(png);
    const file = document.createElement('a');
    file.href = saved;
    file.download = fileName(values);
    file.click();
  }, 'image/png');
}

// The link to an orbit drawn, to copy where the browser lets the page write there.
function offer(values) {
  share.hidden = !values;
  if (!values) return;
  link.href = location.href.split('#')[0] + toAddress(values);
  link.textContent = link.href;
  copy.hidden = !navigator.clipboard;
  copy.textContent = 'Link kopieren';
}
copy.addEventListener('click', () => navigator.clipboard.writeText(link.href)
  .then(() => { copy.textContent = 'Kopiert'; }, () => { copy.textContent = 'Nicht kopiert'; }));

// The program's output kept for the page's reasons: its start screen and the prompts
// take some 1100 characters.
const transcriptLength = 4096;

// How a run ended, in words: the statuses the program and the page give.
const endings = {
  0: 'Der Lauf ist zu Ende.',
  3: 'Der Lauf ist an einem Rechenfehler abgebrochen.',
  130: 'Der Lauf ist mit Strg+C abgebrochen.',
};

let run = null;
let last = null; // the last run's end: { lines it consumed, image it drew, its orbit }

// One run: a fresh worker with a fresh module (worker.js), driven by its messages; given
// another run's lines, typed into its dialogue.
class Run {
  constructor(lines = []) {
    this.worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
    this.input = new LineDiscipline((s) => this.echo(s), (entry) => {
      this.handed++;
      this.post({ kind: 'input', entry });
    });
    this.handed = 0; // entries handed to the program
    this.readFrom = -1; // the entry its latest read began at (none before its first)
    this.read = 0; // entries it has read to their end, as last heard
    this.held = []; // echo waiting for the program's read: [entries handed, text]
    this.ended = false;
    this.graphics = null; // { image } while the canvas is up
    this.asked = false; // a frame asked for and not come yet
    this.spare = null; // the last frame's buffer, given back with the next request
    this.drawn = null; // the frame closegraph left
    this.opened = false; // the graphics screen was up
    this.transcript = ''; // what the program wrote, as far as the dialogue's prompts reach
    this.decoder = new TextDecoder();
    this.worker.onmessage = ({ data }) => this.received(data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.end('unbekannt', event.message);
    };
    for (const line of lines) this.input.replay(line);
  }

  post(message, transfer = []) {
    if (!this.ended) this.worker.postMessage(message, transfer);
  }

  // Echo in the order of a program that answers a line at once, as if in the same
  // thread: what is typed after a line was handed over shows after what the program
  // writes until it reads past that line.
  echo(s) {
    if (this.held.length || this.readFrom < this.handed) this.held.push([this.handed, s]);
    else term.write(s);
  }
  showEcho(upTo = Infinity) {
    while (this.held.length && this.held[0][0] <= upTo) term.write(this.held.shift()[1]);
  }

  // --- the program ---
  received(message) {
    if (this.ended) return;
    switch (message.kind) {
      case 'write':
        if (this.transcript.length < transcriptLength) {
          this.transcript += this.decoder.decode(message.bytes, { stream: true });
        }
        term.write(message.bytes);
        break;
      case 'reading':
        this.readFrom = this.read = message.taken;
        this.showEcho(message.taken);
        break;
      case 'graphics':
        this.read = message.taken;
        this.graphicsOpen(message.width, message.height);
        break;
      case 'text':
        this.drawn = this.graphics.image;
        this.showText();
        break;
      case 'frame':
        this.put(message.rows, message.bytes);
        break;
      case 'exit':
        this.read = message.taken;
        this.end(message.code);
        break;
      case 'crash':
        this.end('unbekannt', message.error);
        break;
    }
  }
  graphicsOpen(width, height) {
    this.showEcho(); // the program reads no more lines
    this.input.rawMode();
    canvas.width = width;
    canvas.height = height;
    this.graphics = { image: new ImageData(width, height), reduced: null };
    this.opened = true;
    hint.hidden = true; // a link's run draws with no key typed
    document.body.classList.add('drawing');
    text.hidden = true;
    canvas.hidden = false;
    this.fitted();
    this.post({ kind: 'shown' });
    requestAnimationFrame(() => this.frame());
  }
  fitted() {
    this.graphics.reduced = fitCanvas(this.graphics.image);
    if (this.graphics.reduced) this.graphics.reduced.updateAll();
  }
  // The text screen back as it was left, with whatever was written to it meanwhile.
  showText() {
    this.graphics = null;
    context.clearRect(0, 0, canvas.width, canvas.height);
    canvas.hidden = true;
    view.hidden = true;
    document.body.classList.remove('drawing');
    text.hidden = false;
    term.focus();
  }

  // At the display's rate while the canvas is up: the next frame asked for, once the
  // last has come, so that frames never queue up; its buffer goes back for the next.
  frame() {
    if (!this.graphics || this.ended) return;
    if (!this.asked) {
      this.asked = true;
      this.post({ kind: 'frame', buffer: this.spare }, this.spare ? [this.spare] : []);
      this.spare = null;
    }
    requestAnimationFrame(() => this.frame());
  }
  // The rows that changed, their pixels one row after another, into the image shown.
  put(rows, bytes) {
    this.asked = false;
    this.spare = bytes.buffer;
    if (!this.graphics) return;
    const { image } = this.graphics;
    const row = image.width * 4;
    rows.forEach((y, i) => image.data.set(bytes.subarray(i * row, (i + 1) * row), y * row));
    const top = rows[0], bottom = rows[rows.length - 1] + 1;
    context.putImageData(image, 0, 0, 0, top, image.width, bottom - top);
    if (this.graphics.reduced) this.graphics.reduced.update(rows);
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
  // A tap or a click, as Enter: on a phone there may be no key to press. True where it
  // ended the drawing.
  tapped() {
    if (this.ended || !this.graphics) return false;
    this.input.key('\r');
    return true;
  }
  // Ctrl-C: the break key, whose default ends the program as SIGINT does.
  interrupt() {
    this.showEcho();
    if (!this.graphics) term.write('^C');
    this.end(130);
  }

  // A program still running or waiting goes no further; the text screen is back.
  stop() {
    this.ended = true;
    this.worker.terminate();
    if (this.graphics) this.showText(); // a fault or Ctrl-C while drawing: no closegraph
  }
  // code: the exit status; crash: what went wrong where the module itself failed.
  end(code, crash) {
    if (this.ended) return;
    this.stop();
    this.showEcho();
    // What the program read: keys taken while drawing come after the dialogue's lines.
    const lines = this.input.log.slice(0, this.read);
    const lit = this.drawn && new Uint32Array(this.drawn.data.buffer).some((p) => p & 0xffffff);
    const why = code === 0 && !crash && !lit ? whyNothing(lines, this.transcript, this.opened) : null;
    status.textContent = crash ? `Das Programm ist abgestürzt (${crash}).`
      : [endings[code] ?? `Das Programm endete mit Status ${code}.`, why].filter(Boolean).join(' ');
    status.dataset.status = String(code);
    const values = orbitOf(lines.map((line) => line.join('')).join(''));
    last = { lines, image: lit ? this.drawn : null, values };
    if (last.image) keep(last.image);
    save.hidden = !last.image;
    offer(this.opened && values);
    actions.hidden = false;
    // Enter after a run: the same lines again, unless they are why nothing was drawn. The
    // text screen is cut below, which brings the buttons up: no scrolling to them first.
    (why ? again : repeat).focus({ preventScroll: true });
    term.write('', () => {
      if (run === this) fold(usedRows());
    });
  }
}

// Typed text for the run; the first key takes the hint to type away.
function typed(data) {
  hint.hidden = true;
  if (run) run.typed(data);
}
term.onData(typed);
// A phone's keyboard may type without a key of its own (a key event's "Unidentified"):
// its text comes in input events alone, which the terminal, in screen-reader mode, takes
// for the echo of a key it has handled already.
let keyDown = false;
term.textarea.addEventListener('keydown', (event) => { keyDown = event.key !== 'Unidentified'; });
term.textarea.addEventListener('keyup', () => { keyDown = false; });
term.textarea.addEventListener('input', (event) => {
  if (keyDown) return;
  if (event.inputType === 'insertText' && event.data) typed(event.data);
  else if (event.inputType === 'deleteContentBackward') typed('\x7f');
});
window.addEventListener('keydown', (event) => run && run.keydown(event), true);
// The press that ends the drawing presses nothing else: what the run's end brings up
// beneath the finger or the pointer before it lifts is neither focused nor clicked.
let ender = null; // the pointer of that press, until its click
window.addEventListener('pointerdown', (event) => {
  ender = run && run.tapped() ? event.pointerId : null;
  if (ender !== null) event.preventDefault();
}, true);
window.addEventListener('click', (event) => {
  if (event.pointerId !== ender) return;
  ender = null;
  event.preventDefault();
  event.stopPropagation();
}, true);
// A tap on the text screen brings up a phone's keyboard for the prompts.
text.addEventListener('click', () => term.focus());

function start(lines) {
  run?.stop();
  fold(null);
  term.reset();
  status.textContent = '';
  delete status.dataset.status;
  actions.hidden = true;
  picture.hidden = true;
  share.hidden = true;
  run = new Run(lines);
  term.focus();
}

again.addEventListener('click', () => start());
repeat.addEventListener('click', () => start(last.lines));
save.addEventListener('click', () => download(last.image, last.values));

// A run of the orbit the address gives, typed into the dialogue; an empty run, saying why,
// for an address the page refuses. Its text goes to the page only as text.
function startFromAddress() {
  const given = fromAddress(location.hash);
  start(given && given.values ? given.values.map((value) => [value, '\n']) : []);
  if (given && given.malformed) {
    status.textContent = `Die Adresse ist fehlerhaft kodiert (${quoted(given.text)}); der Lauf beginnt leer.`;
  } else if (given && given.refused && given.text === undefined) {
    status.textContent = `Die Adresse nennt keinen Wert für ${given.refused}; der Lauf beginnt leer.`;
  } else if (given && given.refused) {
    status.textContent = `Den Wert ${quoted(given.text)} für ${given.refused} liest das Programm nicht als Zahl; `
      + 'der Lauf beginnt leer.';
  }
}
window.addEventListener('hashchange', startFromAddress);

// The examples, each a link to its orbit; the one the address already gives runs again.
for (const example of gallery) {
  const item = document.createElement('li');
  const a = item.appendChild(document.createElement('a'));
  a.href = addressOf(example);
  a.textContent = example.title;
  a.addEventListener('click', () => {
    if (location.hash === a.hash) startFromAddress();
  });
  document.getElementById('gallery').append(item);
}

fitText();
startFromAddress();
register();
