// A number's text in at most so many characters: rounded to as many significant digits
// as fit, decimal or hexadecimal as it was given, so that a short text says most of what
// the long one did. Worked on the text itself, never through a double, so that the digits
// kept are those typed, whatever their number or the exponent.

const decimal = /^([+-]?)(\d*)\.?(\d*)(?:e([+-]?\d+))?$/i;
const hexadecimal = /^([+-]?)0x([\da-f]*)\.?([\da-f]*)(?:p([+-]?\d+))?$/i;

// text: a number the dialogue reads whole (isNumber in orbit.js).
export function shortened(text, most) {
  if (text.length <= most) return text;
  const hex = hexadecimal.exec(text);
  const [, sign, whole, fraction, exponent = '0'] = hex ?? decimal.exec(text) ?? [];
  // An infinity or not-a-number: the word, without a payload's characters.
  if (whole === undefined) return text.replace(/\(.*/, '').replace(/^\+/, '').slice(0, most);
  const base = hex ? 16 : 10;
  let digits = whole + fraction;
  const lead = digits.search(/[^0]/);
  const minus = sign === '-' ? '-' : '';
  if (lead < 0) return `${minus}0`;
  // The value is 0.digits × base^point, times 2^exponent where hexadecimal.
  const point = BigInt(whole.length - lead) + (hex ? 0n : BigInt(exponent));
  digits = digits.slice(lead);
  const power = hex ? BigInt(exponent) : 0n;
  // The shorter of the two ways to write 0.d × base^p: with an exponent, or the point
  // placed among the digits where that takes fewer than `most` zeros.
  const write = (d, p) => {
    const scaled = `${d[0]}${d.length > 1 ? `.${d.slice(1)}` : ''}`
      + (hex ? `p${power + 4n * (p - 1n)}` : `e${p - 1n}`);
    let shortest = scaled;
    if (p > -most && p < most) {
      const at = Number(p);
      const placed = (at <= 0 ? `0.${'0'.repeat(-at)}${d}`
        : at < d.length ? `${d.slice(0, at)}.${d.slice(at)}` : d + '0'.repeat(at - d.length))
        + (power ? `p${power}` : '');
      if (placed.length <= scaled.length) shortest = placed;
    }
    return `${minus}${hex ? '0x' : ''}${shortest}`;
  };
  for (let k = Math.min(digits.length, most); k > 0; k--) {
    const [d, p] = rounded(digits, point, k, base);
    const form = write(d, p);
    if (form.length <= most) return form;
  }
  // An exponent too long for even one digit beside it.
  return text.slice(0, most);
}

// digits (no leading zero) with the point before `point`, rounded half up to k digits:
// the digits without trailing zeros, and the point, moved where the rounding carried.
function rounded(digits, point, k, base) {
  const values = [...digits.slice(0, k)].map((ch) => parseInt(ch, 16));
  if (digits.length > k && parseInt(digits[k], 16) >= base / 2) {
    let i = k - 1;
    while (i >= 0 && values[i] === base - 1) values[i--] = 0;
    if (i < 0) return ['1', point + 1n];
    values[i]++;
  }
  const d = values.map((v) => v.toString(base)).join('').replace(/0+$/, '');
  return [d, point];
}
