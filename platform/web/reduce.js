// The graphics screen on fewer device pixels than it has. A plain down-scaling would
// drop single pixels, and an orbit is single pixels: here a shown pixel is lit wherever
// any pixel it covers is lit ("lit wins"), in the colour of the last of them.
export class ReducedView {
  // source: the screen's ImageData; target: a canvas with fewer columns and rows.
  constructor(source, target) {
    this.source = new Uint32Array(source.data.buffer);
    this.sourceWidth = source.width;
    this.target = target.getContext('2d');
    this.image = new ImageData(target.width, target.height);
    this.shown = new Uint32Array(this.image.data.buffer);
    this.columns = bounds(target.width, source.width);
    this.rows = bounds(target.height, source.height);
    // The shown row each source row falls in.
    this.rowOf = new Int32Array(source.height);
    for (let r = 0; r < target.height; r++) this.rowOf.fill(r, this.rows[r], this.rows[r + 1]);
    this.dirty = new Uint8Array(target.height);
  }

  // Redraws the shown rows that cover the given source rows (ascending).
  update(sourceRows) {
    if (!sourceRows.length) return;
    for (const y of sourceRows) this.dirty[this.rowOf[y]] = 1;
    const top = this.rowOf[sourceRows[0]], bottom = this.rowOf[sourceRows[sourceRows.length - 1]];
    for (let r = top; r <= bottom; r++) {
      if (!this.dirty[r]) continue;
      this.dirty[r] = 0;
      this.reduceRow(r);
    }
    this.target.putImageData(this.image, 0, 0, 0, top, this.image.width, bottom - top + 1);
  }

  updateAll() {
    this.update(Array.from({ length: this.rowOf.length }, (_, y) => y));
  }

  reduceRow(r) {
    const { columns, source, shown, sourceWidth } = this;
    const width = this.image.width, line = r * width;
    shown.fill(black, line, line + width);
    for (let y = this.rows[r]; y < this.rows[r + 1]; y++) {
      const from = y * sourceWidth;
      for (let c = 0; c < width; c++) {
        for (let x = columns[c]; x < columns[c + 1]; x++) {
          const p = source[from + x];
          if (p & 0xffffff) shown[line + c] = p;
        }
      }
    }
  }
}

// Where width × height CSS pixels hold fewer device pixels across than source has
// columns, a plain down-scaling would drop pixels: target is sized to those device
// pixels and given a reduced view of source, which is returned; else null.
export function reducedOn(target, source, width, height) {
  if (width * devicePixelRatio >= source.width) return null;
  target.width = Math.round(width * devicePixelRatio);
  target.height = Math.round(height * devicePixelRatio);
  return new ReducedView(source, target);
}

// Opaque black as a canvas stores it, read as one little-endian word.
const black = 0xff000000;

// Where each of n shown cells begins among the source's (n + 1 entries, the last its size).
function bounds(n, size) {
  const b = new Int32Array(n + 1);
  for (let i = 0; i <= n; i++) b[i] = Math.floor((i * size) / n);
  return b;
}
