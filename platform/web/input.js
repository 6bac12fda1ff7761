// The program's standard input as the line discipline hands it over (line.js, on the
// page): lines and keys in the order they came, read by the module's read and key take.
import { END } from './line.js';

export class InputQueue {
  constructor() {
    this.queue = []; // handed over and not read yet: byte arrays and END
    this.taken = 0; // entries read to their end
    this.waiting = null; // a read or a key take waiting for input
  }

  push(entry) {
    this.queue.push(entry);
    if (this.waiting) {
      // Resumed once the message that brought the entry is handled.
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
      this.taken++;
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
    while (this.queue.length && (this.queue[0] === END || !this.queue[0].length)) {
      this.queue.shift();
      this.taken++;
    }
    if (!this.queue.length) {
      this.waiting = () => this.takeKey(done);
      return;
    }
    const first = this.queue[0];
    if (first.length > 1) {
      this.queue[0] = first.subarray(1);
    } else {
      this.queue.shift();
      this.taken++;
    }
    done(first[0]);
  }
}
