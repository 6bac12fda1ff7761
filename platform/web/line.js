// The input side of a terminal in canonical mode: typed text is echoed and edited
// until Enter hands the line to the program; Ctrl-D ends the input. While the
// graphics screen is up, keys go straight to the program as a raw terminal's would.
// What is handed over goes to send: byte arrays, and END for the end of input; each
// hand-off is logged, so that another run can be given the same.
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
    this.log = []; // what was handed over: [line, what followed it], in order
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
        this.hand(this.line.join(''), '\n');
      } else if (ch === '\x7f' || ch === '\b') {
        if (this.line.length) {
          this.line.pop();
          this.echo('\b \b');
        }
      } else if (ch === '\x04') {
        this.hand(this.line.join(''), this.line.length ? '' : END);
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
    if (this.line.length || this.keys) this.hand(this.line.join(''), this.keys);
  }

  // Hands over again what another line discipline logged, echoed as if typed.
  replay([line, rest]) {
    this.echo(rest === '\n' ? `${line}\r\n` : line);
    this.hand(line, rest);
  }

  hand(line, rest) {
    this.line = [];
    this.keys = '';
    this.log.push([line, rest]);
    this.send(rest === END ? END : encoder.encode(line + rest));
  }
}
