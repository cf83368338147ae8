import { en, type CatalogueKey } from './catalogue_en';
import { uk } from './catalogue_uk';

export type { CatalogueKey } from './catalogue_en';

export type Lang = 'EN' | 'UA';

/** The order the language switch offers them in. */
export const LANGUAGES: readonly Lang[] = ['UA', 'EN'];

export type TextValues = Readonly<Record<string, string | number>>;

export type TFunction = (key: CatalogueKey, values?: TextValues) => string;

const TABLES: Readonly<Record<Lang, Readonly<Record<string, string>>>> = { EN: en, UA: uk };

// Own properties only: a key such as "constructor" or "toString" must not
// reach the object prototype.
function lookup(table: Readonly<Record<string, string>>, key: string): string | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}

export function isCatalogueKey(text: string): text is CatalogueKey {
  return Object.hasOwn(en, text);
}

/**
 * A number as plain decimal text. String() switches to exponent form below
 * 1e-6 and from 1e21 on; those are written out digit by digit instead.
 */
export function plainNumber(value: number): string {
  const text = String(value);
  const match = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (match === null) return text;
  const [, sign = '', lead = '', rest = '', exponentText = '0'] = match;
  const digits = lead + rest;
  const point = 1 + Number(exponentText);
  if (point <= 0) return `${sign}0.${'0'.repeat(-point)}${digits}`;
  if (point >= digits.length) return sign + digits + '0'.repeat(point - digits.length);
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}

/**
 * Fills placeholders: each value, in the order given, takes the first
 * "{name}" of the text. Only the text's own characters are searched, so a
 * value is inserted literally even when it holds braces of its own.
 */
export function fillPlaceholders(text: string, values: TextValues): string {
  // Alternating pieces: even indexes are the text's own, odd ones inserted values.
  const pieces = [text];
  for (const [name, value] of Object.entries(values)) {
    const mark = `{${name}}`;
    for (let i = 0; i < pieces.length; i += 2) {
      const piece = pieces[i] ?? '';
      const at = piece.indexOf(mark);
      if (at < 0) continue;
      const inserted = typeof value === 'number' ? plainNumber(value) : value;
      pieces.splice(i, 1, piece.slice(0, at), inserted, piece.slice(at + mark.length));
      break;
    }
  }
  return pieces.join('');
}

/** The text of a key in a language, else in English, else empty. */
export function translate(lang: Lang, key: string, values?: TextValues): string {
  const text = lookup(TABLES[lang], key) ?? lookup(TABLES.EN, key) ?? '';
  return values === undefined ? text : fillPlaceholders(text, values);
}

/** How long ago a drone was last seen, from whole minutes. */
export function relativeTime(t: TFunction, minutes: number): string {
  if (minutes < 60) return t('minutesAgo', { n: minutes });
  return t('hoursAgo', { n: Math.round(minutes / 60) });
}
