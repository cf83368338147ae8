// Why does this drone behave differently? The settings of several drones
// side by side, from their last settings read: one row per key whose values
// differ, the source drone's column first. Held settings never show.

import type { DroneRecord } from '../../fleet/drone_record';
import { isHeldKey, valueOf, type SettingValues } from './setting_values';

export interface ComparedDrone {
  id: string;
  uuid: string;
  values: SettingValues;
}

export interface DifferingKey {
  key: string;
  /** Per compared drone, in column order; undefined where it has no value. */
  values: readonly (string | undefined)[];
}

/**
 * The drones to compare: those of `ids` whose settings have been read, in
 * fleet order, the source first when it is one of them.
 */
export function comparedDrones(
  fleet: readonly DroneRecord[],
  ids: readonly string[],
  sourceId: string | null,
): DroneRecord[] {
  const wanted = new Set(ids);
  const listed = fleet.filter((record) => wanted.has(record.id) && record.configValues !== undefined);
  const source = listed.find((record) => record.id === sourceId);
  return source === undefined ? listed : [source, ...listed.filter((record) => record !== source)];
}

/** Every shareable key on which the drones do not all agree, in key order. */
export function differingKeys(drones: readonly ComparedDrone[]): DifferingKey[] {
  const keys = new Set<string>();
  for (const drone of drones) for (const key of Object.keys(drone.values)) if (!isHeldKey(key)) keys.add(key);
  const rows: DifferingKey[] = [];
  for (const key of [...keys].sort()) {
    const values = drones.map((drone) => valueOf(drone.values, key));
    if (values.some((value) => value !== values[0])) rows.push({ key, values });
  }
  return rows;
}

/** The drones that would change when `value` of `key` goes to every compared drone. */
export function receiversOf(drones: readonly ComparedDrone[], key: string, value: string): ComparedDrone[] {
  if (isHeldKey(key)) return [];
  return drones.filter((drone) => valueOf(drone.values, key) !== value);
}
