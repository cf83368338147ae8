import { describe, expect, it } from 'vitest';
import { en } from './catalogue_en';
import { uk } from './catalogue_uk';

// Every placeholder name the interface fills in; anything else is a typo.
const PLACEHOLDER_NAMES = new Set([
  'n', 'name', 'list', 'id', 'email', 'error', 'what', 'build', 'via', 'q',
  'a', 'b', 'at', 'source', 'time', 'host', 'action', 'detail', 'ms', 'pct',
]);

// Looked up as "searchKind_" + a search result's kind.
const UNDERSCORE_KEYS = new Set(['searchKind_drone', 'searchKind_build', 'searchKind_config']);

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{([^{}]*)\}/g)].map((match) => match[1] ?? '');
}

const TABLES = { en, uk } as const;

describe('catalogue', () => {
  it('holds the same keys in the same order in both languages', () => {
    expect(Object.keys(uk)).toEqual(Object.keys(en));
  });

  it('names keys in lower camel case, apart from the search-kind keys', () => {
    const odd = Object.keys(en).filter(
      (key) => !/^[a-z][a-zA-Z0-9]*$/.test(key) && !UNDERSCORE_KEYS.has(key),
    );
    expect(odd).toEqual([]);
    for (const key of UNDERSCORE_KEYS) expect(Object.hasOwn(en, key)).toBe(true);
  });

  it.each(Object.entries(TABLES))('has no empty text in %s', (_, table) => {
    const empty = Object.entries(table).filter(([, text]) => text.trim() === '');
    expect(empty).toEqual([]);
  });

  it.each(Object.entries(TABLES))('uses each known placeholder at most once in %s', (_, table) => {
    const faults = Object.entries(table).flatMap(([key, text]) => {
      const names = placeholders(text);
      const unknown = names.filter((name) => !PLACEHOLDER_NAMES.has(name));
      const repeated = names.filter((name, i) => names.indexOf(name) !== i);
      return unknown.length + repeated.length > 0 ? [{ key, unknown, repeated }] : [];
    });
    expect(faults).toEqual([]);
  });

  it('gives each key the same placeholders in English and Ukrainian', () => {
    const differing = Object.entries(en).flatMap(([key, text]) => {
      const english = placeholders(text).sort();
      const ukrainian = placeholders(uk[key as keyof typeof en]).sort();
      return english.join() === ukrainian.join() ? [] : [{ key, english, ukrainian }];
    });
    expect(differing).toEqual([]);
  });
});
