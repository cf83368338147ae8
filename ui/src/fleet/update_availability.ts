// Whether a newer build than the one a drone runs is on offer, per module,
// from what the workspace store knows of builds and installations.

import type { WorkspaceSnapshot } from '../cloud/workspace_store';
import { BUILD_MODULES, type BuildModuleId, type DroneRecord } from './drone_record';

export interface LatestBuild {
  name: string;
  /** Release date text as the service sends it. */
  released: string;
}

export interface UpdateInputs {
  /** Drone key in lower case to the name of the build last recorded as installed. */
  installed: Readonly<Record<string, string>>;
  /** Per module, the newest build that carries a release date. */
  latest: Readonly<Partial<Record<BuildModuleId, LatestBuild>>>;
}

export const NO_UPDATE_INPUTS: UpdateInputs = { installed: {}, latest: {} };

/** The module a build belongs to, by its name. */
export function buildModule(name: string): BuildModuleId {
  return /drovik/i.test(name) ? 'drovik' : 'helmor';
}

export function updateInputsFrom(snapshot: Pick<WorkspaceSnapshot, 'installed' | 'builds'>): UpdateInputs {
  const installed: Record<string, string> = {};
  for (const [key, record] of Object.entries(snapshot.installed)) installed[key.toLowerCase()] = record.build;
  const latest: Partial<Record<BuildModuleId, LatestBuild>> = {};
  for (const build of snapshot.builds) {
    if (build.released === null || build.released === '') continue;
    const module = buildModule(build.name);
    const known = latest[module];
    if (known === undefined || build.released > known.released) latest[module] = { name: build.name, released: build.released };
  }
  return { installed, latest };
}

export function updateAvailable(record: DroneRecord, module: BuildModuleId, inputs: UpdateInputs): boolean {
  const latest = inputs.latest[module];
  if (!record.modules.includes(module) || latest === undefined) return false;
  const installed = inputs.installed[record.uuid.toLowerCase()];
  if (installed !== undefined && buildModule(installed) === module) return installed !== latest.name;
  if (module === 'helmor' && record.buildDate !== undefined && latest.released !== '') {
    return record.buildDate < latest.released.slice(0, 10);
  }
  // Nothing says what the drone runs: assume it is behind.
  return true;
}

export function anyUpdateAvailable(record: DroneRecord, inputs: UpdateInputs): boolean {
  return BUILD_MODULES.some((module) => updateAvailable(record, module, inputs));
}
