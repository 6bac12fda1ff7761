// The input side of a terminal in canonical mode: typed text is echoed and edited
// until Enter hands the line to the program; Ctrl-D ends the input. While the
// graphics screen is up, keys go straight to the program as a raw terminal's would.
// What is handed over goes to send: byte arrays, and END for the end of input.
const encoder = new TextEncoder();
export const END = null;

export class LineDiscipline {
  constructor(echo, send) {
    this.echo = echo;
    this.send = send;
    this.line = []; // the line being typed, one entry per character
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
        else this.send(END);
      } else if (ch >= ' ' || ch === '\t') {
        this.line.push(ch);
        this.echo(ch);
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
    if (this.line.length) this.hand(this.line.join(''));
  }

  hand(text) {
    this.line = [];
    this.send(encoder.encode(text));
  }
}
