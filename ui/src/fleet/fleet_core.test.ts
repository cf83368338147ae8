import { describe, expect, it } from 'vitest';
import { CoreError } from '../core/bridge';
import { DEMO_FLEET } from './demo_fleet';
import { placeholderRecord } from './discovered_record';
import type { Connection, DroneRecord } from './drone_record';
import { applyPatch } from './record_patch';
import { fakeCore } from './testing/fake_core';

const KEY = '0123456789abcdef0123456789abcdef';
const fail = (text: string) => () => {
  throw new CoreError(text);
};

describe('settings reads', () => {
  const answer = { values: { 'camera.profile': 'wide' }, schema: [['camera.profile', {}]], cameras: [], fingerprint: 'f00d' };

  it('a full read gives the fingerprint, values and schema; an empty camera list is left out', async () => {
    const { core } = fakeCore({ read_settings: () => answer });
    expect(await core.readSettings('10.0.0.7')).toEqual({
      config: 'f00d',
      configRead: 'ok',
      configValues: { 'camera.profile': 'wide' },
      configFields: [['camera.profile', {}]],
    });
  });

  it.each([
    ['the values-only read stands when it works', fail('bad schema'), () => ({ ...answer, cameras: ['a'] }), { configRead: 'ok', cameraOptions: ['a'] }],
    ['locked when the first read met the password page', fail('Needs Password'), fail('error sending request'), { configRead: 'locked' }],
    ['locked when the values-only read did', fail('error sending request'), fail('needs password'), { configRead: 'locked' }],
    ['unavailable otherwise', fail('error sending request'), fail('500 Internal Server Error'), { configRead: 'unavailable' }],
  ])('after a failed full read: %s', async (_case, full, values, expected) => {
    const { core } = fakeCore({ read_settings: full, read_setting_values: values });
    const patch = await core.readSettings('10.0.0.7');
    expect(patch).toMatchObject(expected);
    if (patch?.configRead === 'ok') expect(patch).not.toHaveProperty('configFields');
  });

  // What the record shows after a read that did not work, for both reads the
  // poll cycle makes (the full one first, the values-only one once a schema is known).
  const neverRead = placeholderRecord('10.0.0.7', KEY);
  const read: DroneRecord = {
    ...neverRead,
    config: 'f00d',
    configRead: 'ok',
    configValues: { 'camera.profile': 'wide' },
    configFields: [['camera.profile', {}]],
  };
  const settingsOf = (record: DroneRecord) =>
    Object.fromEntries((['config', 'configRead', 'configValues', 'configFields'] as const).filter((key) => key in record).map((key) => [key, record[key]]));
  const unreachable = fail('error sending request');
  const passwordPage = fail('needs password');
  it.each([
    ['never read, no answer: still no values', neverRead, unreachable, { configRead: 'unavailable' }],
    ['never read, behind its password: no values', neverRead, passwordPage, { configRead: 'locked' }],
    ['read before, no answer: the last values stay', read, unreachable, { ...settingsOf(read), configRead: 'unavailable' }],
    ['read before, now behind its password: its values go', read, passwordPage, { configRead: 'locked' }],
  ])('%s', async (_case, record, failure, expected) => {
    const { core } = fakeCore({ read_settings: failure, read_setting_values: failure });
    const patches = [await core.readSettings('10.0.0.7'), await core.readSettingValues('10.0.0.7')];
    expect(patches.map((patch) => settingsOf(applyPatch(record, patch ?? {})))).toEqual([expected, expected]);
  });
});

describe('operations', () => {
  it.each([
    [{ kind: 'done' }, { kind: 'done' }],
    [{ kind: 'needs_password' }, { kind: 'needsPassword' }],
    [{ kind: 'failed', detail: '403 Forbidden' }, { kind: 'failed', detail: '403 Forbidden' }],
    [{ kind: 'failed', Failed: 'error sending request', detail: 'x' }, { kind: 'failed', detail: 'error sending request' }],
    [{ kind: 'other' }, { kind: 'failed', detail: 'refused' }],
  ])('run_op answering %j is %j', async (result, outcome) => {
    const { core, calls } = fakeCore({ run_op: () => result });
    expect(await core.runOp('pubOpen', '10.0.0.7', null, 30)).toEqual(outcome);
    expect(calls[0]?.args).toEqual({ op: 'pubOpen', address: '10.0.0.7', arg: null, ttlMin: 30 });
  });

  it('a refused call is a failure with its text', async () => {
    const { core } = fakeCore({ run_op: fail('command `run_op`: unknown operation `fly`') });
    expect(await core.runOp('reboot', '10.0.0.7')).toEqual({ kind: 'failed', detail: 'command `run_op`: unknown operation `fly`' });
  });

  it('copies over each drone’s reachable route and skips targets without one', async () => {
    const { core, calls } = fakeCore({ copy_settings: () => ({ results: [], copied: 3, held: [] }) });
    const drone = (key: string, connections: Connection[]): DroneRecord => ({ ...placeholderRecord(key, key), connections });
    const source = drone('s1', [{ kind: 'wifi', address: '10.0.0.1', latencyMs: 4, reachable: true }, { kind: 'lan', address: '10.0.9.1', latencyMs: 9, reachable: true }]);
    const near = drone('t1', [{ kind: 'lan', address: '10.0.0.2', latencyMs: 4, reachable: true }]);
    const gone = drone('t2', [{ kind: 'lan', address: '10.0.0.3', latencyMs: 4, reachable: false }]);
    await core.copySettings(source, [near, gone], { s1: 'lan' });
    expect(calls[0]?.args).toEqual({ from: '10.0.9.1', to: ['10.0.0.2'] });
    await expect(core.copySettings(gone, [near])).rejects.toThrow('no route to the source drone');
  });
});

describe('without the core', () => {
  const absent = () => {
    const fake = fakeCore();
    fake.state.present = false;
    return fake;
  };
  const record = DEMO_FLEET[0] as DroneRecord;

  it('answers every read with its demonstration or neutral value, and calls nothing', async () => {
    const { core, calls, opened } = absent();
    const discovered = await core.discover('203.0.113.9');
    expect(discovered.connections).toEqual([{ kind: 'public', address: '203.0.113.9', latencyMs: 54, reachable: true }]);
    expect(await core.sweep()).toEqual({ drones: [...DEMO_FLEET], subnets: ['mock'] });
    expect(await core.poll(record)).toBeNull();
    expect(await core.probeModules(record)).toBeNull();
    expect(await core.readSettings('x')).toBeNull();
    expect(await core.sdLocked('x')).toBeNull();
    expect(await core.pubStatus('x')).toBeNull();
    expect(await core.installDefaultDevice('x')).toBeNull();
    expect(await core.installProgress('x')).toEqual({ stage: 'idle' });
    expect(await core.copySettings(record, [record])).toEqual({ results: [], copied: 0, held: [] });
    expect(await core.runOp('reboot', 'x')).toEqual({ kind: 'failed', detail: 'no Vuvi Core' });
    await expect(core.writeSettings('x', {})).rejects.toThrow('no Vuvi Core');
    await expect(core.waitSdLocked('x', true)).rejects.toThrow('no Vuvi Core');
    await expect(core.installStart('x', 'k', 'd')).rejects.toThrow('no Core');
    await core.openModule('fd00::7', 8000);
    await core.openModule('10.0.0.7', 8080);
    expect(opened).toEqual(['http://[fd00::7]:8000', 'http://10.0.0.7:8080']);
    expect(calls).toEqual([]);
  });
});

describe('with the core', () => {
  it('poll and probe go over every address in connection order; a probe with no answer is no result', async () => {
    const record = DEMO_FLEET[7] as DroneRecord;
    const { core, calls } = fakeCore({ poll_drone: () => ({ kind: 'unreachable' }), probe_modules: () => ({ ids: [], probed: false }) });
    await core.poll(record);
    expect(await core.probeModules(record)).toBeNull();
    expect(calls.map((entry) => entry.args)).toEqual([
      { addresses: ['10.0.5.83', '192.168.7.83', '10.20.30.83'] },
      { addresses: ['10.0.5.83', '192.168.7.83', '10.20.30.83'] },
    ]);
  });

  it('discovery gives the record of the key', async () => {
    const { core } = fakeCore({
      discover_drone: () => ({ hkey: KEY, online: true, last_seen_s: 0, routes: [{ address: 'relay.example', latency_ms: 80, reachable: true, iface: '', medium: 'public' }] }),
    });
    expect(await core.discover('relay.example')).toMatchObject({ uuid: KEY, name: 'Vulcan-620', linkQuality: 72 });
  });
});
