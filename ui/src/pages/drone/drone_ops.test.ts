import { describe, expect, it } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { DroneRecord } from '../../fleet/drone_record';
import { dialogSummary, ineligibility, lifetimeMinutes, targetRows, type DroneOp } from './drone_ops';

// Online, polled, password set and unlocked, SD locked, no public address, runs Helmor.
const base = droneFixture();
const offline = droneFixture({ status: 'offline', uiUnlocked: false });
const locked = droneFixture({ uiUnlocked: false });
const noPassword = droneFixture({ password: false });
const noHelmor = droneFixture({ modules: ['drovik'] });
const withAddress = droneFixture({ pubAddr: 'relay.example.net', pubExpiresMin: 30 });
const sdOpen = droneFixture({ sdLocked: false });

describe('who can take part in an operation', () => {
  it.each<[string, DroneOp, DroneRecord, string | null, boolean?]>([
    // Unlocking: no password and already unlocked come before anything else, offline too.
    ['unlock without a password', 'passwordUnlock', noPassword, 'rowNoPassword'],
    ['unlock an unlocked drone', 'passwordUnlock', base, 'rowUnlocked'],
    ['unlock a locked drone', 'passwordUnlock', locked, null],
    ['unlock an offline drone without a password', 'passwordUnlock', droneFixture({ status: 'offline', password: false }), 'rowNoPassword'],
    ['unlock an offline locked drone', 'passwordUnlock', offline, 'statusOffline'],
    // A public address needs Helmor and an unlocked interface; both are warnings.
    ['address on a drone without Helmor', 'pubOpen', noHelmor, 'rowNoPubAddr', true],
    ['address on a locked drone without Helmor', 'pubOpen', droneFixture({ modules: [], uiUnlocked: false }), 'rowNoPubAddr', true],
    ['address on a locked drone', 'pubOpen', locked, 'rowLocked', true],
    ['address on an offline drone without Helmor', 'pubOpen', droneFixture({ status: 'offline', modules: [] }), 'statusOffline'],
    ['address already open', 'pubOpen', withAddress, 'rowAlready'],
    ['address opened', 'pubOpen', base, null],
    ['close an address that is not open', 'pubClose', base, 'rowAlready'],
    ['close on a locked drone', 'pubClose', droneFixture({ pubAddr: 'relay.example.net', uiUnlocked: false }), 'rowLocked', true],
    ['close an open address', 'pubClose', withAddress, null],
    ['set a password on a locked drone', 'passwordSet', locked, 'rowLocked', true],
    ['set a password again', 'passwordSet', base, null],
    ['remove a password there is not', 'passwordClear', noPassword, 'rowAlready'],
    ['remove a password', 'passwordClear', base, null],
    // The SD card and power need no unlocked interface.
    ['lock a locked card', 'sdLock', base, 'rowAlready'],
    ['lock a card on a locked drone', 'sdLock', droneFixture({ sdLocked: false, uiUnlocked: false }), null],
    ['unlock an open card', 'sdUnlock', sdOpen, 'rowAlready'],
    ['unlock a locked card', 'sdUnlock', base, null],
    ['reboot', 'reboot', locked, null],
    ['shut down', 'shutdown', base, null],
    ['shut down an offline drone', 'shutdown', offline, 'statusOffline'],
  ])('%s', (_, op, record, key, warning = false) => {
    const reason = ineligibility(op, record);
    expect(reason?.key ?? null).toBe(key);
    if (reason !== null) expect(reason.warning).toBe(warning);
  });
});

describe('the dialog around its rows', () => {
  const a = droneFixture({ uuid: 'a'.repeat(32), password: false });
  const b = droneFixture({ uuid: 'b'.repeat(32) });
  const c = droneFixture({ uuid: 'c'.repeat(32), uiUnlocked: false });
  const fleet = [c, a, b];

  it('unlocking three drones: only the locked one can, and it is the one ticked', () => {
    const rows = targetRows('passwordUnlock', fleet, [a.uuid, b.uuid, c.uuid]);
    // Fleet order, not the order asked.
    expect(rows.map((row) => row.record.uuid)).toEqual([c.uuid, a.uuid, b.uuid]);
    expect(rows.map((row) => row.reason?.key ?? null)).toEqual([null, 'rowNoPassword', 'rowUnlocked']);
    const summary = dialogSummary(rows, new Set([a.uuid, b.uuid, c.uuid]));
    expect(summary.chosen).toEqual([c.uuid]);
    expect(summary.selectAll).toBe('all');
  });

  it('asked ids that are not in the fleet list are left out', () => {
    expect(targetRows('reboot', fleet, ['f'.repeat(32), b.uuid]).map((row) => row.record.uuid)).toEqual([b.uuid]);
  });

  it.each<[string, string[], 'none' | 'some' | 'all', number]>([
    ['nothing ticked', [], 'none', 0],
    ['one of three', ['a'], 'some', 1],
    ['all three', ['a', 'b', 'c'], 'all', 3],
    // A tick on a drone that can no longer take part does not count.
    ['ticks on drones that cannot take part', ['x'], 'none', 0],
  ])('select-all box: %s', (_, ticks, state, chosen) => {
    const reboot = [a, b, c, droneFixture({ uuid: 'x'.repeat(32), status: 'offline' })];
    const rows = targetRows('reboot', reboot, reboot.map((record) => record.uuid));
    const summary = dialogSummary(rows, new Set(ticks.map((letter) => letter.repeat(32))));
    expect(summary.selectAll).toBe(state);
    expect(summary.chosen).toHaveLength(chosen);
    expect(summary.eligible).toHaveLength(3);
  });

  it('counts the drones that fail for want of Helmor or of their password', () => {
    const list = [noHelmor, locked, droneFixture({ uuid: 'd'.repeat(32), uiUnlocked: false })].map((record, i) => ({
      ...record,
      uuid: String(i).repeat(32),
    }));
    const summary = dialogSummary(targetRows('pubOpen', list, list.map((record) => record.uuid)), new Set());
    expect(summary.noHelmor).toBe(true);
    expect(summary.locked).toBe(2);
    expect(summary.eligible).toEqual([]);
    expect(summary.selectAll).toBe('none');
  });
});

describe('public-address lifetime', () => {
  it.each<[boolean, string, number]>([
    [false, '90', 0],
    [true, '90', 90],
    [true, '', 60],
    [true, '  ', 60],
    [true, '0', 60],
    [true, 'abc', 60],
    [true, '1440', 1440],
    // The core takes whole minutes within the field's range.
    [true, '2', 5],
    [true, '-30', 5],
    [true, '99999', 1440],
    [true, '62.4', 62],
  ])('auto-off %s, typed "%s": %i min', (autoOff, typed, minutes) => {
    expect(lifetimeMinutes(autoOff, typed)).toBe(minutes);
  });
});
