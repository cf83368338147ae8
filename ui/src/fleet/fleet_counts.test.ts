import { describe, expect, it } from 'vitest';
import { placeholderRecord } from './discovered_record';
import type { DroneRecord } from './drone_record';
import { fleetCounts, updateTargets } from './fleet_counts';

const drone = (key: string, fields: Partial<DroneRecord>): DroneRecord => ({ ...placeholderRecord(key, key), ...fields });

const fleet = [
  drone('a1', { status: 'online', battery: 39, modules: ['drovik'] }),
  drone('b2', { status: 'online', battery: 40, modules: ['helmor'] }),
  drone('c3', { status: 'offline', battery: null, modules: ['drovik'] }),
  drone('d4', { status: 'offline', battery: 5, modules: [] }),
];
const inputs = { installed: {}, latest: { drovik: { name: 'Drovik 1.9', released: '2026-06-01' } } };

describe('fleet counts', () => {
  it('count online, offline, low batteries and pending updates', () => {
    expect(fleetCounts(fleet, inputs)).toEqual({ total: 4, online: 2, offline: 2, lowBattery: 2, pendingUpdates: 2 });
    expect(fleetCounts([], inputs)).toEqual({ total: 0, online: 0, offline: 0, lowBattery: 0, pendingUpdates: 0 });
  });

  it('update targets leave out the removed drones', () => {
    expect(updateTargets(fleet, inputs, new Set()).map((record) => record.uuid)).toEqual(['a1', 'c3']);
    expect(updateTargets(fleet, inputs, new Set(['c3'])).map((record) => record.uuid)).toEqual(['a1']);
    expect(updateTargets(fleet, inputs, new Set(['A1'])).map((record) => record.uuid)).toEqual(['c3']);
  });
});
