// Where the settings editor takes its values from: nothing, a drone, a saved
// configuration or a file; their values and the names texts give them.

import type { DroneRecord } from '../../fleet/drone_record';
import { displayName, type Names } from '../../fleet/names_store';
import type { TFunction } from '../../i18n/translate';
import type { ConfigStore } from './config_store';
import { hasValue, withoutHeld, withValue, type SettingValues } from './setting_values';

export type EditorStart = { kind: 'empty' } | { kind: 'drone'; id: string } | { kind: 'config'; id: string };
export type LoadedSource = EditorStart | { kind: 'file'; name: string; values: SettingValues };

export const EMPTY_START: EditorStart = { kind: 'empty' };

/** The drop-down value of a start. */
export function startValue(start: EditorStart): string {
  switch (start.kind) {
    case 'empty':
      return '';
    case 'drone':
      return `drone:${start.id}`;
    case 'config':
      return `cfg:${start.id}`;
  }
}

export function startFromValue(value: string): EditorStart {
  if (value.startsWith('drone:')) return { kind: 'drone', id: value.slice('drone:'.length) };
  if (value.startsWith('cfg:')) return { kind: 'config', id: value.slice('cfg:'.length) };
  return EMPTY_START;
}

export function sameSource(a: LoadedSource | null, b: LoadedSource): boolean {
  if (a === null || a.kind !== b.kind) return false;
  if (a.kind === 'file' && b.kind === 'file') return a.name === b.name && a.values === b.values;
  if ((a.kind === 'drone' || a.kind === 'config') && (b.kind === 'drone' || b.kind === 'config')) return a.id === b.id;
  return true;
}

/** A drone's settings as a configuration: held ones left out, its camera added when the values lack one. */
export function droneValues(record: DroneRecord): SettingValues {
  const values = withoutHeld(record.configValues);
  if (!hasValue(values, 'camera.profile') && record.cameraId !== undefined && record.cameraId !== '') {
    return withValue(values, 'camera.profile', record.cameraId);
  }
  return values;
}

export function sourceValues(source: LoadedSource, fleet: readonly DroneRecord[], store: ConfigStore): SettingValues {
  switch (source.kind) {
    case 'empty':
      return {};
    case 'config':
      return store.valuesOf(source.id);
    case 'file':
      return source.values;
    case 'drone': {
      const record = fleet.find((candidate) => candidate.id === source.id);
      return record === undefined ? {} : droneValues(record);
    }
  }
}

export function sourceName(
  t: TFunction,
  source: LoadedSource,
  fleet: readonly DroneRecord[],
  names: Names,
  store: ConfigStore,
): string {
  switch (source.kind) {
    case 'empty':
      return t('fromDefaultsNote');
    case 'file':
      return source.name;
    case 'config':
      return store.recordOf(source.id)?.name ?? `cfg:${source.id}`;
    case 'drone': {
      const record = fleet.find((candidate) => candidate.id === source.id);
      return record === undefined ? `drone:${source.id}` : `${displayName(record, names)} · ${record.id}`;
    }
  }
}
