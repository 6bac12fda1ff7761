// Orbits worth seeing, each a link that draws it: what the model can do, for a newcomer.
// docs/model.md shows and explains the same, in the same order; its pictures are named
// after `picture` (scripts/web.sh --screenshot).
import { toAddress } from './orbit.js';

// a b c d e f, start x y, xmin xmax ymin ymax, as typed at the prompts.
export const gallery = [
  { title: 'Räuber und Beute im Chaos', picture: 'chaos',
    values: ['2.92', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'] },
  { title: 'Räuber und Beute im Kreislauf', picture: 'ring',
    values: ['2.6', '-1.74', '0.24', '0', '0.44', '0.87', '0.9', '0.2', '0.5', '1.5', '-0.1', '0.5'] },
  { title: 'Spirale in ein Gleichgewicht', picture: 'spiral',
    values: ['2.43', '-1.74', '0.24', '0', '0.44', '0.87', '0.84', '0.22', '0.8', '1', '0.1', '0.25'] },
  { title: 'Ein Zyklus aus vier Jahren', picture: 'cycle',
    values: ['3.5', '3.43', '0.5', '0.5', '0.1', '0.1', '0.3', '0.4', '0', '1', '0', '1'] },
  { title: 'Konkurrenz: Eine Art verdrängt die andere', picture: 'exclusion',
    values: ['2.5', '2.5', '0.5', '0.5', '0.2', '0.52', '0.02', '0.6', '0', '1', '0', '1'] },
  { title: 'Zwei Konkurrenten im Chaos', picture: 'competitors',
    values: ['3.85', '3.7', '0.5', '0.5', '0.02', '0.03', '0.3', '0.4', '0', '1', '0', '1'] },
  { title: 'Eine Art allein', picture: 'alone',
    values: ['3.9', '2', '0.5', '0.5', '0.2', '0.2', '0.3', '0', '0', '1', '-0.5', '0.5'] },
  { title: 'Ausbruch: Überlauf!', picture: 'escape',
    values: ['3.1', '-1.74', '0.24', '0', '0.44', '0.87', '0.3', '0.4', '0.5', '1.5', '-0.1', '0.5'] },
];

export const addressOf = (example) => toAddress(example.values);
