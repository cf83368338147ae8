// A stand-in for Vuvi Core inside unit tests: each command is answered by
// the test's handler, through the same typed wrappers the interface uses.

import { CoreError, type CommandArgs, type CommandName } from '../../core/bridge';
import { createFleetCore } from '../fleet_core';

export type CoreHandler = (args: CommandArgs) => unknown;

export interface FakeCall {
  name: CommandName;
  args: CommandArgs;
}

export function fakeCore(handlers: Partial<Record<CommandName, CoreHandler>> = {}) {
  const calls: FakeCall[] = [];
  const opened: string[] = [];
  const state = { present: true };
  const call = async <T>(name: CommandName, args: CommandArgs = {}): Promise<T> => {
    calls.push({ name, args });
    const handler = handlers[name];
    if (handler === undefined) throw new CoreError(`no answer for ${name}`);
    const answer = await handler(args);
    // The bridge hands answers over as JSON text.
    return JSON.parse(JSON.stringify(answer ?? null)) as T;
  };
  const core = createFleetCore({ call, present: () => state.present, openTab: (url) => void opened.push(url) });
  return {
    core,
    calls,
    opened,
    handlers,
    state,
    /** How many times each command was called. */
    count: (name: CommandName) => calls.filter((entry) => entry.name === name).length,
  };
}
