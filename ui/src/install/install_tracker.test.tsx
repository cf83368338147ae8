import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { InstallProgress } from '../fleet/core_answers';
import { LanguageProvider } from '../i18n/language';
import { reportChange, type InstallRow, type InstallStage } from './install_row';
import { installCell } from './install_cell';
import { InstallProgress as InstallProgressView } from './install_progress';
import {
  createInstallTracker,
  NOTE_NEVER_STARTED,
  NOTE_NO_DEVICE,
  NOTE_PLAN_FAILED,
  NOTE_SETTINGS_REFUSED,
  NOTE_UNREACHABLE,
  RETIRE_AFTER_MS,
  type InstallPlan,
  type TrackerCore,
} from './install_tracker';

const HW_A = 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa';
const HW_B = 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb';
const HW_C = 'cccccccccccccccccccccccccccccccc';

afterEach(cleanup);

function row(stage: InstallStage, flags: Partial<InstallRow> = {}): InstallRow {
  return { id: 'A', stage, pct: 10, source: false, adopted: false, target: true, ...flags };
}

describe('a progress report moves a row', () => {
  const reports: Record<string, InstallProgress> = {
    downloading: { stage: 'downloading', pct: 45 },
    downloadingNoPct: { stage: 'downloading', pct: null },
    installing: { stage: 'installing' },
    restarting: { stage: 'restarting' },
    failed: { stage: 'failed', message: 'disk full' },
    done: { stage: 'done' },
    idle: { stage: 'idle' },
    unreachable: { stage: 'unreachable' },
    other: { stage: 'other', line: 'waiting for slot' },
  };
  // [report, row stage, row flags, expected change, how long the drone has answered idle to a queued row]
  const cases: [keyof typeof reports, InstallStage, Partial<InstallRow>, unknown, number?][] = [
    ['downloading', 'queued', {}, { kind: 'set', stage: 'downloading', pct: 45 }],
    ['downloadingNoPct', 'downloading', {}, { kind: 'set', stage: 'downloading' }],
    ['installing', 'downloading', {}, { kind: 'set', stage: 'installing', pct: 100 }],
    ['restarting', 'installing', {}, { kind: 'set', stage: 'restart', pct: 50 }],
    ['failed', 'downloading', {}, { kind: 'set', stage: 'failed', note: 'disk full' }],
    ['done', 'restart', {}, { kind: 'finish' }],
    ['done', 'queued', {}, { kind: 'finish' }],
    ['idle', 'restart', {}, { kind: 'finish' }],
    ['idle', 'downloading', {}, { kind: 'finish' }],
    ['idle', 'done', {}, { kind: 'finish' }],
    ['idle', 'queued', {}, { kind: 'set', stage: 'queued', pct: 0 }],
    // Reading the settings is not progress of the install: idle must not finish it.
    ['idle', 'reading', { source: true }, { kind: 'set', stage: 'queued', pct: 0 }],
    ['idle', 'queued', { adopted: true }, { kind: 'retire' }],
    // A drone that stays idle that long is not going to start this install.
    ['idle', 'queued', {}, { kind: 'set', stage: 'queued', pct: 0 }, RETIRE_AFTER_MS - 1],
    ['idle', 'queued', {}, { kind: 'set', stage: 'failed', note: NOTE_NEVER_STARTED }, RETIRE_AFTER_MS],
    ['idle', 'reading', { source: true }, { kind: 'set', stage: 'failed', note: NOTE_NEVER_STARTED }, RETIRE_AFTER_MS],
    ['idle', 'queued', { adopted: true }, { kind: 'retire' }, RETIRE_AFTER_MS],
    ['idle', 'restart', {}, { kind: 'finish' }, RETIRE_AFTER_MS],
    ['idle', 'restart', { adopted: true }, { kind: 'finish' }],
    ['unreachable', 'downloading', {}, { kind: 'set', stage: 'restart', pct: 50 }],
    ['unreachable', 'installing', {}, { kind: 'set', stage: 'restart', pct: 50 }],
    ['unreachable', 'queued', {}, { kind: 'none' }],
    ['unreachable', 'restart', {}, { kind: 'none' }],
    ['other', 'downloading', {}, { kind: 'none' }],
  ];
  it.each(cases)('%s on a %s row %o gives %o (idle for %s ms)', (report, stage, flags, expected, idleFor) => {
    expect(reportChange(row(stage, flags), reports[report] as InstallProgress, idleFor)).toEqual(expected);
  });

  it('leaves a failed row failed whatever the drone reports next', () => {
    for (const report of Object.values(reports)) {
      expect(reportChange(row('failed', { note: 'could not set the build on the server' }), report)).toEqual({ kind: 'none' });
    }
  });

  it('leaves a drone that is only the settings source alone', () => {
    for (const report of Object.values(reports)) {
      expect(reportChange(row('reading', { source: true, target: false }), report)).toEqual({ kind: 'none' });
    }
  });
});

describe('the modules cell', () => {
  it.each([
    [row('downloading', { pct: 45.6 }), { icon: 'refresh', text: 'stageDownloading', percent: '46%', bar: 46, animated: false }],
    [row('downloading', { pct: 250 }), { percent: '100%', bar: 100 }],
    [row('installing', { pct: 100 }), { text: 'stageInstalling', percent: null, animated: true }],
    [row('restart', { pct: 50 }), { icon: 'warning', bar: 100, complete: true }],
    [row('done', { pct: 100 }), { icon: 'check', bar: 100, complete: false }],
    [row('reading', { pct: 0 }), { icon: 'settings', text: 'stageReading', bar: 0 }],
    [row('configuring', { pct: 50 }), { icon: 'share', text: 'stageConfiguring', bar: 50 }],
    [row('failed', { pct: 30, note: 'disk full' }), { text: 'stageFailed', failure: 'disk full', tooltip: 'disk full', bar: 30 }],
    [row('queued', { pct: 0, note: 'timed out' }), { failure: null, tooltip: 'timed out' }],
  ])('%o', (input, expected) => {
    expect(installCell(input)).toMatchObject(expected);
  });
});

// ---- the tracker with a scripted drone side ------------------------------------------------

interface Drone {
  device?: string | null;
  start?: () => void;
  progress?: InstallProgress | 'error';
  write?: (values: Readonly<Record<string, string>>) => void;
}

function setup(drones: Record<string, Drone>, planFails: readonly string[] = [], planGate: () => Promise<void> = async () => undefined) {
  const clock = { now: 1_000_000 };
  const calls: string[] = [];
  const writes: { address: string; values: Readonly<Record<string, string>> }[] = [];
  const reloads = { count: 0 };
  const timer: { tick: (() => void) | null; stops: number } = { tick: null, stops: 0 };
  const drone = (address: string): Drone => drones[address] ?? {};
  const core: TrackerCore = {
    installDefaultDevice: async (address) => {
      calls.push(`device ${address}`);
      const device = drone(address).device;
      return device === undefined ? '00:00:00:00:00:00' : device;
    },
    installStart: async (address, key, device) => {
      calls.push(`start ${address} ${key} ${device}`);
      drone(address).start?.();
    },
    installProgress: async (address) => {
      const progress = drone(address).progress ?? { stage: 'idle' };
      if (progress === 'error') throw new Error('core gone');
      return progress;
    },
    writeSettings: async (address, values) => {
      calls.push(`write ${address}`);
      drone(address).write?.(values);
      writes.push({ address, values });
    },
  };
  const tracker = createInstallTracker({
    core,
    plan: async (key, hardware, build) => {
      await planGate();
      calls.push(`plan ${hardware} ${build} ${key}`);
      if (planFails.includes(hardware)) throw new Error('404');
    },
    reloadWorkspace: () => {
      reloads.count += 1;
    },
    now: () => clock.now,
    every: (_ms, tick) => {
      timer.tick = tick;
      return () => {
        timer.tick = null;
        timer.stops += 1;
      };
    },
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const tick = async () => {
    await tracker.tick();
    await settle();
  };
  const stages = () => tracker.getSnapshot().rows.map((r) => `${r.id}:${r.stage}${r.note === undefined ? '' : ` (${r.note})`}`);
  return { tracker, clock, calls, writes, reloads, timer, tick, settle, stages };
}

const plan = (changes: Partial<InstallPlan> = {}): InstallPlan => ({
  build: 'Helmor 3.2.0 Steady Hand',
  key: 'hm-3.2.0',
  targets: [
    { id: 'A', address: '10.0.0.1', hardware: HW_A },
    { id: 'B', address: '10.0.0.2', hardware: HW_B },
  ],
  settings: { 'camera.profile': 'wide' },
  source: null,
  ...changes,
});

describe('install tracker', () => {
  it('plans, picks the default device and starts each target, then writes the settings once when done', async () => {
    const t = setup({ '10.0.0.1': { device: 'aa:bb:cc:dd:ee:ff' } });
    t.tracker.start([plan()]);
    await t.settle();
    expect(t.calls).toEqual([
      `plan ${HW_A} Helmor 3.2.0 Steady Hand hm-3.2.0`,
      `plan ${HW_B} Helmor 3.2.0 Steady Hand hm-3.2.0`,
      'device 10.0.0.1',
      'device 10.0.0.2',
      'start 10.0.0.1 hm-3.2.0 aa:bb:cc:dd:ee:ff',
      'start 10.0.0.2 hm-3.2.0 00:00:00:00:00:00',
    ]);
    expect(t.stages()).toEqual(['A:queued', 'B:queued']);
    expect(t.tracker.polling).toBe(true);
  });

  it('follows each row to done and writes the settings once per row', async () => {
    const a: Drone = { progress: { stage: 'downloading', pct: 40 } };
    const b: Drone = { progress: { stage: 'restarting' } };
    const t = setup({ '10.0.0.1': a, '10.0.0.2': b });
    t.tracker.start([plan()]);
    await t.settle();
    await t.tick();
    expect(t.stages()).toEqual(['A:downloading', 'B:restart']);
    a.progress = { stage: 'idle' };
    b.progress = { stage: 'done' };
    await t.tick();
    // A second tick finishing the same rows writes nothing more.
    await t.tick();
    expect(t.stages()).toEqual(['A:done', 'B:done']);
    expect(t.writes).toEqual([
      { address: '10.0.0.1', values: { 'camera.profile': 'wide' } },
      { address: '10.0.0.2', values: { 'camera.profile': 'wide' } },
    ]);
    expect(t.reloads.count).toBe(2);
  });

  it('fails a row without an address, with a refused plan or without a device, and never finishes it later', async () => {
    const drones: Record<string, Drone> = {
      '10.0.0.2': { progress: { stage: 'idle' } },
      '10.0.0.3': { device: null, progress: { stage: 'idle' } },
    };
    const t = setup(drones, [HW_B]);
    t.tracker.start([
      plan({
        targets: [
          { id: 'A', address: null, hardware: HW_A },
          { id: 'B', address: '10.0.0.2', hardware: HW_B },
          { id: 'C', address: '10.0.0.3', hardware: 'cccccccccccccccccccccccccccccccc' },
        ],
      }),
    ]);
    await t.settle();
    expect(t.stages()).toEqual([`A:failed (${NOTE_UNREACHABLE})`, `B:failed (${NOTE_PLAN_FAILED})`, `C:failed (${NOTE_NO_DEVICE})`]);
    // No plan for a drone that cannot be reached.
    expect(t.calls.filter((call) => call.startsWith('plan'))).toHaveLength(2);
    await t.tick();
    await t.tick();
    expect(t.stages()).toEqual([`A:failed (${NOTE_UNREACHABLE})`, `B:failed (${NOTE_PLAN_FAILED})`, `C:failed (${NOTE_NO_DEVICE})`]);
    expect(t.writes).toEqual([]);
    expect(t.reloads.count).toBe(0);
  });

  it('puts a row whose start call failed back in the queue with the error, and follows it when the drone reports', async () => {
    const drone: Drone = {
      start: () => {
        throw new Error('operation timed out');
      },
    };
    const t = setup({ '10.0.0.1': drone });
    t.tracker.start([plan({ targets: [{ id: 'A', address: '10.0.0.1', hardware: HW_A }] })]);
    await t.settle();
    expect(t.stages()).toEqual(['A:queued (operation timed out)']);
    await t.tick();
    expect(t.stages()).toEqual(['A:queued (operation timed out)']);
    drone.progress = { stage: 'downloading', pct: 10 };
    await t.tick();
    expect(t.stages()).toEqual(['A:downloading']);
  });

  it('ends a row failed when the drone refuses the settings after the install', async () => {
    const drone: Drone = {
      progress: { stage: 'installing' },
      write: () => {
        throw new Error('the configuration has no shareable settings');
      },
    };
    const t = setup({ '10.0.0.1': drone });
    t.tracker.start([plan({ targets: [{ id: 'A', address: '10.0.0.1', hardware: HW_A }], settings: {} })]);
    await t.settle();
    await t.tick();
    drone.progress = { stage: 'idle' };
    await t.tick();
    expect(t.stages()).toEqual([`A:failed (${NOTE_SETTINGS_REFUSED})`]);
  });

  it('keeps a source drone that is not a target out of sight and never writes to it', async () => {
    const t = setup({ '10.0.0.9': { progress: { stage: 'idle' } } });
    t.tracker.start([plan({ targets: [{ id: 'A', address: '10.0.0.1', hardware: HW_A }], source: 'S' })]);
    t.tracker.watch([{ id: 'S', address: '10.0.0.9' }]);
    await t.settle();
    await t.tick();
    expect(t.stages()).toEqual(['S:reading', 'A:queued']);
    expect(t.tracker.rowForDisplay('S')).toBeUndefined();
    expect(t.tracker.rowForDisplay('A')?.stage).toBe('queued');
    expect(t.calls.some((call) => call.startsWith('write'))).toBe(false);
  });

  it('adopts an install started elsewhere and lets an adopted idle row go', async () => {
    const drone: Drone = { progress: { stage: 'downloading', pct: 70 } };
    const t = setup({ '10.0.0.5': drone, '10.0.0.6': { progress: 'error' } });
    t.tracker.watch([
      { id: 'E', address: '10.0.0.5' },
      { id: 'F', address: '10.0.0.6' },
      { id: 'G', address: null },
    ]);
    await t.tick();
    expect(t.tracker.getSnapshot().rows).toEqual([{ id: 'E', stage: 'downloading', pct: 70, source: false, adopted: true, target: true }]);
    drone.progress = { stage: 'idle' };
    await t.tick();
    // Progressed: it finishes, without settings of its own.
    expect(t.stages()).toEqual(['E:done']);
    expect(t.writes).toEqual([]);

    const fresh = setup({ '10.0.0.5': { progress: { stage: 'failed', message: 'bad package' } } });
    fresh.tracker.watch([{ id: 'E', address: '10.0.0.5' }]);
    await fresh.tick();
    expect(fresh.stages()).toEqual(['E:failed (bad package)']);
  });

  it('retires done and failed rows 20 s after they got there; a drone still failing comes back adopted', async () => {
    const drone: Drone = { progress: { stage: 'failed', message: 'bad package' } };
    const t = setup({ '10.0.0.1': drone });
    t.tracker.watch([{ id: 'A', address: '10.0.0.1' }]);
    await t.tick();
    expect(t.stages()).toEqual(['A:failed (bad package)']);
    t.clock.now += RETIRE_AFTER_MS - 1;
    await t.tick();
    expect(t.stages()).toEqual(['A:failed (bad package)']);
    t.clock.now += 1;
    await t.tick();
    expect(t.stages()).toEqual([]);
    await t.tick();
    expect(t.stages()).toEqual(['A:failed (bad package)']);
  });

  it('forgets a terminal time when the row moves on again', async () => {
    const drone: Drone = { progress: { stage: 'done' } };
    const t = setup({ '10.0.0.1': drone });
    t.tracker.start([plan({ targets: [{ id: 'A', address: '10.0.0.1', hardware: HW_A }], settings: null })]);
    await t.settle();
    await t.tick();
    expect(t.stages()).toEqual(['A:done']);
    t.clock.now += 15_000;
    drone.progress = { stage: 'downloading', pct: 5 };
    await t.tick();
    t.clock.now += 15_000;
    await t.tick();
    expect(t.stages()).toEqual(['A:downloading']);
  });

  it('runs its timer only while there is a drone to ask or a row to show', async () => {
    const t = setup({});
    t.tracker.watch([{ id: 'A', address: null }]);
    expect(t.tracker.polling).toBe(false);
    t.tracker.watch([{ id: 'A', address: '10.0.0.1' }]);
    expect(t.tracker.polling).toBe(true);
    t.tracker.watch([]);
    await t.tick();
    expect(t.tracker.polling).toBe(false);
  });

  it('ends a queued row failed once its drone has answered only idle for the retire time after its start', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    const drone: Drone = {};
    const t = setup({ '10.0.0.1': drone, '10.0.0.2': {} }, [], () => gate);
    t.tracker.start([plan()]);
    // While the start calls are under way, idle answers do not count.
    for (let i = 0; i < 3; i += 1) {
      await t.tick();
      t.clock.now += RETIRE_AFTER_MS;
    }
    expect(t.stages()).toEqual(['A:queued', 'B:queued']);
    release();
    await t.settle();
    await t.tick();
    t.clock.now += RETIRE_AFTER_MS / 2;
    // A reboot in between: the wait starts again.
    drone.progress = { stage: 'unreachable' };
    await t.tick();
    drone.progress = { stage: 'idle' };
    await t.tick();
    t.clock.now += RETIRE_AFTER_MS / 2;
    await t.tick();
    expect(t.stages()).toEqual(['A:queued', `B:failed (${NOTE_NEVER_STARTED})`]);
    t.clock.now += RETIRE_AFTER_MS / 2;
    await t.tick();
    expect(t.stages()).toEqual([`A:failed (${NOTE_NEVER_STARTED})`, `B:failed (${NOTE_NEVER_STARTED})`]);
    expect(t.writes).toEqual([]);

    render(
      <LanguageProvider>
        <InstallProgressView row={t.tracker.getSnapshot().rows[0] as InstallRow} />
      </LanguageProvider>,
    );
    expect(screen.getByText('the install never started: the drone stayed idle')).toBeTruthy();
  });

  it('keeps the rows and pending settings of drones that a new start leaves alone', async () => {
    const a: Drone = { progress: { stage: 'downloading', pct: 40 } };
    const b: Drone = {};
    const t = setup({ '10.0.0.1': a, '10.0.0.2': b, '10.0.0.3': {} });
    t.tracker.start([plan()]);
    await t.settle();
    await t.tick();
    t.tracker.start([
      plan({
        targets: [
          { id: 'B', address: '10.0.0.2', hardware: HW_B },
          { id: 'C', address: '10.0.0.3', hardware: HW_C },
        ],
        settings: null,
        source: 'A',
      }),
    ]);
    await t.settle();
    expect(t.stages()).toEqual(['A:downloading', 'B:queued', 'C:queued']);
    expect(t.tracker.rowForDisplay('A')?.stage).toBe('downloading');
    a.progress = { stage: 'idle' };
    b.progress = { stage: 'done' };
    await t.tick();
    expect(t.stages()).toEqual(['A:done', 'B:done', 'C:queued']);
    // A keeps the settings of its own start; B was started again without any.
    expect(t.writes).toEqual([{ address: '10.0.0.1', values: { 'camera.profile': 'wide' } }]);
  });

  it('keeps nothing of a finished install for the same drone\'s next one: it reloads the workspace and writes its settings again', async () => {
    const drone: Drone = { progress: { stage: 'done' } };
    const t = setup({ '10.0.0.1': drone });
    const once = () => plan({ targets: [{ id: 'A', address: '10.0.0.1', hardware: HW_A }] });
    for (const [round, leaveFirst] of [[1, true], [2, false], [3, false]] as const) {
      t.tracker.start([once()]);
      await t.settle();
      await t.tick();
      expect(t.stages()).toEqual(['A:done']);
      expect(t.reloads.count).toBe(round);
      expect(t.writes).toHaveLength(round);
      if (leaveFirst) {
        // The first row retires before the next start; later ones are replaced while still shown.
        t.clock.now += RETIRE_AFTER_MS;
        drone.progress = { stage: 'idle' };
        await t.tick();
        expect(t.stages()).toEqual([]);
        drone.progress = { stage: 'done' };
      }
    }
  });

  it('replaces the rows of an earlier start, and an old start chain does not touch the new rows', async () => {
    let release: () => void = () => undefined;
    let gate: Promise<void> = new Promise<void>((resolve) => {
      release = resolve;
    });
    const t = setup(
      {
        '10.0.0.1': {
          start: () => {
            throw new Error('late');
          },
        },
      },
      [],
      () => gate,
    );
    t.tracker.start([plan({ targets: [{ id: 'A', address: '10.0.0.1', hardware: HW_A }] })]);
    const first = gate;
    gate = Promise.resolve();
    t.tracker.start([plan({ targets: [{ id: 'A', address: '10.0.0.2', hardware: HW_A }] })]);
    await t.settle();
    release();
    await first;
    await t.settle();
    expect(t.calls).toContain('start 10.0.0.1 hm-3.2.0 00:00:00:00:00:00');
    // The first start's late failure belongs to a row that is gone.
    expect(t.stages()).toEqual(['A:queued']);
  });
});
