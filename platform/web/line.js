// The input side of a terminal in canonical mode: typed text is echoed and edited
// until Enter hands the line to the program; Ctrl-D ends the input. While the
// graphics screen is up, keys go straight to the program as a raw terminal's would.
const encoder = new TextEncoder();
const END = null; // in the queue: a read that returns no bytes, the end of input

export class LineDiscipline {
  constructor(echo) {
    this.echo = echo;
    this.line = []; // the line being typed, one entry per character
    this.queue = []; // handed over and not read yet: byte arrays and END
    this.waiting = null; // a read or a key take waiting for input
  }

  // Typed text from the terminal, as xterm.js reports it. Returns true for Ctrl-C.
  type(data) {
    if (data.startsWith('\x1b')) return false; // cursor and function keys edit nothing
    for (const ch of data) {
      if (ch === '\x03') return true;
      if (ch === '\r' || ch === '\n') {
        this.echo('\r\n');
        this.hand(this.line.join('') + '\n');
      } else if (ch === '\x7f' || ch === '\b') {
        if (this.line.length) {
          this.line.pop();
          this.echo('\b \b');
        }
      } else if (ch === '\x04') {
        if (this.line.length) this.hand(this.line.join(''));
        else this.push(END);
      } else if (ch >= ' ' || ch === '\t') {
        this.line.push(ch);
        this.echo(ch);
      }
    }
    return false;
  }

  // A key pressed on the graphics screen, as the bytes a terminal sends for it.
  key(bytes) {
    this.push(encoder.encode(bytes));
  }

  // Leaving canonical mode: what was typed on the current line is readable at once.
  rawMode() {
    if (this.line.length) this.hand(this.line.join(''));
  }

  hand(text) {
    this.line = [];
    this.push(encoder.encode(text));
  }

  push(entry) {
    this.queue.push(entry);
    if (this.waiting) {
      // After the typed text is all taken in: what it holds beyond a line is ahead of the program.
      const w = this.waiting;
      this.waiting = null;
      queueMicrotask(w);
    }
  }

  // Reads up to room bytes of the first line handed over, giving them to done.
  read(room, done) {
    if (!this.queue.length) {
      this.waiting = () => this.read(room, done);
      return;
    }
    const first = this.queue[0];
    if (first === END || first.length <= room) {
      this.queue.shift();
      done(first === END ? new Uint8Array(0) : first);
    } else {
      this.queue[0] = first.subarray(room);
      done(first.subarray(0, room));
    }
  }

  keysWaiting() {
    return this.queue.some((entry) => entry !== END && entry.length > 0);
  }

  // Takes one byte (a key's first code), giving it to done.
  takeKey(done) {
    while (this.queue.length && (this.queue[0] === END || !this.queue[0].length)) this.queue.shift();
    if (!this.queue.length) {
      this.waiting = () => this.takeKey(done);
      return;
    }
    const first = this.queue[0];
    if (first.length > 1) this.queue[0] = first.subarray(1);
    else this.queue.shift();
    done(first[0]);
  }
}
