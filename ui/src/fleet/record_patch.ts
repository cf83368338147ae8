// Changes to a drone record, laid over it as a new record. An undefined
// member removes an optional field (telemetry that no longer reports it).

import type { DroneRecord } from './drone_record';

export type RecordPatch = { [K in keyof DroneRecord]?: DroneRecord[K] | undefined };

/** The record with the patch laid over it; the same record when the patch changes nothing. */
export function applyPatch(record: DroneRecord, patch: RecordPatch): DroneRecord {
  let next: Record<string, unknown> | null = null;
  for (const [key, value] of Object.entries(patch)) {
    const current = (record as unknown as Record<string, unknown>)[key];
    if (value === undefined ? !(key in record) : sameValue(current, value)) continue;
    next ??= { ...record };
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return next === null ? record : (next as unknown as DroneRecord);
}

/**
 * Equal for the record's purposes: the same primitive, or arrays and plain
 * objects whose members are equal in turn. Records built afresh each cycle
 * then keep their identity when nothing changed, and pages redraw less.
 */
export function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a) && Array.isArray(b)) {
    return a.length === b.length && a.every((item, i) => sameValue(item, b[i]));
  }
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => key in right && sameValue(left[key], right[key]));
}

/** `next` when it differs from `previous` in any field, else `previous` itself. */
export function keepIfSame(previous: DroneRecord, next: DroneRecord): DroneRecord {
  return previous === next || sameValue(previous, next) ? previous : next;
}
