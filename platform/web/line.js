// The input side of a terminal in canonical mode: typed text is echoed and edited
// until Enter hands the line to the program; Ctrl-D ends the input. While the
// graphics screen is up, keys go straight to the program as a raw terminal's would.
// What is handed over goes to send: byte arrays, and END for the end of input.
const encoder = new TextEncoder();
export const END = null;

// C0 and C1 controls, DEL among them: echoed, the terminal would act on them.
const isControl = (ch) => ch < ' ' || (ch >= '\x7f' && ch <= '\x9f');

export class LineDiscipline {
  constructor(echo, send) {
    this.echo = echo;
    this.send = send;
    this.line = []; // the line being typed, one entry per character
    // Keys typed on it that edit nothing (cursor, function and control keys): no part of
    // the number, but keys once the drawing reads the line raw, as a terminal's would be.
    this.keys = '';
  }

  // Typed text from the terminal, as xterm.js reports it. Returns true for Ctrl-C.
  type(data) {
    if (data.startsWith('\x1b')) {
      this.keys += data;
      return false;
    }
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
        else this.hand(END);
      } else if (ch === '\t' || !isControl(ch)) {
        this.line.push(ch);
        this.echo(ch);
      } else {
        this.keys += ch;
      }
    }
    return false;
  }

  // A key pressed on the graphics screen, as the bytes a terminal sends for it.
  key(bytes) {
    this.send(encoder.encode(bytes));
  }

  // Leaving canonical mode: what was typed on the current line is readable at once.
  rawMode() {
    if (this.line.length || this.keys) this.hand(this.line.join('') + this.keys);
  }

  hand(text) {
    this.line = [];
    this.keys = '';
    this.send(text === END ? END : encoder.encode(text));
  }
}
