// The page's names for an orbit: the numbers the dialogue reads whole, the lines of a run
// read back into its twelve numbers, and the address that gives them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fileName, fromAddress, isNumber, names, orbitOf, toAddress } from '../../platform/web/orbit.js';
import { shortened } from '../../platform/web/round.js';

test('a number is what the C library converts whole, and nothing more', () => {
  const read = ['0', '-1.74', '+.5', '5.', '1e+5', '1E-5', '0x1p-3', '0X.8P+1', '0xAb', 'inf', '-Infinity', 'NAN',
    'nan(12_ab)'];
  const refused = ['', '.', '-', '1e', '1e+', '0x', '0x.p1', '1.2.3', '1,5', ' 1', '1 ', 'infinit', 'nan(', '12abc',
    '0x1q', '1e5.5', '١'];
  assert.deepEqual(read.filter((v) => !isNumber(v)), []);
  assert.deepEqual(refused.filter(isNumber), []);
});

const typical = ['1.5', '1.5', '0.25', '0.25', '0.1', '0.1', '0.5', '0.4', '0', '2', '0', '2'];

test('the lines a run read hold its orbit only as twelve numbers', () => {
  for (const [lines, expected] of [
    [`${typical.join('\n')}\n`, typical],
    [`1.5 1.5\t0.25\n\n 0.25 0.1 0.1 0.5 0.4 0 2 0 2\nq`, typical], // typed ahead of the drawing
    [`${typical.slice(0, 11).join('\n')}\n`, null],
    [`${typical.slice(0, 11).join('\n')}\nzwei\n`, null],
    [`${typical.slice(0, 11).join('\n')}\u00a02\n`, null], // no blank to the C library
  ]) assert.deepEqual(orbitOf(lines), expected, JSON.stringify(lines));
});

test('an address gives the twelve numbers, or says what it refused', () => {
  const link = toAddress(['2.92', '-1.74', '1e+5', '0x1p-3', 'inf', 'nan', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5']);
  assert.equal(link,
    '#a=2.92&b=-1.74&c=1e%2B5&d=0x1p-3&e=inf&f=nan&xs=0.3&ys=0.4&xmin=0.5&xmax=1.5&ymin=-0.1&ymax=0.5');
  assert.deepEqual(fromAddress(link).values[2], '1e+5');
  const given = 'a=2.92&b=-1.74&c=0.24&d=0&e=0.44&f=0.87&xs=0.3&ys=0.4&xmin=0.5&xmax=1.5&ymin=-0.1&ymax=0.5';
  for (const [hash, expected] of [
    ['', null],
    ['#', null],
    [`#${given}`, { values: ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1',
      '0.5'] }],
    [`#ymax=0.5&${given.replace('&ymax=0.5', '')}&other=x`, fromAddress(`#${given}`)], // any order, others ignored
    [`#${given.replace('a=2.92', '%61=2.92').replace('xmax', 'x%6Dax')}`, fromAddress(`#${given}`)], // names decoded
    [`#${given.replace('a=2.92', '%E0%A4%A=2.92')}`, { malformed: true, text: '%E0%A4%A=2.92' }],
    [`#${given.replace('c=0.24', 'c=1e+5')}`, { values: fromAddress(`#${given}`).values.with(2, '1e+5') }],
    [`#${given.replace('b=-1.74', 'b=0x')}`, { refused: 'b', text: '0x' }],
    [`#${given.replace('ymax=0.5', 'ymax=0.5=1')}`, { refused: 'ymax', text: '0.5=1' }],
    [`#${given.replace('e=0.44', 'e=1%202')}`, { refused: 'e', text: '1 2' }],
    [`#${given.replace('&xs=0.3', '')}`, { refused: 'xs', text: undefined }],
    [`#${given.replace('f=0.87', 'f=%3Cb%3E')}`, { refused: 'f', text: '<b>' }],
    [`#${given.replace('a=2.92', 'a=%E0%A4%A')}`, { malformed: true, text: 'a=%E0%A4%A' }],
    [`#${given}&x=${'1'.repeat(2000)}`, { malformed: true, text: `${given.slice(0, 20)}…` }],
  ]) assert.deepEqual(fromAddress(hash), expected, hash);
});

test('a picture is named after its values, under 200 bytes and without blanks whatever they are', () => {
  const chaotic = ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'];
  const ordinary =
    'populationsdynamik_a2.92_b-1.74_c0.24_d0_e0.44_f0.87_xs0.3_ys0.4_xmin0.5_xmax1.5_ymin-0.1_ymax0.5.png';
  const long = (value) => Array(12).fill(value);
  // Each value's name before the given text, as a picture's name holds them.
  const each = (text) => names.map((name) => `_${name}${text}`).join('');
  for (const [what, values, expected] of [
    ['none', null, 'populationsdynamik.png'],
    ['ordinary values, as typed', chaotic, ordinary],
    ['the same with 17 significant digits', chaotic.map((v) => Number(v).toPrecision(17)), ordinary],
    // Eleven short ones keep their text; the long one takes what they leave, to the byte.
    ['one long value among short ones', [...Array(11).fill('+.5'), `0.${'1234567890'.repeat(200)}`],
      `populationsdynamik_a+.5_b+.5_c+.5_d+.5_e+.5_f+.5_xs+.5_ys+.5_xmin+.5_xmax+.5_ymin+.5_ymax0.${
        '1234567890'.repeat(10)}1235.png`],
    ['values told apart beyond their sixth digit',
      Array.from({ length: 12 }, (_, i) => (0.1234567 + i * 1e-7).toPrecision(17)),
      'populationsdynamik_a0.1234567_b0.1234568_c0.1234569_d0.123457_e0.1234571_f0.1234572_xs0.1234573'
      + '_ys0.1234574_xmin0.1234575_xmax0.1234576_ymin0.1234577_ymax0.1234578.png'],
    ['long integers', long('1'.repeat(2000)), `populationsdynamik${each('1.1111e1999')}.png`],
    ['long hexadecimal integers', long(`0x${'f'.repeat(1990)}`), `populationsdynamik${each('0x1p7960')}.png`],
    ['payloads of not-a-number', long(`nan(${'a'.repeat(1990)})`), `populationsdynamik${each('nan')}.png`],
    ['leading zeros', long(`-.${'0'.repeat(1900)}1`), `populationsdynamik${each('-1e-1901')}.png`],
    ['exponents too long to show', long(`1e-${'9'.repeat(1990)}`), `populationsdynamik${each('1e-99999999')}.png`],
  ]) {
    const name = fileName(values);
    assert.equal(name, expected, what);
    assert.ok(Buffer.byteLength(name) < 200, `${what}: ${Buffer.byteLength(name)} bytes`);
    assert.match(name, /^[!-~]+$/, what);
  }
});


test('a long number is rounded to fit, its digits and exponent exact, in the base it was given in', () => {
  for (const [text, expected] of [
    ['2.9212345678901234', '2.921234568'],
    ['1.2345678905', '1.234567891'], // half rounds up
    ['1.2345678904999', '1.23456789'],
    ['-9.99999999999', '-10'], // the carry moves the point
    ['9.9999999999999999e99', '1e100'],
    ['+0000000000002.50', '2.5'],
    ['0.000000000000001234567', '1.23457e-15'],
    ['123456789012345678901', '1.234568e20'],
    ['0x1.921fb54442d18p+1', '0x1.921fbp1'],
    ['0x1.921fb84442d18p+1', '0x1.921fcp1'], // half of sixteen rounds up
    ['0x.00000000000001p-3', '0x1p-59'],
    ['0x00000000000.18p+1', '0x0.18p1'],
    ['-0.000000000000000', '-0'],
    ['-infinity', '-infinity'],
    ['nan(0123456789)', 'nan'],
  ]) assert.equal(shortened(text, 11), expected, text);
  assert.equal(shortened('0.30000000000000004', 19), '0.30000000000000004'); // fits: as typed
});
