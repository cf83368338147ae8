// The figures of the summary cards, and the drones an "Update" acts on.

import type { DroneRecord } from './drone_record';
import { anyUpdateAvailable, type UpdateInputs } from './update_availability';

const LOW_BATTERY_COUNT = 40;

export interface FleetCounts {
  total: number;
  online: number;
  offline: number;
  lowBattery: number;
  pendingUpdates: number;
}

export function fleetCounts(records: readonly DroneRecord[], inputs: UpdateInputs): FleetCounts {
  const counts: FleetCounts = { total: records.length, online: 0, offline: 0, lowBattery: 0, pendingUpdates: 0 };
  for (const record of records) {
    if (record.status === 'online') counts.online += 1;
    else counts.offline += 1;
    if (record.battery !== null && record.battery < LOW_BATTERY_COUNT) counts.lowBattery += 1;
    if (anyUpdateAvailable(record, inputs)) counts.pendingUpdates += 1;
  }
  return counts;
}

/** Drones with an update on offer, less those the page removed (named by uuid or by id). */
export function updateTargets(records: readonly DroneRecord[], inputs: UpdateInputs, removed: ReadonlySet<string>): DroneRecord[] {
  return records.filter(
    (record) => !removed.has(record.uuid) && !removed.has(record.id) && anyUpdateAvailable(record, inputs),
  );
}
