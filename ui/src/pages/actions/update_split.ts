// The update dialog installs one module's build per drone at a time: which
// module each eligible drone gets, and which module switches stay on.

import { BUILD_MODULES, type BuildModuleId, type ModuleId } from '../../fleet/drone_record';

export interface UpdateCandidate {
  id: string;
  runs: readonly ModuleId[];
  /** The modules a newer build is on offer for. */
  updates: readonly BuildModuleId[];
}

export type Switches = Readonly<Record<BuildModuleId, boolean>>;
export type Split = Readonly<Record<BuildModuleId, readonly string[]>>;

const NOBODY: Split = { helmor: [], drovik: [] };

/** The modules some eligible drone runs, in module order. */
export function shownModules(eligible: readonly UpdateCandidate[]): BuildModuleId[] {
  return BUILD_MODULES.filter((module) => eligible.some((drone) => drone.runs.includes(module)));
}

/** On for a module any target, eligible or not, has an update for. */
export function initialSwitches(targets: readonly UpdateCandidate[]): Switches {
  return {
    helmor: targets.some((drone) => drone.updates.includes('helmor')),
    drovik: targets.some((drone) => drone.updates.includes('drovik')),
  };
}

/** The switched-on modules, the primary first when it is on. */
function preferenceOrder(switches: Switches, primary: BuildModuleId): BuildModuleId[] {
  const on = BUILD_MODULES.filter((module) => switches[module]);
  return on.includes(primary) ? [primary, ...on.filter((module) => module !== primary)] : on;
}

/**
 * Each eligible drone goes to the first module (in preference order) it has
 * an update for, else the first it runs, else the first one.
 */
export function splitUpdate(eligible: readonly UpdateCandidate[], switches: Switches, primary: BuildModuleId): Split {
  const order = preferenceOrder(switches, primary);
  const first = order[0];
  if (first === undefined) return NOBODY;
  const split: Record<BuildModuleId, string[]> = { helmor: [], drovik: [] };
  for (const drone of eligible) {
    const module =
      order.find((m) => drone.updates.includes(m)) ?? order.find((m) => drone.runs.includes(m)) ?? first;
    split[module].push(drone.id);
  }
  return split;
}

/**
 * Switches no module on that would get no drone: when the primary gets
 * none, every other module goes off; then, while another switched-on module
 * gets none, the first such goes off.
 */
export function pruneSwitches(eligible: readonly UpdateCandidate[], switches: Switches, primary: BuildModuleId): Switches {
  let on: Record<BuildModuleId, boolean> = { ...switches };
  let split = splitUpdate(eligible, on, primary);
  if (on[primary] && split[primary].length === 0) {
    on = { helmor: primary === 'helmor', drovik: primary === 'drovik' };
    split = splitUpdate(eligible, on, primary);
  }
  for (let round = 0; round < BUILD_MODULES.length; round += 1) {
    const idle = BUILD_MODULES.find((module) => module !== primary && on[module] && split[module].length === 0);
    if (idle === undefined) break;
    on = { ...on, [idle]: false };
    split = splitUpdate(eligible, on, primary);
  }
  return on;
}
