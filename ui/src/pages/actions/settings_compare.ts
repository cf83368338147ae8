// Why does this drone behave differently? The settings of several drones
// side by side, from their last settings read: one row per key whose values
// differ, the source drone's column first. Held settings never show. A value
// goes only to the drones the operator ticks, among those the action dialog
// would write to; never to the drone it comes from, nor to the source drone.

import type { DroneRecord } from '../../fleet/drone_record';
import type { CatalogueKey } from '../../i18n/catalogue_en';
import type { Eligibility } from './eligibility';
import { isHeldKey, valueOf, withoutHeld, type SettingValues } from './setting_values';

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

/** One compared drone's value, about to be given to others. */
export interface GivenValue {
  key: string;
  value: string;
  /** The drone whose value it is. */
  from: string;
}

export interface Receiver {
  record: DroneRecord;
  /** Why it cannot be ticked; null when it can. */
  blocked: CatalogueKey | null;
}

/**
 * The drones a value can be offered to, in column order: the compared drones
 * other than the one it comes from and the source drone. One the action
 * dialog would not write settings to shows that reason; one that holds the
 * value already needs nothing.
 */
export function receiversFor(
  drones: readonly DroneRecord[],
  given: GivenValue,
  sourceId: string | null,
  eligibility: (record: DroneRecord) => Eligibility,
): Receiver[] {
  if (isHeldKey(given.key)) return [];
  return drones
    .filter((record) => record.id !== given.from && record.id !== sourceId)
    .map((record) => {
      const state = eligibility(record);
      if (!state.eligible) return { record, blocked: state.reason };
      if (valueOf(withoutHeld(record.configValues), given.key) === given.value) return { record, blocked: 'compareHasValue' };
      return { record, blocked: null };
    });
}

/** The ticked drones that can take the value, in column order. */
export function writableTicked(receivers: readonly Receiver[], ticked: ReadonlySet<string>): DroneRecord[] {
  return receivers.filter((receiver) => receiver.blocked === null && ticked.has(receiver.record.id)).map((receiver) => receiver.record);
}
