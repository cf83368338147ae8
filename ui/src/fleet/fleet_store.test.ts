import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PublicDrone } from '../cloud/cloud_api';
import { writeSessionRecord } from '../cloud/session_record';
import { installFakeCloud, type FakeRequest } from '../cloud/testing/fake_cloud';
import { WorkspaceStore } from '../cloud/workspace_store';
import { CoreError, type CommandArgs } from '../core/bridge';
import type { DroneRoute, DroneStatus, PubStatus, SettingsAnswer } from './core_answers';
import { DEMO_FLEET } from './demo_fleet';
import type { ModuleId } from './drone_record';
import { FleetStore, POLL_IN_FLIGHT, SHUT_DOWN_HOLD_MS } from './fleet_store';
import { fakeCore } from './testing/fake_core';

const ME = 'pilot@example.com';
const KEY_A = 'aaaaaaaa000000000000000000000001';
const KEY_P = 'cccccccc000000000000000000000003';
const MINUTE = 60_000;

// ---- a small simulated fleet behind the fake core ----------------------------------

interface SimDrone {
  hkey: string;
  routes: DroneRoute[];
  /** Found by the core's own sweep. */
  inScan: boolean;
  /** Addresses where discovery answers with this drone's key. */
  publicAt: string[];
  status: DroneStatus;
  modules: ModuleId[] | null;
  sd: boolean | null;
  settings: SettingsAnswer | null;
  pub: PubStatus;
}

const lan = (address: string, latency_ms = 5, medium: DroneRoute['medium'] = 'ethernet'): DroneRoute => ({
  address,
  latency_ms,
  reachable: true,
  iface: medium === 'ethernet' ? 'eth0' : '',
  medium,
});

const reporting = (fields: Record<string, unknown> = {}): DroneStatus =>
  ({
    kind: 'ok',
    reporting: true,
    build: null,
    build_tag: 'HELMOR-rc1',
    pack_attached: true,
    battery_pct: 70,
    battery_v: null,
    current_a: null,
    cpu_pct: 10,
    temp_c: 40,
    free_gb: null,
    altitude_m: 0,
    climb_ms: 0,
    roll_deg: 0,
    pitch_deg: 0,
    heading_deg: 0,
    flight_mode: null,
    build_date: null,
    mavlink: true,
    sd_locked: true,
    password_set: true,
    camera: true,
    camera_streaming: false,
    camera_id: null,
    lat: null,
    lng: null,
    predicted: false,
    errors: [],
    warnings: [],
    notes: [],
    ...fields,
  }) as DroneStatus;

function simDrone(hkey: string, fields: Partial<SimDrone> = {}): SimDrone {
  return {
    hkey,
    routes: [],
    inScan: true,
    publicAt: [],
    status: reporting(),
    modules: ['helmor'],
    sd: null,
    settings: { values: { 'camera.profile': 'wide' }, schema: [], cameras: [], fingerprint: 'f1' },
    pub: { active: false, host: '', expires_in_s: null, ssh_port: null },
    ...fields,
  };
}

function simulator(drones: SimDrone[]) {
  const at = (address: unknown) => drones.find((d) => d.routes.some((r) => r.address === address) || d.publicAt.includes(String(address)));
  const first = (args: CommandArgs) => (args.addresses as string[]).map(at).find((d) => d !== undefined);
  const settings = (args: CommandArgs) => {
    const answer = at(args.address)?.settings;
    if (answer == null) throw new CoreError('needs password');
    return answer;
  };
  return fakeCore({
    list_drones: () => ({
      subnets: ['10.0.5.0/24'],
      drones: drones.filter((d) => d.inScan).map((d) => ({ hkey: d.hkey, routes: d.routes, online: true, last_seen_s: 0 })),
    }),
    discover_drone: (args) => {
      const drone = drones.find((d) => d.publicAt.includes(String(args.address)));
      if (drone === undefined) throw new CoreError(`no drone answered at ${String(args.address)}:5050`);
      return { hkey: drone.hkey, online: true, last_seen_s: 0, routes: [{ address: args.address, latency_ms: 40, reachable: true, iface: '', medium: 'public' }] };
    },
    poll_drone: (args) => first(args)?.status ?? { kind: 'unreachable' },
    probe_modules: (args) => {
      const modules = first(args)?.modules ?? null;
      return modules === null ? { ids: [], probed: false } : { ids: modules, probed: true };
    },
    read_settings: settings,
    read_setting_values: settings,
    sd_locked: (args) => at(args.address)?.sd ?? null,
    pub_status: (args) => at(args.address)?.pub ?? { active: false, host: '', expires_in_s: null, ssh_port: null },
  });
}

// ---- the cloud's list of public drones --------------------------------------------

let publicDrones: PublicDrone[];
let cloudRequests: FakeRequest[];

function serveCloud() {
  ({ requests: cloudRequests } = installFakeCloud((request) => {
    const ok = (body: unknown) => ({ status: 200, body });
    switch (request.path) {
      case 'workspaces/':
        return ok({ workspaces: [{ code: 'team', name: 'Team', added: '2026-01-01', manager_email: ME }], known: true });
      case 'drones/public/': {
        if (request.method === 'GET') return ok({ drones: publicDrones });
        const { address, key } = request.body as PublicDrone;
        const known = publicDrones.find((drone) => drone.address === address);
        const kept = key ?? known?.key ?? null;
        publicDrones = [...publicDrones.filter((drone) => drone.address !== address), { address, key: kept }];
        return ok({ address, key: kept });
      }
      case 'drones/public/delete/': {
        const { address } = request.body as { address: string };
        publicDrones = publicDrones.filter((drone) => drone.address !== address);
        return ok({});
      }
      default:
        return ok({});
    }
  }));
}

const cloudCalls = (path: string, method = 'POST') =>
  cloudRequests.filter((request) => request.path === path && request.method === method).map((request) => request.body);

let clock: number;

function fleetWith(sim: ReturnType<typeof simulator>, { present = true, workspace = 'team' as string | null } = {}) {
  if (workspace !== null) localStorage.setItem(`kalveron.korvane.active.v2.${encodeURIComponent(ME)}`, workspace);
  sim.state.present = present;
  return new FleetStore({ core: sim.core, hasCore: () => present, workspace: new WorkspaceStore(), now: () => clock });
}

/** Lets started work (the poll a sweep starts, cloud calls) finish. */
const settle = async () => {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

const byUuid = (store: FleetStore, uuid: string) => store.getSnapshot().drones.find((record) => record.uuid === uuid);
const uuids = (store: FleetStore) => store.getSnapshot().drones.map((record) => record.uuid);

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  window.location.hash = '#/overview';
  writeSessionRecord({ email: ME, org: '', role: '', expiresAt: null }, true);
  publicDrones = [];
  clock = Date.UTC(2026, 7, 13, 12, 0, 0);
  serveCloud();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

// ---- without the core -----------------------------------------------------------------

describe('without the core', () => {
  it('shows the demonstration fleet and never sweeps', async () => {
    const sim = simulator([]);
    const store = fleetWith(sim, { present: false });
    const stop = store.subscribe(() => undefined);
    await store.sweep();
    await settle();
    await store.pollCycle();
    stop();
    expect(store.getSnapshot()).toEqual({ drones: DEMO_FLEET, state: 'mock', subnets: ['mock'], scanning: false });
    expect(sim.calls).toEqual([]);
  });

  it('adds a drone by address as a demonstration record, and removes it again', async () => {
    const store = fleetWith(simulator([]), { present: false });
    await expect(store.addByPublicAddress('ftp://x')).rejects.toThrow('enter a valid hostname or IP address');
    const record = await store.addByPublicAddress(' HTTP://Relay.Example.:8080/ ');
    expect(record.connections).toEqual([{ kind: 'public', address: 'relay.example', latencyMs: 54, reachable: true }]);
    expect(uuids(store)).toEqual([...DEMO_FLEET.map((drone) => drone.uuid), record.uuid]);
    expect(store.publicAddressOf(record.uuid)).toBe('relay.example');
    expect(await store.removeDrone(record.uuid)).toBe(true);
    expect(byUuid(store, record.uuid)).toBeUndefined();
    expect(cloudRequests.filter((request) => request.path.startsWith('drones/'))).toEqual([]);
  });
});

// ---- sweep -------------------------------------------------------------------------------

describe('sweep', () => {
  it('turns the scan into records and keeps what polling learned of known ones', async () => {
    const a = simDrone(KEY_A, { routes: [lan('10.0.5.2', 4), lan('192.168.7.30', 30, 'wifi')] });
    const sim = simulator([a]);
    const store = fleetWith(sim);
    expect(store.getSnapshot()).toMatchObject({ drones: [], state: 'sweeping', subnets: null });

    await store.sweep();
    await settle();
    expect(store.getSnapshot()).toMatchObject({ state: 'live', subnets: ['10.0.5.0/24'], scanning: false });
    const polled = byUuid(store, KEY_A);
    expect(polled).toMatchObject({ unpolled: false, battery: 70, modules: ['helmor'], configRead: 'ok' });
    expect(polled?.connections.map((c) => c.kind)).toEqual(['ethernet', 'wifi']);

    a.routes = [lan('192.168.7.30', 300, 'wifi')];
    await store.sweep();
    await settle();
    expect(byUuid(store, KEY_A)).toMatchObject({ battery: 70, linkQuality: 55, connections: [{ kind: 'wifi', latencyMs: 300 }] });
  });

  it('a failed scan leaves the list and still goes live', async () => {
    const sim = simulator([]);
    sim.handlers.list_drones = () => {
      throw new CoreError('the runtime stopped');
    };
    const store = fleetWith(sim);
    await store.sweep();
    await settle();
    expect(store.getSnapshot()).toMatchObject({ drones: [], state: 'live', subnets: null, scanning: false });
  });

  it.each([
    [179, 'stays offline', {}],
    [180, 'is forgotten', null],
    [180, 'stays with a public address it opened', { pubAddr: 'relay.example' }],
  ] as const)('a drone missing for %i minutes %s', async (minutes, _case, kept) => {
    const a = simDrone(KEY_A, { routes: [lan('10.0.5.2')] });
    if (kept !== null && 'pubAddr' in kept) a.pub = { active: true, host: kept.pubAddr, expires_in_s: null, ssh_port: null };
    const store = fleetWith(simulator([a]));
    await store.sweep();
    await settle();
    a.inScan = false;
    clock += minutes * MINUTE;
    await store.sweep();
    await settle();
    const record = byUuid(store, KEY_A);
    if (kept === null) {
      expect(record).toBeUndefined();
      return;
    }
    expect(record).toMatchObject({ status: 'offline', lastSeenMin: minutes, linkQuality: 0, mavlink: false, battery: null, uiUnlocked: false, ...kept });
    expect(record?.connections.every((c) => !c.reachable)).toBe(true);
  });

  it('a drone shut down from here stays offline while the sweep still lists it as recently seen', async () => {
    // a is listed all along (the core's 45 s of grace, then switched on again); b drops out of the list, then returns.
    const a = simDrone(KEY_A, { routes: [lan('10.0.5.2')] });
    const b = simDrone(KEY_P, { routes: [lan('10.0.5.3')] });
    const store = fleetWith(simulator([a, b]));
    await store.sweep();
    await settle();
    store.noteShutDown(KEY_A);
    store.noteShutDown(KEY_P);
    const statuses = () => [byUuid(store, KEY_A)?.status, byUuid(store, KEY_P)?.status];
    const seen = [statuses()];
    await store.pollCycle(KEY_A); // an answer still on its way must not bring it back
    seen.push(statuses());
    // Sweeps 30 s, 40 s and a full hold after the shutdown.
    for (const [later, bListed] of [[30_000, false], [10_000, true], [SHUT_DOWN_HOLD_MS - 40_000, true]] as const) {
      clock += later;
      b.inScan = bListed;
      await store.sweep();
      await settle();
      seen.push(statuses());
    }
    expect(seen).toEqual([
      ['offline', 'offline'],
      ['offline', 'offline'],
      ['offline', 'offline'],
      ['offline', 'online'],
      ['online', 'online'],
    ]);
    expect(byUuid(store, KEY_A)).toMatchObject({ battery: 70 });
  });

  it('a registered address whose drone answers discovery gets its key, here and in the cloud', async () => {
    publicDrones = [{ address: 'relay.example', key: null }];
    const store = fleetWith(simulator([simDrone(KEY_P, { inScan: false, publicAt: ['relay.example'] })]));
    await store.syncRegistry(true);
    expect(uuids(store)).toEqual(['pending:relay.example']);

    await store.sweep();
    await settle();
    expect(uuids(store)).toEqual([KEY_P]);
    expect(byUuid(store, KEY_P)).toMatchObject({
      status: 'online',
      connections: [{ kind: 'public', address: 'relay.example', reachable: true }],
    });
    expect(cloudCalls('drones/public/')).toEqual([{ workspace: 'team', address: 'relay.example', key: KEY_P, by: ME }]);
    expect(publicDrones).toEqual([{ address: 'relay.example', key: KEY_P }]);
  });

  it('a public address where only the module pages answer still counts as reachable', async () => {
    publicDrones = [{ address: 'relay.example', key: KEY_P }];
    const drone = simDrone(KEY_P, { inScan: false, publicAt: [] });
    const sim = simulator([drone]);
    sim.handlers.probe_modules = (args) =>
      (args.addresses as string[]).includes('relay.example') ? { ids: ['drovik'], probed: true } : { ids: [], probed: false };
    const store = fleetWith(sim);
    await store.sweep();
    await settle();
    expect(byUuid(store, KEY_P)).toMatchObject({
      status: 'online',
      modules: ['drovik'],
      connections: [{ kind: 'public', address: 'relay.example', reachable: true }],
    });

    // Once the probe stops answering, the last check carries it for 45 s.
    sim.handlers.probe_modules = () => ({ ids: [], probed: false });
    clock += 40_000;
    await store.sweep();
    await settle();
    expect(byUuid(store, KEY_P)?.status).toBe('online');
    clock += 10_000;
    await store.sweep();
    await settle();
    expect(byUuid(store, KEY_P)).toMatchObject({ status: 'offline', connections: [{ reachable: false }] });
  });
});

// ---- poll cycle --------------------------------------------------------------------------

describe('poll cycle', () => {
  function counts(sim: ReturnType<typeof simulator>) {
    return ['poll_drone', 'probe_modules', 'sd_locked', 'read_settings', 'read_setting_values', 'pub_status'].map((name) =>
      sim.count(name as never),
    );
  }

  it('reads each drone at its own pace', async () => {
    const sim = simulator([simDrone(KEY_A, { routes: [lan('10.0.5.2')], status: reporting({ sd_locked: null }), sd: true })]);
    const store = fleetWith(sim);
    await store.sweep(); // polls once: everything due, the full settings read first
    await settle();
    const seen: number[][] = [counts(sim)];
    for (let step = 0; step < 4; step += 1) {
      clock += 2_500;
      await store.pollCycle();
      seen.push(counts(sim));
    }
    // poll, probe (4 s), SD (3 s), full settings, values only (5 s), public address (10 s)
    expect(seen).toEqual([
      [1, 1, 1, 1, 0, 1],
      [2, 1, 1, 1, 0, 1],
      [3, 2, 2, 1, 1, 1],
      [4, 2, 2, 1, 1, 1],
      [5, 3, 3, 1, 2, 2],
    ]);
    expect(byUuid(store, KEY_A)).toMatchObject({ sdLocked: true, configFields: [] });
  });

  it('asks the SD state apart only when the poll did not say it', async () => {
    const sim = simulator([simDrone(KEY_A, { routes: [lan('10.0.5.2')], status: reporting({ sd_locked: false }), sd: true })]);
    const store = fleetWith(sim);
    await store.sweep();
    await settle();
    expect(sim.count('sd_locked')).toBe(0);
    expect(byUuid(store, KEY_A)?.sdLocked).toBe(false);
  });

  it('the pack voltage and current the drone reports reach its record, and go with the pack or the drone', async () => {
    const a = simDrone(KEY_A, { routes: [lan('10.0.5.2')], status: reporting({ battery_v: 24.1, current_a: 11.6 }) });
    const store = fleetWith(simulator([a]));
    await store.sweep();
    await settle();
    const seen = [byUuid(store, KEY_A)];
    a.status = reporting({ pack_attached: false, battery_pct: null });
    await store.forcePoll(KEY_A);
    seen.push(byUuid(store, KEY_A));
    a.status = reporting({ battery_v: 23.9, current_a: 0.4 });
    await store.forcePoll(KEY_A);
    seen.push(byUuid(store, KEY_A));
    store.noteShutDown(KEY_A);
    seen.push(byUuid(store, KEY_A));
    expect(seen.map((record) => [record?.status, record?.battery, record?.voltageV, record?.currentA])).toEqual([
      ['online', 70, 24.1, 11.6],
      ['online', null, null, null],
      ['online', 70, 23.9, 0.4],
      ['offline', null, null, null],
    ]);
  });

  it('keeps the telemetry of a drone that shows its password page', async () => {
    const a = simDrone(KEY_A, { routes: [lan('10.0.5.2')] });
    const store = fleetWith(simulator([a]));
    await store.sweep();
    await settle();
    a.status = { kind: 'needs_password' };
    a.settings = null;
    await store.forcePoll(KEY_A);
    expect(byUuid(store, KEY_A)).toMatchObject({ battery: 70, password: true, uiUnlocked: false, configRead: 'locked' });
    expect(byUuid(store, KEY_A)).not.toHaveProperty('configValues');
  });

  it('keeps the last settings read while reads fail, and takes the next one that works', async () => {
    const a = simDrone(KEY_A, { routes: [lan('10.0.5.2')] });
    const sim = simulator([a]);
    const store = fleetWith(sim);
    await store.sweep();
    await settle();
    const answer = sim.handlers.read_settings;
    const unreachable = () => {
      throw new CoreError('error sending request');
    };
    sim.handlers.read_settings = unreachable;
    sim.handlers.read_setting_values = unreachable;
    const seen = [];
    for (let read = 0; read < 2; read += 1) {
      await store.forcePoll(KEY_A);
      seen.push(byUuid(store, KEY_A));
    }
    a.settings = { ...(a.settings as SettingsAnswer), values: { 'camera.profile': 'narrow' }, fingerprint: 'f2' };
    sim.handlers.read_settings = (args) => answer?.(args);
    await store.forcePoll(KEY_A);
    seen.push(byUuid(store, KEY_A));
    expect(seen.map((record) => [record?.configRead, record?.config, record?.configValues])).toEqual([
      ['unavailable', 'f1', { 'camera.profile': 'wide' }],
      ['unavailable', 'f1', { 'camera.profile': 'wide' }],
      ['ok', 'f2', { 'camera.profile': 'narrow' }],
    ]);
  });

  it('polls at most six drones at once and applies every answer at the end', async () => {
    const drones = Array.from({ length: 10 }, (_, i) => simDrone(`${String(i).padStart(2, '0')}${'0'.repeat(30)}`, { routes: [lan(`10.0.5.${i + 10}`)] }));
    const sim = simulator(drones);
    const store = fleetWith(sim);
    const answer = sim.handlers.poll_drone;
    sim.handlers.poll_drone = () => ({ kind: 'unreachable' });
    await store.sweep();
    await settle(); // the sweep's own poll

    let inFlight = 0;
    let most = 0;
    const release: (() => void)[] = [];
    sim.handlers.poll_drone = async (args) => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise<void>((resolve) => release.push(resolve));
      inFlight -= 1;
      return answer?.(args);
    };
    const before = store.getSnapshot();
    const cycle = store.pollCycle();
    const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
    while (release.length > 0 || inFlight > 0) {
      await flush();
      expect(store.getSnapshot()).toBe(before);
      release.splice(0).forEach((go) => go());
      await flush();
    }
    await cycle;
    expect(most).toBe(POLL_IN_FLIGHT);
    expect(store.getSnapshot().drones.every((record) => !record.unpolled)).toBe(true);
  });

  it('keeps public routes the sweep itself found, even without a registration', async () => {
    const store = fleetWith(simulator([simDrone(KEY_A, { routes: [lan('100.96.7.20', 30, 'public')] })]));
    await store.sweep();
    await settle();
    clock += 2_500;
    await store.pollCycle();
    expect(byUuid(store, KEY_A)?.connections).toEqual([{ kind: 'public', address: '100.96.7.20', latencyMs: 30, reachable: true }]);
  });
});

// ---- registry -----------------------------------------------------------------------------

describe('public-address registry', () => {
  it('mirrors the cloud list: placeholders for new addresses, gone when the cloud drops them', async () => {
    const sim = simulator([simDrone(KEY_A, { routes: [lan('10.0.5.2')] })]);
    const store = fleetWith(sim);
    await store.sweep();
    await settle();
    publicDrones = [
      { address: 'abc', key: null },
      { address: 'relay.example', key: KEY_A.toUpperCase() },
    ];
    await store.syncRegistry(true);
    expect(byUuid(store, 'pending:abc')).toMatchObject({ id: 'P-1501E5', name: 'Falcon-443', group: 'Workspace', status: 'offline' });
    expect(byUuid(store, KEY_A)?.connections.map((c) => [c.kind, c.address, c.reachable])).toEqual([
      ['ethernet', '10.0.5.2', true],
      ['public', 'relay.example', false],
    ]);

    // Within 30 s an unforced sync does not ask again.
    publicDrones = [];
    await store.syncRegistry(false);
    expect(byUuid(store, 'pending:abc')).toBeDefined();
    clock += 30_000;
    await store.syncRegistry(false);
    expect(byUuid(store, 'pending:abc')).toBeUndefined();
    expect(byUuid(store, KEY_A)?.connections.map((c) => c.kind)).toEqual(['ethernet']);
  });

  it('a change of workspace forgets the old one’s addresses', async () => {
    let active = 'team';
    localStorage.setItem(`kalveron.korvane.active.v2.${encodeURIComponent(ME)}`, active);
    const workspace = { ...workspaceLink(new WorkspaceStore()), activeWorkspace: () => active };
    const store = new FleetStore({ core: simulator([]).core, hasCore: () => true, workspace, now: () => clock });
    publicDrones = [{ address: 'abc', key: null }];
    await store.syncRegistry(false);
    expect(uuids(store)).toEqual(['pending:abc']);

    active = 'other';
    publicDrones = [{ address: 'relay.example', key: null }];
    await store.syncRegistry(false);
    expect(uuids(store)).toEqual(['pending:relay.example']);
    expect(store.publicAddressOf('pending:abc')).toBeNull();
  });

  it('adds a drone by public address: registered without a key, shown pending, swept at once', async () => {
    const sim = simulator([]);
    const store = fleetWith(sim);
    const record = await store.addByPublicAddress('  Relay.Example.  ');
    expect(record).toMatchObject({ uuid: 'pending:relay.example', status: 'offline' });
    expect(store.getSnapshot().state).toBe('live');
    expect(cloudCalls('drones/public/')).toEqual([{ workspace: 'team', address: 'relay.example', key: null, by: ME }]);
    await vi.waitFor(() => expect(sim.count('list_drones')).toBe(1));
  });

  it('adding needs an active workspace', async () => {
    const store = fleetWith(simulator([]), { workspace: null });
    await expect(store.addByPublicAddress('relay.example')).rejects.toThrow('noWorkspaceYet');
    expect(uuids(store)).toEqual([]);
  });

  it('removing takes the address out of the cloud; a swept drone has none to remove', async () => {
    publicDrones = [{ address: 'relay.example', key: KEY_P }];
    const store = fleetWith(simulator([simDrone(KEY_A, { routes: [lan('10.0.5.2')] })]));
    await store.sweep();
    await settle();
    expect(await store.removeDrone(KEY_A)).toBe(false);
    expect(await store.removeDrone(KEY_P)).toBe(true);
    expect(cloudCalls('drones/public/delete/')).toEqual([{ workspace: 'team', address: 'relay.example', by: ME }]);
    expect(uuids(store)).toEqual([KEY_A]);
  });

  it('pushes an address a drone opened, and withdraws it once the drone closes it', async () => {
    const a = simDrone(KEY_A, { routes: [lan('10.0.5.2')], pub: { active: true, host: 'open.example', expires_in_s: 600, ssh_port: null } });
    const store = fleetWith(simulator([a]));
    await store.sweep();
    await settle();
    await vi.waitFor(() => expect(publicDrones).toEqual([{ address: 'open.example', key: KEY_A }]));
    expect(byUuid(store, KEY_A)).toMatchObject({ pubAddr: 'open.example', pubExpiresMin: 10 });

    a.pub = { active: false, host: '', expires_in_s: null, ssh_port: null };
    await store.forcePoll(KEY_A);
    await vi.waitFor(() => expect(publicDrones).toEqual([]));
    expect(byUuid(store, KEY_A)?.connections.map((c) => c.kind)).toEqual(['ethernet']);
  });
});

// ---- timers ----------------------------------------------------------------------------------

describe('timers', () => {
  it('run while someone subscribes: a sweep at once, then every 10 s, a poll every 2.5 s', async () => {
    vi.useFakeTimers();
    const sim = simulator([simDrone(KEY_A, { routes: [lan('10.0.5.2')] })]);
    const store = new FleetStore({ core: sim.core, hasCore: () => true, workspace: new WorkspaceStore() });
    const stop = store.subscribe(() => undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect([sim.count('list_drones'), sim.count('poll_drone')]).toEqual([1, 1]);
    await vi.advanceTimersByTimeAsync(10_000);
    // Four poll ticks and the sweep's own poll; a poll while another runs is not doubled.
    expect(sim.count('list_drones')).toBe(2);
    expect(sim.count('poll_drone')).toBeGreaterThanOrEqual(5);
    expect(sim.count('poll_drone')).toBeLessThanOrEqual(6);
    stop();
    const calls = sim.calls.length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sim.calls.length).toBe(calls);
  });
});

function workspaceLink(store: WorkspaceStore) {
  return {
    activeWorkspace: () => store.activeWorkspace(),
    addChangeListener: (listener: () => void) => store.addChangeListener(listener),
    listPublicDrones: () => store.listPublicDrones(),
    registerPublicDrone: (address: string, key: string | null) => store.registerPublicDrone(address, key),
    removePublicDrone: (address: string) => store.removePublicDrone(address),
  };
}
