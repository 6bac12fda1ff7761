// An orbit as the page names it: the twelve numbers of the dialogue, by the program's
// names for them, as its address holds them and a saved picture is named.
import { shortened } from './round.js';

export const names = ['a', 'b', 'c', 'd', 'e', 'f', 'xs', 'ys', 'xmin', 'xmax', 'ymin', 'ymax'];

// A number the dialogue reads whole, as the C library converts it: decimal or
// hexadecimal, an infinity, not-a-number.
const number = new RegExp('^[+-]?(?:(?:\\d+\\.?\\d*|\\.\\d+)(?:e[+-]?\\d+)?' +
  '|0x(?:[\\da-f]+\\.?[\\da-f]*|\\.[\\da-f]+)(?:p[+-]?\\d+)?|inf(?:inity)?|nan(?:\\([\\da-z_]*\\))?)$', 'i');
export const isNumber = (text) => number.test(text);

// The words of typed text, as the dialogue takes them one after another: only the blanks
// the C library skips part them.
export const wordsOf = (text) => text.split(/[ \t\n\v\f\r]+/).filter((word) => word !== '');

// The twelve numbers a run's dialogue read from its lines, or null where they held other
// text.
export function orbitOf(lines) {
  const values = wordsOf(lines).slice(0, names.length);
  return values.length === names.length && values.every(isNumber) ? values : null;
}

// The longest address fragment read: twelve numbers need far less.
const longest = 2000;

// The orbit an address's fragment gives ("#a=2.92&b=-1.74&..."): { values } in the
// dialogue's order; { refused, text } for a name with no number the dialogue reads whole
// (text: what it was given, if anything); { malformed, text } for a part that is no
// proper escape, or a fragment too long to be one; null for no fragment.
export function fromAddress(hash) {
  const fragment = hash.replace(/^#/, '');
  if (fragment === '') return null;
  if (fragment.length > longest) return { malformed: true, text: `${fragment.slice(0, 20)}…` };
  const given = new Map();
  for (const part of fragment.split('&')) {
    const [name, ...value] = part.split('=');
    try {
      // A plus sign is itself here, as in "1e+5": no form's space.
      given.set(decodeURIComponent(name), decodeURIComponent(value.join('=')));
    } catch {
      return { malformed: true, text: part };
    }
  }
  const values = names.map((name) => given.get(name));
  const refused = names.findIndex((name, i) => values[i] === undefined || !isNumber(values[i]));
  return refused < 0 ? { values } : { refused: names[refused], text: values[refused] };
}

// The fragment of the address that gives the orbit of these values.
export const toAddress = (values) =>
  `#${names.map((name, i) => `${name}=${encodeURIComponent(values[i])}`).join('&')}`;

// The longest file name a picture is saved under: a file system's 255 bytes hold it with
// what the browser adds while the file comes in (chromium cancels a download whose name
// leaves too little room for that).
const longestName = 199;
const head = 'populationsdynamik', tail = '.png';

// The name a picture of these values is saved under (values: null for none), without
// blanks: "populationsdynamik_a2.92_b-1.74_…_ymax0.5.png". Where the values as typed make
// it too long, those longer than the largest length that lets all fit are rounded to it,
// so that the shorter ones stay as typed.
export function fileName(values) {
  if (!values) return head + tail;
  // What the values have left: the name less its own words and a "_" before each name.
  const room = longestName - head.length - tail.length - names.join('_').length - 1;
  let share = Math.max(...values.map((value) => value.length));
  while (values.reduce((sum, value) => sum + Math.min(value.length, share), 0) > room) share--;
  return `${head}${names.map((name, i) => `_${name}${shortened(values[i], share)}`).join('')}${tail}`;
}
