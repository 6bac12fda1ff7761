// Why a run that ended quietly drew nothing, in the page's own words, decided from what
// the page knows of it: the lines the program read, what the program wrote, and whether
// its graphics screen came up. The program itself says nothing of it.
import { END } from './line.js';
import { isNumber, names, wordsOf } from './orbit.js';

// Text given to the page, in quotation marks, cut where it is long.
export const quoted = (text) => `„${text.length > 40 ? `${text.slice(0, 40)}…` : text}“`;

// The dialogue's prompts in the order written: every prompt ends in ": ", which nothing
// else the program writes before them does.
const promptsIn = (transcript) => [...transcript.matchAll(/([^\n:]+): /g)].map((match) => match[1]);

// lines: [line, what followed it] as the program read them (line.js); transcript: what it
// wrote; opened: its graphics screen came up. A sentence, or null where nothing is amiss.
export function whyNothing(lines, transcript, opened) {
  const end = lines.findIndex(([, rest]) => rest === END);
  const read = (end < 0 ? lines : lines.slice(0, end)).map((line) => line.join('')).join('');
  const words = wordsOf(read).slice(0, names.length);
  // A scanf that fails leaves the text in the buffer, where every later one fails too.
  const refused = words.findIndex((word) => !isNumber(word));
  if (refused >= 0) {
    const word = words[refused];
    const prompt = promptsIn(transcript)[refused] ?? names[refused];
    return `Nichts gezeichnet: ${quoted(word)} bei ${quoted(prompt)} liest das Programm nicht ganz als Zahl`
      + `${word.includes(',') ? ' (Dezimalpunkt statt Komma)' : ''} und danach keine Eingabe mehr.`;
  }
  if (words.length < names.length) {
    return end < 0 ? null : 'Nichts gezeichnet: Die Eingabe endete (Strg+D) vor der zwölften Zahl.';
  }
  const value = (name) => quoted(words[names.indexOf(name)]);
  const window = `x von ${value('xmin')} bis ${value('xmax')}, y von ${value('ymin')} bis ${value('ymax')}`;
  // With twelve numbers read, only an empty window keeps the graphics screen down.
  if (!opened) {
    return `Nichts gezeichnet: Das Fenster ist leer, jede Untergrenze muss unter ihrer Obergrenze liegen (${window}).`;
  }
  return `Nichts gezeichnet: Die Bahn kam nicht ins Fenster, solange gezeichnet wurde (${window}).`;
}
