import { describe, expect, it } from 'vitest';
// The core's own sources, read as text: the header's name list and the
// dispatch table that answers the names.
import header from '../../../core/include/vuvi/command_table.hpp?raw';
import table from '../../../core/src/command_table.cpp?raw';
import { COMMAND_NAMES } from './bridge';

function quotedNames(text: string): string[] {
  return [...text.matchAll(/"([a-z_]+)"/g)].map((match) => match[1] as string);
}

/** The names inside `kCommandNames = { ... };` of the header. */
function headerNames(): string[] {
  const list = /kCommandNames\s*=\s*\{([^}]*)\}/.exec(header);
  if (list === null) throw new Error('kCommandNames not found in command_table.hpp');
  return quotedNames(list[1] as string);
}

/** The names of the `{"name", handler}` entries of the dispatch table. */
function tableNames(): string[] {
  return [...table.matchAll(/\{\s*"([a-z_]+)"\s*,\s*[a-z_]+_command\s*\}/g)].map((match) => match[1] as string);
}

// A name the page knows but the core does not would fail only at run time.
describe("the bridge's command names", () => {
  it.each([
    ['the header list', headerNames],
    ['the dispatch table', tableNames],
  ])("are exactly the core's, as in %s", (_source, names) => {
    const core = names();
    expect(core).toHaveLength(21);
    expect([...COMMAND_NAMES].sort()).toEqual([...core].sort());
  });
});
