// The page's names for an orbit: the numbers the dialogue reads whole, the lines of a run
// read back into its twelve numbers, and the address that gives them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fromAddress, isNumber, orbitOf, toAddress } from '../../platform/web/orbit.js';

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
