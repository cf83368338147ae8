import { describe, expect, it } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { DroneRecord } from '../../fleet/drone_record';
import type { ActionKind } from './action_request';
import { eligibility } from './eligibility';

const unreachable = droneFixture().connections.map((connection) => ({ ...connection, reachable: false }));

describe('eligibility and the reason shown', () => {
  const cases: [string, Partial<DroneRecord>, ActionKind, string | null][] = [
    ['ready for a build', { sdLocked: false }, 'build', null],
    ['ready to share', { sdLocked: false }, 'config', null],
    ['offline comes first', { status: 'offline', sdLocked: true, configRead: 'locked' }, 'config', 'statusOffline'],
    ['SD locked blocks a build', { sdLocked: true }, 'build', 'statusSdBlocked'],
    ['SD locked blocks sharing', { sdLocked: true }, 'config', 'statusSdBlockedShare'],
    ['password before SD when sharing', { sdLocked: true, configRead: 'locked' }, 'config', 'statusPasswordBlocked'],
    ['a password not entered blocks sharing', { sdLocked: false, password: true, uiUnlocked: false }, 'config', 'statusPasswordBlocked'],
    ['but not a build', { sdLocked: false, password: true, uiUnlocked: false }, 'build', null],
    ['no reachable route reads as offline', { sdLocked: false, connections: unreachable }, 'build', 'statusOffline'],
    ['removal ignores the SD card', { sdLocked: true }, 'remove', null],
  ];
  it.each(cases)('%s', (_name, changes, kind, reason) => {
    const result = eligibility(droneFixture(changes), kind, 'auto');
    expect(result.eligible ? null : result.reason).toBe(reason);
  });

  it('judges the route the page chose', () => {
    const record = droneFixture({ sdLocked: false, connections: [{ kind: 'public', address: '203.0.113.5', latencyMs: 90, reachable: false }] });
    expect(eligibility(record, 'build', 'public').eligible).toBe(false);
  });
});
