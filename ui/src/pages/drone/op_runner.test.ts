import { describe, expect, it } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { CommandArgs } from '../../core/bridge';
import type { DroneRecord } from '../../fleet/drone_record';
import { fakeCore, type CoreHandler } from '../../fleet/testing/fake_core';
import { translate, type TFunction } from '../../i18n/translate';
import { PUB_CHECK_MS, PUB_WAIT_MS, runOperation, type OperationRequest, type RunnerHost } from './op_runner';

const t: TFunction = (key, values) => translate('EN', key, values);

function drone(n: number, changes: Partial<DroneRecord> = {}): DroneRecord {
  return droneFixture({
    uuid: String(n).repeat(32),
    id: `D${n}`,
    name: `Drone-${n}`,
    connections: [{ kind: 'wifi', address: `10.0.0.${n}`, latencyMs: 5, reachable: true }],
    ...changes,
  });
}

/** A page around the runner: its fleet list, with everything it is told written down. */
function page(fleet: DroneRecord[], handlers: Partial<Record<'run_op' | 'wait_sd_locked', CoreHandler>>) {
  const fake = fakeCore(handlers);
  const log: string[] = [];
  const toasts: string[] = [];
  const entries: { level: string; title: string; detail: string; tags: readonly string[] }[] = [];
  const overrides: { uuid: string; fields: object }[] = [];
  const polls: string[] = [];
  const shutDown: string[] = [];
  let clock = 0;
  const state = { fleet };
  const host: RunnerHost = {
    core: fake.core,
    fleet: () => state.fleet,
    preference: (record) => record.access,
    forcePoll: async (uuid) => {
      polls.push(uuid);
      log.push(`poll ${uuid.slice(0, 1)}`);
    },
    override: (uuid, fields) => overrides.push({ uuid, fields }),
    noteShutDown: (uuid) => shutDown.push(uuid),
    record: (kind, level, line) => {
      expect(kind).toBe('system');
      entries.push({ level, ...line });
    },
    toast: (text) => toasts.push(text),
    t,
    displayName: (record) => record.name,
    setBusy: (busy) => log.push(busy ? 'busy' : 'idle'),
    close: () => log.push('close'),
    wait: async (ms) => {
      clock += ms;
    },
    now: () => clock,
  };
  return { host, fake, log, toasts, entries, overrides, polls, shutDown, state, elapsed: () => clock };
}

const request = (op: OperationRequest['op'], ids: string[], extra: Partial<OperationRequest> = {}): OperationRequest => ({
  op,
  ids,
  ttlMin: 0,
  password: null,
  ...extra,
});

/** run_op answers by the drone's address: the last digit picks the outcome. */
const byAddress =
  (answers: Record<string, unknown>): CoreHandler =>
  (args: CommandArgs) => {
    const answer = answers[String(args.address)];
    if (answer instanceof Error) throw answer;
    return answer;
  };

describe('operation runner', () => {
  it('groups done, needs-password and failed drones and reports each group in that order', async () => {
    const fleet = [drone(1), drone(2), drone(3), drone(4), drone(5, { connections: [{ kind: 'wifi', address: '10.0.0.5', latencyMs: 5, reachable: false }] })];
    const p = page(fleet, {
      run_op: byAddress({
        '10.0.0.1': { kind: 'done' },
        '10.0.0.2': { kind: 'needs_password' },
        '10.0.0.3': { kind: 'failed', detail: '403 Forbidden' },
        '10.0.0.4': new Error('error sending request (http://10.0.0.4:8080/pubaddr/stop)'),
      }),
    });
    const result = await runOperation(p.host, request('pubClose', fleet.map((record) => record.uuid)));

    expect(result.done.map((record) => record.id)).toEqual(['D1']);
    expect(result.needsPassword.map((record) => record.id)).toEqual(['D2']);
    expect(result.failed).toEqual([
      { record: fleet[2], detail: '403 Forbidden' },
      { record: fleet[3], detail: 'error sending request (http://10.0.0.4:8080/pubaddr/stop)' },
      { record: fleet[4], detail: 'no route to the drone' },
    ]);
    // The unreachable drone was never asked.
    expect(p.fake.count('run_op')).toBe(4);
    expect(p.toasts).toEqual([
      'Public address closed on Drone-1',
      'Drone-2 needs a password before this',
      'No answer from Drone-3, Drone-4, Drone-5',
    ]);
    expect(p.entries).toEqual([
      { level: 'ok', title: 'Public address closed on Drone-1', detail: 'Remove public address', tags: ['D1'] },
      { level: 'warn', title: 'Drone-2 needs a password before this', detail: 'Remove public address', tags: ['D2'] },
      { level: 'crit', title: 'No answer from Drone-3, Drone-4, Drone-5', detail: '403 Forbidden', tags: ['D3', 'D4', 'D5'] },
    ]);
    // Only the drone that took it shows the change.
    expect(p.overrides).toEqual([{ uuid: fleet[0]!.uuid, fields: { pubAddr: null, pubExpiresMin: null } }]);
  });

  it('the password goes to the core call and nowhere else', async () => {
    const secret = 'Tr0ub4dor&3';
    const fleet = [drone(1, { uiUnlocked: false }), drone(2, { uiUnlocked: false })];
    const p = page(fleet, { run_op: byAddress({ '10.0.0.1': { kind: 'done' }, '10.0.0.2': { kind: 'needs_password' } }) });
    await runOperation(p.host, request('passwordUnlock', fleet.map((record) => record.uuid), { password: secret }));

    expect(p.fake.calls.map((call) => call.args)).toEqual([
      { op: 'passwordUnlock', address: '10.0.0.1', arg: secret, ttlMin: null },
      { op: 'passwordUnlock', address: '10.0.0.2', arg: secret, ttlMin: null },
    ]);
    expect(p.toasts).toEqual(['Unlocked Drone-1', 'Drone-2 did not accept that password']);
    expect(p.entries.map((entry) => entry.detail)).toEqual(['New password', 'Unlock with password']);
    expect(JSON.stringify([p.toasts, p.entries, p.overrides, p.log])).not.toContain(secret);
    // Unlocking reads the drone again at once, after the dialog closed.
    expect(p.log).toEqual(['busy', 'idle', 'close', 'poll 1']);
    expect(p.overrides).toEqual([{ uuid: fleet[0]!.uuid, fields: { uiUnlocked: true } }]);
  });

  it.each<[string, number, number | null]>([
    ['no lifetime', 0, null],
    ['a lifetime', 30, 30],
  ])('opening a public address with %s sends ttlMin %s', async (_, ttlMin, sent) => {
    const one = drone(1);
    const p = page([one], { run_op: () => ({ kind: 'done' }) });
    // The address shows once a poll brings it, after the first pause.
    const opened: DroneRecord = {
      ...one,
      pubAddr: 'relay.example.net',
      connections: [...one.connections, { kind: 'public', address: 'relay.example.net', latencyMs: 0, reachable: true }],
    };
    const pause = p.host.wait!;
    p.host.wait = async (ms) => {
      await pause(ms);
      p.state.fleet = [opened];
    };
    await runOperation(p.host, request('pubOpen', [one.uuid], { ttlMin, password: 'ignored' }));
    expect(p.fake.calls[0]?.args).toEqual({ op: 'pubOpen', address: '10.0.0.1', arg: null, ttlMin: sent });
    expect(p.elapsed()).toBe(PUB_CHECK_MS);
    expect(p.entries[0]).toMatchObject({ level: 'ok', title: 'Public address opened for Drone-1', detail: 'Generate public address' });
  });

  it('waits at most 30 s for a public address to show, then still reports it done', async () => {
    const p = page([drone(1)], { run_op: () => ({ kind: 'done' }) });
    await runOperation(p.host, request('pubOpen', [drone(1).uuid]));
    expect(p.elapsed()).toBe(PUB_WAIT_MS);
    expect(p.log).toEqual(['busy', 'idle', 'close']);
    expect(p.toasts).toEqual(['Public address opened for Drone-1']);
  });

  it('does not wait for the public address when no drone took the operation', async () => {
    const p = page([drone(1)], { run_op: () => ({ kind: 'failed', detail: '500 Internal Server Error' }) });
    await runOperation(p.host, request('pubOpen', [drone(1).uuid]));
    expect(p.elapsed()).toBe(0);
  });

  it('SD lock: waits for the card, reads the drone, and turns a failed wait into a failure', async () => {
    const fleet = [drone(1, { sdLocked: false }), drone(2, { sdLocked: false }), drone(3, { sdLocked: false })];
    const p = page(fleet, {
      run_op: byAddress({ '10.0.0.1': { kind: 'done' }, '10.0.0.2': { kind: 'done' }, '10.0.0.3': { kind: 'failed', detail: 'refused' } }),
      wait_sd_locked: (args) => {
        if (args.address === '10.0.0.2') throw new Error('SD card still reports unlocked after reboot');
        expect(args.expected).toBe(true);
        return null;
      },
    });
    const result = await runOperation(p.host, request('sdLock', fleet.map((record) => record.uuid)));

    expect(p.fake.count('wait_sd_locked')).toBe(2);
    expect(p.polls).toEqual([fleet[0]!.uuid]);
    expect(p.log).toEqual(['busy', 'poll 1', 'idle', 'close']);
    expect(result.done).toEqual([fleet[0]]);
    expect(result.failed.map((failure) => failure.detail)).toEqual(['SD card still reports unlocked after reboot', 'refused']);
    expect(p.entries.map((entry) => [entry.level, entry.title])).toEqual([
      ['warn', 'SD card locked on Drone-1, rebooting'],
      ['crit', 'No answer from Drone-2, Drone-3'],
    ]);
    expect(p.overrides).toEqual([{ uuid: fleet[0]!.uuid, fields: { sdLocked: true } }]);
  });

  it('SD wait takes the route the drone has by then', async () => {
    const one = drone(1);
    const p = page([one], {
      run_op: () => {
        // The drone dropped off every route while it reboots.
        p.state.fleet = [{ ...one, connections: [{ ...one.connections[0]!, reachable: false }] }];
        return { kind: 'done' };
      },
      wait_sd_locked: () => null,
    });
    const result = await runOperation(p.host, request('sdUnlock', [one.uuid]));
    expect(p.fake.count('wait_sd_locked')).toBe(0);
    expect(result.failed.map((failure) => failure.detail)).toEqual(['no route to the drone']);
  });

  it('shutdown shows the drone offline at once, tells the fleet of the drones that took it, and warns', async () => {
    const [one, two] = [drone(1), drone(2)];
    const p = page([one, two], { run_op: byAddress({ '10.0.0.1': { kind: 'done' }, '10.0.0.2': { kind: 'failed', detail: 'refused' } }) });
    await runOperation(p.host, request('shutdown', [one.uuid, two.uuid]));
    expect(p.overrides).toEqual([{ uuid: one.uuid, fields: { status: 'offline', mavlink: false, battery: null, uiUnlocked: false } }]);
    expect(p.shutDown).toEqual([one.uuid]);
    expect(p.entries[0]).toEqual({ level: 'warn', title: 'Shutdown requested on Drone-1', detail: 'Shut down', tags: ['D1'] });
    expect(p.polls).toEqual([]);
  });

  it('without the core every drone reports "no Vuvi Core"', async () => {
    const p = page([drone(1)], {});
    p.fake.state.present = false;
    await runOperation(p.host, request('reboot', [drone(1).uuid]));
    expect(p.entries).toEqual([{ level: 'crit', title: 'No answer from Drone-1', detail: 'no Vuvi Core', tags: ['D1'] }]);
  });

  it('with none of the drones in the list it only closes', async () => {
    const p = page([drone(1)], {});
    const result = await runOperation(p.host, request('reboot', ['f'.repeat(32)]));
    expect(p.log).toEqual(['close']);
    expect(result).toEqual({ done: [], needsPassword: [], failed: [] });
    expect(p.toasts).toEqual([]);
  });
});
