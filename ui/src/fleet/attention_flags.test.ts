import { describe, expect, it } from 'vitest';
import { attentionFlags } from './attention_flags';
import { placeholderRecord } from './discovered_record';
import type { DroneRecord } from './drone_record';

// A polled, healthy, online drone: no flags.
const healthy: DroneRecord = {
  ...placeholderRecord('x', 'abcdef0123456789abcdef0123456789'),
  unpolled: false,
  status: 'online',
  mavlink: true,
  battery: 80,
  tempC: 40,
  linkQuality: 88,
  password: true,
  sdLocked: true,
  camera: true,
};

const keys = (record: DroneRecord) => attentionFlags(record).map((flag) => `${flag.key}:${flag.tone}`);

describe('attention flags', () => {
  it('none on a healthy drone, nor on one not polled yet', () => {
    expect(keys(healthy)).toEqual([]);
    expect(keys({ ...healthy, unpolled: true, mavlink: false, battery: 3, camera: false })).toEqual([]);
  });

  it('every flag at once, in order with its tone', () => {
    const record: DroneRecord = {
      ...healthy,
      mavlink: false,
      battery: 19,
      tempC: 60,
      pubAddr: 'relay.example',
      linkQuality: 39,
      modules: ['drovik'],
      password: false,
      sdLocked: false,
      camera: false,
    };
    expect(keys(record)).toEqual([
      'noMavlink:bad',
      'flagLowBattery:bad',
      'flagHot:bad',
      'publicAddress:warning',
      'flagWeakLink:warning',
      'flagNoMaps:warning',
      'flagNoPassword:warning',
      'flagSdOpen:plain',
      'flagNoCamera:plain',
    ]);
  });

  it.each([
    ['an offline drone has no link flags', { status: 'offline', mavlink: false, linkQuality: 0 }, []],
    ['battery 20 is not low', { battery: 20 }, []],
    ['temperature 59.9 is not hot', { tempC: 59.9 }, []],
    ['Drovik with maps', { modules: ['drovik'], maps: 'River East' }, []],
  ] as [string, Partial<DroneRecord>, string[]][])('%s', (_case, fields, expected) => {
    expect(keys({ ...healthy, ...fields })).toEqual(expected);
  });
});
