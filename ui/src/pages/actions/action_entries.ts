// The queue entries each dialog hands its host on confirmation.

import type { TFunction } from '../../i18n/translate';
import type { InstallPayload, QueueEntry } from './action_request';
import type { CatalogueBuild } from './build_catalogue';
import { withoutHeld, withValue, type SettingValues } from './setting_values';

export interface NamedDrone {
  id: string;
  name: string;
}

function queued(t: TFunction, action: string, n: number): string {
  return t('queued', { action, n });
}

/** A configuration an install carries along: saved, or known only from a drone. */
export interface ChosenConfig {
  name: string;
  /** The drone it was read from, when it came from one. */
  fromDrone: string | null;
}

export interface InstallChoice {
  build: CatalogueBuild;
  drones: readonly NamedDrone[];
  config: ChosenConfig | null;
  settings: SettingValues | null;
  configFrom: string | null;
  configName: string | null;
}

/** The install entry, and the configuration entry when a configuration goes along. */
export function installEntries(t: TFunction, choice: InstallChoice): QueueEntry[] {
  const { build, drones, config } = choice;
  const ids = drones.map((drone) => drone.id);
  const install: InstallPayload = {
    drones: ids,
    build: build.raw,
    key: build.key,
    configSettings: choice.settings,
    configFrom: choice.configFrom,
    configName: choice.configName,
  };
  const entries: QueueEntry[] = [
    {
      title: `${build.display} → ${drones.map((drone) => drone.name).join(', ')}`,
      detail: queued(t, t('installBuild'), drones.length),
      tags: [...ids, build.display],
      install,
    },
  ];
  if (config !== null && drones.length > 0) {
    const from = config.fromDrone === null ? '' : ` (${config.fromDrone})`;
    entries.push({
      title: `${config.name}${from} → ${ids.join(', ')}`,
      detail: queued(t, t('shareConfig'), drones.length),
      tags: [config.name, ...ids],
      kind: 'config',
    });
  }
  return entries;
}

export interface ModuleUpdate {
  build: CatalogueBuild;
  drones: readonly NamedDrone[];
}

/** One entry per module switched on; each installs its build on the drones it was given. */
export function updateEntries(t: TFunction, updates: readonly ModuleUpdate[]): QueueEntry[] {
  return updates.map(({ build, drones }) => {
    const ids = drones.map((drone) => drone.id);
    return {
      title: `${build.display} → ${drones.map((drone) => drone.name).join(', ')}`,
      detail: queued(t, t('installBuild'), drones.length),
      tags: [...ids, build.display],
      install: { drones: ids, build: build.raw, key: build.key, configSettings: null, configFrom: null, configName: null },
    };
  });
}

export type ShareSource =
  | { kind: 'saved'; name: string; values: SettingValues }
  | { kind: 'file'; name: string; values: SettingValues }
  | { kind: 'drone'; id: string; configName: string };

export function shareEntry(t: TFunction, source: ShareSource, receivers: readonly string[]): QueueEntry {
  const detail = queued(t, t('shareConfig'), receivers.length);
  const to = receivers.join(', ');
  switch (source.kind) {
    case 'saved':
      return {
        title: `${source.name} → ${to}`,
        detail,
        tags: [source.name, ...receivers],
        configApply: { settings: withoutHeld(source.values), to: receivers },
      };
    case 'file':
      return {
        title: `${source.name} → ${to}`,
        detail,
        tags: [t('fromFile'), ...receivers],
        configApply: { settings: withoutHeld(source.values), to: receivers },
      };
    case 'drone':
      return {
        title: `${source.configName} (${source.id}) → ${to}`,
        detail,
        tags: [source.id, ...receivers],
        configCopy: { from: source.id, to: receivers },
      };
  }
}

/** One compared drone's value given to the drones ticked for it, recorded like a share from that drone. */
export function giveEntry(t: TFunction, given: { key: string; value: string; from: string }, receivers: readonly string[]): QueueEntry {
  return {
    title: `${given.key} = ${given.value} (${given.from}) → ${receivers.join(', ')}`,
    detail: queued(t, t('shareConfig'), receivers.length),
    tags: [given.from, ...receivers],
    configApply: { settings: withoutHeld(withValue({}, given.key, given.value)), to: receivers },
  };
}

export function removeEntry(t: TFunction, ids: readonly string[]): QueueEntry {
  return {
    title: t('removedTitle', { list: ids.join(', ') }),
    detail: queued(t, t('removeDrones'), ids.length),
    tags: [...ids],
  };
}
