import { describe, expect, it } from 'vitest';
import { uk } from './catalogue_uk';
import {
  fillPlaceholders,
  plainNumber,
  relativeTime,
  translate,
  type Lang,
  type TextValues,
  type TFunction,
} from './translate';

describe('translate', () => {
  it.each<[string, Lang, string, TextValues | undefined, string]>([
    ['English text', 'EN', 'signIn', undefined, 'Sign In'],
    ['Ukrainian text', 'UA', 'stageDone', undefined, 'Готово'],
    ['unknown key', 'UA', 'noSuchKeyAnywhere', undefined, ''],
    ['unknown key with values', 'EN', 'noSuchKeyAnywhere', { n: 1 }, ''],
    ['no prototype member', 'EN', 'constructor', undefined, ''],
    ['English order', 'EN', 'configWritten', { n: 3, list: 'A-1, B-2' }, '3 settings written to A-1, B-2'],
    ['Ukrainian order', 'UA', 'configWritten', { n: 3, list: 'A-1, B-2' }, 'Записано налаштувань: 3 → A-1, B-2'],
    ['mended label', 'EN', 'sendResetLink', undefined, 'Send Reset Link'],
  ])('%s', (_, lang, key, values, expected) => {
    expect(translate(lang, key, values)).toBe(expected);
  });

  it('falls back to English for a key the chosen language lacks', () => {
    const kept = uk.nSelected;
    delete (uk as Partial<typeof uk>).nSelected;
    try {
      expect(translate('UA', 'nSelected', { n: 2 })).toBe('2 selected');
      expect(translate('UA', 'stageDone')).toBe('Готово');
    } finally {
      uk.nSelected = kept;
    }
  });
});

describe('fillPlaceholders', () => {
  it.each<[string, string, TextValues, string]>([
    ['replaces a placeholder', 'Open {name}', { name: 'Helmor' }, 'Open Helmor'],
    ['replaces only the first occurrence', '{n} and {n}', { n: 1 }, '1 and {n}'],
    ['keeps a placeholder without value', '{n} of {b}', { n: 2 }, '2 of {b}'],
    ['ignores a value without placeholder', 'Done', { n: 2, name: 'x' }, 'Done'],
    ['inserts replacement patterns literally', 'Hi {name}', { name: "$& $1 $$ $' $`" }, "Hi $& $1 $$ $' $`"],
    ['keeps braces of a value', '{name} updated to {build}', { name: '{build}', build: 'B7' }, '{build} updated to B7'],
    ['does not join a value with the text into a placeholder', '{{a}}', { a: 'b', b: 'X' }, '{b}'],
    ['writes numbers plainly', '{a}|{b}|{n}', { a: 0.5, b: -2, n: 1e21 }, '0.5|-2|1000000000000000000000'],
  ])('%s', (_, text, values, expected) => {
    expect(fillPlaceholders(text, values)).toBe(expected);
  });
});

describe('plainNumber', () => {
  it.each<[number, string]>([
    [0, '0'],
    [-0, '0'],
    [42, '42'],
    [3.25, '3.25'],
    [0.1, '0.1'],
    [1e-7, '0.0000001'],
    [-1.5e-7, '-0.00000015'],
    [1e21, '1000000000000000000000'],
    [1.25e22, '12500000000000000000000'],
    [-2.5e21, '-2500000000000000000000'],
  ])('%d is %s', (value, expected) => {
    expect(plainNumber(value)).toBe(expected);
  });
});

describe('relativeTime', () => {
  const t: TFunction = (key, values) => translate('EN', key, values);
  const tUa: TFunction = (key, values) => translate('UA', key, values);

  it.each<[number, string]>([
    [0, '0 min ago'],
    [59, '59 min ago'],
    [60, '1 h ago'],
    [89, '1 h ago'],
    [90, '2 h ago'],
    [1440, '24 h ago'],
  ])('%d minutes read %s', (minutes, expected) => {
    expect(relativeTime(t, minutes)).toBe(expected);
  });

  it('follows the language', () => {
    expect(relativeTime(tUa, 5)).toBe('5 хв тому');
    expect(relativeTime(tUa, 90)).toBe('2 год тому');
  });
});
