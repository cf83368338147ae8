import { describe, expect, it } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { DroneRecord } from '../../fleet/drone_record';
import { eligibility } from './eligibility';
import { comparedDrones, differingKeys, receiversFor, writableTicked } from './settings_compare';

const a = { id: 'A', uuid: 'a', values: { 'camera.profile': 'wide', 'zoom.middle': '2', 'manage.serial': 'S1', same: '1' } };
const b = { id: 'B', uuid: 'b', values: { 'camera.profile': 'thermal', 'zoom.middle': '2', 'manage.serial': 'S2', same: '1', extra: 'x' } };
const c = { id: 'C', uuid: 'c', values: { 'camera.profile': 'wide', 'zoom.middle': '3', same: '1' } };

describe('settings comparison', () => {
  it('lists one row per differing key, a missing value counting as different, held keys never', () => {
    expect(differingKeys([a, b, c])).toEqual([
      { key: 'camera.profile', values: ['wide', 'thermal', 'wide'] },
      { key: 'extra', values: [undefined, 'x', undefined] },
      { key: 'zoom.middle', values: ['2', '2', '3'] },
    ]);
    expect(differingKeys([a, { ...a, id: 'A2' }])).toEqual([]);
  });

  it('offers a value to the other drones but the source, each the action dialog would not write to with its reason', () => {
    const drone = (id: string, changes: Partial<DroneRecord> = {}) =>
      droneFixture({ id, uuid: id.repeat(32), sdLocked: false, configValues: { 'camera.profile': 'wide', 'manage.serial': id }, ...changes });
    const drones = [
      drone('S'),
      drone('F', { configValues: { 'camera.profile': 'thermal' } }),
      drone('O', { status: 'offline' }),
      drone('L', { sdLocked: true }),
      drone('P', { password: true, uiUnlocked: false }),
      drone('R', { connections: [{ kind: 'wifi', address: '10.0.0.9', latencyMs: 1, reachable: false }] }),
      drone('H', { configValues: { 'camera.profile': 'thermal' } }),
      drone('T'),
      drone('U', { configValues: {} }),
    ];
    const given = { key: 'camera.profile', value: 'thermal', from: 'F' };
    const receivers = receiversFor(drones, given, 'S', (record) => eligibility(record, 'config', record.access));
    expect(receivers.map((receiver) => [receiver.record.id, receiver.blocked])).toEqual([
      ['O', 'statusOffline'],
      ['L', 'statusSdBlockedShare'],
      ['P', 'statusPasswordBlocked'],
      ['R', 'statusOffline'],
      ['H', 'compareHasValue'],
      ['T', null],
      ['U', null],
    ]);
    // Only what is ticked, and of that only what can take it.
    expect(writableTicked(receivers, new Set()).map((record) => record.id)).toEqual([]);
    expect(writableTicked(receivers, new Set(['U', 'L', 'S', 'T'])).map((record) => record.id)).toEqual(['T', 'U']);
    // Without a source drone, every drone but the value's own is offered; a held key to nobody.
    expect(receiversFor(drones, given, null, () => ({ eligible: true })).map((receiver) => receiver.record.id)).toContain('S');
    expect(receiversFor(drones, { key: 'manage.serial', value: 'S', from: 'S' }, null, () => ({ eligible: true }))).toEqual([]);
  });

  it('compares the chosen drones whose settings were read, the source first when it is one of them', () => {
    const fleet = [
      droneFixture({ id: 'X', configValues: {} }),
      droneFixture({ id: 'Y', configValues: { a: '1' } }),
      droneFixture({ id: 'Z' }),
      droneFixture({ id: 'W', configValues: { a: '2' } }),
    ];
    expect(comparedDrones(fleet, ['X', 'Y', 'Z', 'W'], 'W').map((record) => record.id)).toEqual(['W', 'X', 'Y']);
    expect(comparedDrones(fleet, ['X', 'Y'], 'W').map((record) => record.id)).toEqual(['X', 'Y']);
  });
});
