// An orbit as the page names it: the twelve numbers of the dialogue, by the program's
// names for them, as its address holds them and a saved picture is named.
export const names = ['a', 'b', 'c', 'd', 'e', 'f', 'xs', 'ys', 'xmin', 'xmax', 'ymin', 'ymax'];

// A number the dialogue reads whole, as the C library converts it: decimal or
// hexadecimal, an infinity, not-a-number.
const number = new RegExp('^[+-]?(?:(?:\\d+\\.?\\d*|\\.\\d+)(?:e[+-]?\\d+)?' +
  '|0x(?:[\\da-f]+\\.?[\\da-f]*|\\.[\\da-f]+)(?:p[+-]?\\d+)?|inf(?:inity)?|nan(?:\\([\\da-z_]*\\))?)$', 'i');
export const isNumber = (text) => number.test(text);

// The twelve numbers a run's dialogue read from its lines, or null where they held other
// text. Only the blanks the C library skips part them.
export function orbitOf(lines) {
  const words = lines.split(/[ \t\n\v\f\r]+/).filter((word) => word !== '');
  const values = words.slice(0, names.length);
  return values.length === names.length && values.every(isNumber) ? values : null;
}
