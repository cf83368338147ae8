import { describe, expect, it } from 'vitest';
// The core's dispatch table, read as text: the core derives its list of
// command names from it.
import table from '../../../core/src/command_table.cpp?raw';
import { COMMAND_NAMES } from './bridge';

/** The names of the `{"name", handler}` entries of the dispatch table. */
function tableNames(): string[] {
  return [...table.matchAll(/\{\s*"([a-z_]+)"\s*,\s*[a-z_]+_command\s*\}/g)].map((match) => match[1] as string);
}

// A name the page knows but the core does not would fail only at run time.
describe("the bridge's command names", () => {
  it("are exactly the core's dispatch table", () => {
    const core = tableNames();
    expect(core).toHaveLength(21);
    expect([...COMMAND_NAMES].sort()).toEqual([...core].sort());
  });
});
