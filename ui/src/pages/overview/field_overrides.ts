// What an action on the page shows at once, before the next poll confirms it:
// record fields laid over a drone for 20 seconds. Also the page's own fleet
// list, which is the fleet model's less hidden drones, with overrides applied.

import type { DroneRecord } from '../../fleet/drone_record';

export const OVERRIDE_TTL_MS = 20_000;
export const OVERRIDE_CHECK_MS = 2_500;

/** Any record fields but the key. */
export type FieldPatch = Partial<Omit<DroneRecord, 'uuid'>>;

export interface OverrideEntry {
  fields: FieldPatch;
  /** When they were set, in milliseconds. */
  setAt: number;
}

export type FieldOverrides = ReadonlyMap<string, OverrideEntry>;

export const NO_OVERRIDES: FieldOverrides = new Map();

/** Lays `fields` over a drone from `now`; fields set earlier for it stay and restart their time. */
export function setOverride(overrides: FieldOverrides, uuid: string, fields: FieldPatch, now: number): FieldOverrides {
  const next = new Map(overrides);
  next.set(uuid, { fields: { ...overrides.get(uuid)?.fields, ...fields }, setAt: now });
  return next;
}

/** The overrides less those 20 s old or older; the same map when none expired. */
export function dropExpired(overrides: FieldOverrides, now: number): FieldOverrides {
  let next: Map<string, OverrideEntry> | null = null;
  for (const [uuid, entry] of overrides) {
    if (now - entry.setAt < OVERRIDE_TTL_MS) continue;
    next ??= new Map(overrides);
    next.delete(uuid);
  }
  return next ?? overrides;
}

/** The page's fleet list: hidden drones left out, overrides laid over; untouched records stay the same objects. */
export function pageFleet(
  records: readonly DroneRecord[],
  hidden: ReadonlySet<string>,
  overrides: FieldOverrides,
): DroneRecord[] {
  const list: DroneRecord[] = [];
  for (const record of records) {
    if (hidden.has(record.uuid)) continue;
    const entry = overrides.get(record.uuid);
    list.push(entry === undefined ? record : { ...record, ...entry.fields, uuid: record.uuid });
  }
  return list;
}
