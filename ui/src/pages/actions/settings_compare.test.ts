import { describe, expect, it } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import { comparedDrones, differingKeys, receiversOf } from './settings_compare';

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

  it('applies a value only to the drones it would change, and never a held key', () => {
    expect(receiversOf([a, b, c], 'camera.profile', 'wide').map((drone) => drone.id)).toEqual(['B']);
    expect(receiversOf([a, b], 'manage.serial', 'S1')).toEqual([]);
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
