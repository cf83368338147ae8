// The fleet shown when the interface runs without its core (a plain browser
// during development, screenshots): made-up drones, satellite terminals,
// activity, configurations, map sets and builds. Addresses are private or
// documentation ranges and reserved names; nothing here is a real host.

import type { SavedConfig } from '../cloud/cloud_api';
import type { EventKind, EventLevel, FeedEvent } from '../cloud/feed_event';
import { feedTime } from '../cloud/feed_time';
import { addressHash, generatedName } from './drone_naming';
import type { BuildModuleId, Connection, DroneRecord } from './drone_record';
import { applyPatch, type RecordPatch } from './record_patch';

/** Where the demonstration fleet flies. */
export const DEMO_CENTRE = { lat: 50.4501, lng: 30.5234 } as const;

export const DEMO_SUBNETS: readonly string[] = ['mock'];

// ---- builds and map sets ------------------------------------------------------

export interface DemoBuild {
  name: string;
  module: BuildModuleId;
  version: string;
  /** Release date, year-month-day. */
  released: string;
  key: string;
}

export const DEMO_BUILDS: readonly DemoBuild[] = [
  { name: 'Helmor 3.2.0 Steady Hand', module: 'helmor', version: '3.2.0', released: '2026-07-28', key: 'hm-3.2.0-demo' },
  { name: 'Helmor 3.1.4 Crosswind', module: 'helmor', version: '3.1.4', released: '2026-05-02', key: 'hm-3.1.4-demo' },
  { name: 'Drovik 1.8.3 Far Field', module: 'drovik', version: '1.8.3', released: '2026-07-15', key: 'dv-1.8.3-demo' },
  { name: 'Drovik 1.7.9 Lantern', module: 'drovik', version: '1.7.9', released: '2026-03-21', key: 'dv-1.7.9-demo' },
];

/** The demonstration build of a version, if there is one. */
export function demoBuildOfVersion(version: string): DemoBuild | undefined {
  return DEMO_BUILDS.find((build) => build.version === version);
}

export interface DemoMapSet {
  id: string;
  name: string;
  region: string;
  sizeMb: number;
  updated: string;
}

export const DEMO_MAP_SETS: readonly DemoMapSet[] = [
  { id: 'maps-river-east', name: 'River East', region: 'East bank, 40 km²', sizeMb: 412, updated: '2026-07-30' },
  { id: 'maps-old-town', name: 'Old Town', region: 'City centre, 18 km²', sizeMb: 236, updated: '2026-06-11' },
  { id: 'maps-north-fields', name: 'North Fields', region: 'Farmland north, 95 km²', sizeMb: 780, updated: '2026-05-19' },
];

// ---- configurations ------------------------------------------------------------

export interface DemoConfig extends SavedConfig {
  /** Fingerprint a drone carrying this configuration reports. */
  fingerprint: string;
}

export const DEMO_CONFIGS: readonly DemoConfig[] = [
  {
    id: 'cfg-survey',
    name: 'Survey, slow and steady',
    fingerprint: '5b1c0e9a7d24f310',
    settings: { 'camera.profile': 'survey', 'flight.max_speed_ms': '8', 'recorder.required_free_gb': '4' },
  },
  {
    id: 'cfg-patrol',
    name: 'Perimeter patrol',
    fingerprint: 'c08e41d2b9a6f573',
    settings: { 'camera.profile': 'wide', 'flight.max_speed_ms': '14', 'recorder.required_free_gb': '8' },
  },
  {
    id: 'cfg-night',
    name: 'Night watch',
    fingerprint: '9e27f0c3a15b6d84',
    settings: { 'camera.profile': 'thermal', 'flight.max_speed_ms': '10', 'lights.beacon': 'on' },
  },
  {
    id: 'cfg-training',
    name: 'Training, limits on',
    fingerprint: '21d9b7e04c8a3f65',
    settings: { 'flight.max_speed_ms': '5', 'flight.max_altitude_m': '40', 'geofence.radius_m': '300' },
  },
  {
    id: 'cfg-delivery',
    name: 'Light delivery',
    fingerprint: 'f4a63c1e08b7d592',
    settings: { 'payload.release': 'manual', 'flight.max_speed_ms': '12', 'recorder.required_free_gb': '2' },
  },
];

// ---- drones ----------------------------------------------------------------------

function link(kind: Connection['kind'], address: string, latencyMs: number, reachable = true, iface?: string): Connection {
  return iface === undefined ? { kind, address, latencyMs, reachable } : { kind, address, latencyMs, reachable, iface };
}

interface DemoDroneShape {
  uuid: string;
  group: string;
  sector: string;
  grid: string;
  serial: string;
  status: 'online' | 'offline';
  lastSeenMin: number;
  connections: Connection[];
  battery: number | null;
  at: [number, number];
  heading: number;
  altitude: number;
  speed: number;
  builds: Partial<Record<'helmor' | 'drovik' | 'carrun' | 'sevrin', string>>;
  extra?: RecordPatch;
}

function demoConfig(index: number): DemoConfig {
  const config = DEMO_CONFIGS[index];
  if (config === undefined) throw new Error(`no demonstration configuration ${index}`);
  return config;
}

function demoDrone(shape: DemoDroneShape): DroneRecord {
  const online = shape.status === 'online';
  const modules = Object.keys(shape.builds) as DroneRecord['modules'][number][];
  const lowest = Math.min(...shape.connections.map((connection) => connection.latencyMs));
  const [lat, lng] = shape.at;
  const record: DroneRecord = {
    uuid: shape.uuid,
    id: shape.uuid.slice(0, 8).toUpperCase(),
    name: generatedName(shape.uuid),
    group: shape.group,
    status: shape.status,
    lastSeenMin: shape.lastSeenMin,
    connections: shape.connections,
    access: 'auto',
    linkQuality: online ? Math.max(30, Math.min(99, Math.round(100 - lowest / 3))) : 0,
    unpolled: false,
    modules,
    builds: shape.builds,
    board: `HELMOR-${shape.builds.helmor ?? '3.1.4'}-rc`,
    buildDate: '2026-07-28',
    serial: shape.serial,
    sector: shape.sector,
    grid: shape.grid,
    battery: shape.battery,
    packAttached: shape.battery !== null,
    tempC: online ? 41 + (shape.heading % 17) : null,
    cpuPct: online ? 18 + (shape.heading % 40) : null,
    altitudeM: online ? shape.altitude : 0,
    vspeedMs: online ? 0.4 : 0,
    rollDeg: online ? 1.5 : 0,
    pitchDeg: online ? -2.2 : 0,
    headingDeg: shape.heading,
    speedMs: online ? shape.speed : 0,
    voltageV: shape.battery === null ? null : Math.round((19.8 + (shape.battery / 100) * 5.4) * 10) / 10,
    currentA: online && shape.battery !== null ? 11.6 : null,
    throttlePct: online ? 46 : 0,
    flightMin: online ? 7 + (shape.heading % 30) : 0,
    mavlink: online,
    camera: true,
    cameraLive: online,
    cameraId: `cam-${shape.uuid.slice(0, 4)}`,
    password: true,
    uiUnlocked: online,
    sdLocked: true,
    pubAddr: null,
    pubExpiresMin: null,
    lat,
    lng,
    pos: { x: 0.5 + (lng - DEMO_CENTRE.lng) * 4, y: 0.5 - (lat - DEMO_CENTRE.lat) * 6 },
    config: demoConfig(0).fingerprint,
    configRead: 'ok',
    configValues: demoConfig(0).settings,
    cameraOptions: ['survey', 'wide', 'thermal'],
    maps: 'River East',
  };
  return applyPatch(record, shape.extra ?? {});
}

export const DEMO_FLEET: readonly DroneRecord[] = [
  demoDrone({
    uuid: 'a3f29c0e7b4d4e1f9c2a6b8d0e1f2a3b',
    group: 'Survey',
    sector: 'North',
    grid: 'N-04',
    serial: 'KV-24-0117',
    status: 'online',
    lastSeenMin: 0,
    connections: [link('ethernet', '10.0.5.21', 4, true, 'eth0'), link('wifi', '192.168.7.21', 18, true, 'wlan0')],
    battery: 92,
    at: [50.4712, 30.5018],
    heading: 42,
    altitude: 86,
    speed: 7.4,
    builds: { helmor: '3.2.0', drovik: '1.8.3' },
  }),
  demoDrone({
    uuid: 'b71e04c95a2f4b8c8d3e5f6a7b8c9d0e',
    group: 'Survey',
    sector: 'North',
    grid: 'N-07',
    serial: 'KV-24-0121',
    status: 'online',
    lastSeenMin: 0,
    connections: [link('wifi', '192.168.7.34', 26, true, 'wlan0'), link('starlink', '100.96.7.34', 48, true)],
    battery: 64,
    at: [50.4655, 30.5472],
    heading: 118,
    altitude: 120,
    speed: 9.1,
    builds: { helmor: '3.1.4', drovik: '1.8.3', sevrin: '0.2.7' },
    extra: { config: demoConfig(1).fingerprint, configValues: demoConfig(1).settings, maps: undefined },
  }),
  demoDrone({
    uuid: 'c5d8e1f2a3b44c5d9e6f7a8b9c0d1e2f',
    group: 'Patrol',
    sector: 'East',
    grid: 'E-02',
    serial: 'KV-23-0944',
    status: 'online',
    lastSeenMin: 0,
    connections: [link('lan', '10.20.30.40', 9), link('public', '203.0.113.40', 61)],
    battery: 17,
    at: [50.4428, 30.5631],
    heading: 205,
    altitude: 64,
    speed: 11.2,
    builds: { helmor: '3.2.0' },
    extra: { pubAddr: 'patrol-east.relay.invalid', pubExpiresMin: 42, password: false, sdLocked: false },
  }),
  demoDrone({
    uuid: 'd09f8e7d6c5b4a39a8b7c6d5e4f3a2b1',
    group: 'Patrol',
    sector: 'East',
    grid: 'E-05',
    serial: 'KV-23-0951',
    status: 'online',
    lastSeenMin: 0,
    connections: [link('public', '198.51.100.17', 142), link('starlink', '100.96.7.17', 95, false)],
    battery: 38,
    at: [50.4371, 30.5402],
    heading: 301,
    altitude: 0,
    speed: 0,
    builds: { helmor: '3.1.4', carrun: '0.4.0' },
    extra: { noGps: true, pred: { lat: 50.4374, lng: 30.5398 }, tempC: 63, mavlink: false },
  }),
  demoDrone({
    uuid: 'e4c3b2a1f0e94d8c8b7a6f5e4d3c2b1a',
    group: 'Delivery',
    sector: 'South',
    grid: 'S-01',
    serial: 'KV-25-0032',
    status: 'online',
    lastSeenMin: 0,
    connections: [link('ethernet', '10.0.5.52', 3, true, 'eth0'), link('wifi', '192.168.7.52', 14, false, 'wlan0')],
    battery: 77,
    at: [50.4289, 30.5117],
    heading: 12,
    altitude: 48,
    speed: 6.3,
    builds: { helmor: '3.2.0', drovik: '1.7.9', carrun: '0.4.0' },
    extra: { camera: false, cameraLive: false, cameraId: undefined, cameraOptions: undefined, config: demoConfig(4).fingerprint, configValues: demoConfig(4).settings },
  }),
  demoDrone({
    uuid: 'f6a5b4c3d2e14f0a9b8c7d6e5f4a3b2c',
    group: 'Delivery',
    sector: 'South',
    grid: 'S-03',
    serial: 'KV-25-0040',
    status: 'offline',
    lastSeenMin: 47,
    connections: [link('wifi', '192.168.7.66', 31, false, 'wlan0')],
    battery: null,
    at: [50.4203, 30.5296],
    heading: 90,
    altitude: 0,
    speed: 0,
    builds: { helmor: '3.1.4' },
    extra: { packAttached: false, maps: undefined },
  }),
  demoDrone({
    uuid: '0a1b2c3d4e5f46a7b8c9d0e1f2a3b4c5',
    group: 'Training',
    sector: 'West',
    grid: 'W-02',
    serial: 'KV-22-0405',
    status: 'offline',
    lastSeenMin: 190,
    connections: [link('lan', '10.20.30.71', 22, false), link('public', '192.0.2.71', 88, false)],
    battery: 45,
    at: [50.4548, 30.4783],
    heading: 160,
    altitude: 0,
    speed: 0,
    builds: { helmor: '3.0.8' },
    extra: { config: demoConfig(3).fingerprint, configValues: demoConfig(3).settings, sdLocked: false },
  }),
  demoDrone({
    uuid: '1b2c3d4e5f6a47b8c9d0e1f2a3b4c5d6',
    group: 'Training',
    sector: 'West',
    grid: 'W-06',
    serial: 'KV-22-0411',
    status: 'online',
    lastSeenMin: 0,
    connections: [link('ethernet', '10.0.5.83', 6, true, 'eth1'), link('wifi', '192.168.7.83', 22, true, 'wlan0'), link('lan', '10.20.30.83', 35)],
    battery: 85,
    at: [50.4597, 30.4951],
    heading: 250,
    altitude: 32,
    speed: 4.8,
    builds: { helmor: '3.2.0', drovik: '1.8.3', carrun: '0.4.0', sevrin: '0.2.7' },
    extra: { pubAddr: 'training-west.relay.invalid', pubExpiresMin: null, config: demoConfig(2).fingerprint, configValues: demoConfig(2).settings },
  }),
];

/** A demonstration record for an address typed without the core: online over that address. */
export function demoRecordFor(address: string): DroneRecord {
  const key = addressHash(address);
  return demoDrone({
    uuid: key,
    group: 'Workspace',
    sector: '—',
    grid: '—',
    serial: '—',
    status: 'online',
    lastSeenMin: 0,
    connections: [link('public', address, 54)],
    battery: 71,
    at: [DEMO_CENTRE.lat + 0.012, DEMO_CENTRE.lng - 0.021],
    heading: 75,
    altitude: 40,
    speed: 5.5,
    builds: { helmor: '3.1.4' },
    extra: { unpolled: true, maps: undefined, config: undefined, configValues: undefined, configRead: undefined },
  });
}

// ---- satellite terminals ---------------------------------------------------------

export type SignalGrade = 'excellent' | 'good' | 'fair' | 'poor';

export interface DemoTerminal {
  id: string;
  model: string;
  status: 'online' | 'offline';
  /** Id of the drone it carries, or null. */
  drone: string | null;
  uptime: string;
  signal: SignalGrade;
  latencyMs: number;
  jitterMs: number;
  lossPct: number;
  address: string;
  relay: string;
  downMbps: number;
  upMbps: number;
}

function droneId(index: number): string | null {
  return DEMO_FLEET[index]?.id ?? null;
}

export const DEMO_TERMINALS: readonly DemoTerminal[] = [
  { id: 'SAT-01', model: 'Dish Mini', status: 'online', drone: droneId(1), uptime: '6d 4h', signal: 'excellent', latencyMs: 38, jitterMs: 4, lossPct: 0.1, address: '100.96.7.34', relay: 'relay-a.invalid', downMbps: 182, upMbps: 21 },
  { id: 'SAT-02', model: 'Dish Mini', status: 'online', drone: droneId(3), uptime: '2d 19h', signal: 'fair', latencyMs: 95, jitterMs: 18, lossPct: 2.4, address: '100.96.7.17', relay: 'relay-b.invalid', downMbps: 64, upMbps: 8 },
  { id: 'SAT-03', model: 'Dish Standard', status: 'online', drone: null, uptime: '11d 2h', signal: 'good', latencyMs: 46, jitterMs: 7, lossPct: 0.4, address: '100.96.7.90', relay: 'relay-a.invalid', downMbps: 140, upMbps: 17 },
  { id: 'SAT-04', model: 'Dish Standard', status: 'offline', drone: droneId(5), uptime: '0m', signal: 'poor', latencyMs: 0, jitterMs: 0, lossPct: 100, address: '100.96.7.66', relay: '—', downMbps: 0, upMbps: 0 },
  { id: 'SAT-05', model: 'Dish Flat', status: 'online', drone: droneId(7), uptime: '3d 8h', signal: 'good', latencyMs: 52, jitterMs: 9, lossPct: 0.7, address: '100.96.7.83', relay: 'relay-c.invalid', downMbps: 121, upMbps: 14 },
];

/** The demonstration terminal assigned to a drone id, if any. */
export function demoTerminalFor(droneIdText: string): DemoTerminal | undefined {
  return DEMO_TERMINALS.find((terminal) => terminal.drone === droneIdText);
}

// ---- activity -----------------------------------------------------------------------

type EventSeed = [hoursAgo: number, kind: EventKind, level: EventLevel, title: string, detail: string, tags: string[]];

const A = DEMO_FLEET.map((drone) => drone.id);
const at = (i: number) => A[i] ?? 'DRONE';

// Newest first, over about six days; every kind and level appears.
const EVENT_SEEDS: readonly EventSeed[] = [
  [0.1, 'battery', 'crit', `Battery at 17% on ${at(2)}`, 'Return advised before the next leg', [at(2)]],
  [0.3, 'link', 'warn', `Weak link on ${at(3)}`, 'Public route at 142 ms', [at(3), 'public']],
  [0.5, 'device', 'crit', `Overheating on ${at(3)}`, 'Board at 63 °C', [at(3)]],
  [0.8, 'flight', 'ok', `${at(0)} took off`, 'Survey leg 3 of 5', [at(0)]],
  [1.1, 'config', 'ok', 'Configuration “Survey, slow and steady” applied', `Sent to ${at(0)}`, [at(0)]],
  [1.4, 'starlink', 'info', 'SAT-02 switched relay', 'relay-b.invalid now carries the feed', ['SAT-02']],
  [1.9, 'control', 'info', `Manual control taken on ${at(7)}`, 'Keyboard pad', [at(7)]],
  [2.2, 'control', 'ok', `Manual control released on ${at(7)}`, 'Back to autonomy', [at(7)]],
  [2.6, 'build', 'ok', `Helmor 3.2.0 → ${at(4)}`, 'Install build: done', [at(4), 'Helmor 3.2.0']],
  [3.0, 'maps', 'ok', 'Map set River East shared', `Sent to ${at(0)} and ${at(1)}`, ['River East']],
  [3.5, 'member', 'info', 'An operator joined the workspace', 'Role: Operator', ['people']],
  [4.0, 'auth', 'info', 'Signed in on a new computer', 'Desktop program', ['account']],
  [4.6, 'cloud', 'ok', 'Public drones synced', '2 addresses registered', ['cloud']],
  [5.2, 'system', 'info', `Camera opened on ${at(1)}`, 'Live video', [at(1)]],
  [6.0, 'link', 'ok', `${at(7)} reached over Ethernet`, 'Route changed from Wi-Fi', [at(7), 'ethernet']],
  [7.3, 'device', 'warn', `SD card open on ${at(2)}`, 'Records can be changed on board', [at(2)]],
  [8.1, 'battery', 'warn', `Battery at 38% on ${at(3)}`, 'Below the patrol reserve', [at(3)]],
  [9.4, 'flight', 'ok', `${at(1)} landed`, 'Pad 2', [at(1)]],
  [10.2, 'starlink', 'crit', 'SAT-04 offline', `Carried ${at(5)}`, ['SAT-04', at(5)]],
  [11.8, 'system', 'ok', `${at(5)} went offline`, 'Last seen over Wi-Fi', [at(5)]],
  [13.0, 'build', 'warn', `Drovik 1.8.3 → ${at(4)}`, 'Install build: failed, download interrupted', [at(4), 'Drovik 1.8.3']],
  [14.5, 'config', 'warn', `Configuration not applied on ${at(6)}`, 'The drone asked for its password', [at(6)]],
  [16.2, 'cloud', 'info', 'Activity delivered after reconnecting', '4 records', ['cloud']],
  [18.0, 'maps', 'info', 'Map set Old Town updated', '236 MB', ['Old Town']],
  [20.5, 'device', 'ok', `SD card locked on ${at(0)}`, 'Records protected', [at(0)]],
  [23.0, 'member', 'ok', 'Invitation accepted', 'Role: Viewer', ['people']],
  [25.4, 'auth', 'warn', 'Sign-in refused', 'Wrong password, three tries', ['account']],
  [27.9, 'flight', 'warn', `${at(3)} lost satellite positioning`, 'Flying on the vision estimate', [at(3)]],
  [30.1, 'link', 'info', `${at(2)} opened a public address`, 'Closes in 60 min', [at(2), 'public']],
  [32.6, 'battery', 'ok', `Pack swapped on ${at(4)}`, 'Battery at 100%', [at(4)]],
  [35.0, 'control', 'warn', `Control link lossy on ${at(7)}`, '4% packets lost', [at(7)]],
  [37.5, 'starlink', 'ok', 'SAT-01 back to excellent signal', '38 ms', ['SAT-01']],
  [40.2, 'system', 'crit', `${at(6)} stopped answering`, 'Both routes down', [at(6)]],
  [42.8, 'build', 'info', 'Helmor 3.2.0 is available', 'Steady Hand', ['Helmor 3.2.0']],
  [45.0, 'config', 'info', 'Configuration “Night watch” saved', `From ${at(7)}`, ['Night watch']],
  [47.7, 'cloud', 'warn', 'Cloud out of reach', 'Activity kept on this computer', ['cloud']],
  [50.3, 'maps', 'warn', `No maps on ${at(1)}`, 'Drovik runs without a map set', [at(1)]],
  [53.0, 'member', 'warn', 'Invitation expired', 'Not accepted within 7 days', ['people']],
  [55.6, 'auth', 'ok', 'Password changed', 'All other sign-ins ended', ['account']],
  [58.1, 'flight', 'crit', `${at(3)} aborted its mission`, 'Geofence reached', [at(3)]],
  [60.9, 'device', 'info', `${at(1)} rebooted`, 'Requested from the overview', [at(1)]],
  [63.4, 'battery', 'info', `Charging finished on ${at(5)}`, 'Pack ready', [at(5)]],
  [66.0, 'link', 'crit', `No route to ${at(6)}`, 'Every connection unreachable', [at(6)]],
  [68.7, 'starlink', 'warn', 'SAT-02 signal fair', '95 ms, 2.4% loss', ['SAT-02']],
  [71.2, 'control', 'crit', `Control refused on ${at(3)}`, 'No MAVLink', [at(3)]],
  [73.9, 'system', 'warn', `${at(2)} has no password`, 'Anyone on its network can change it', [at(2)]],
  [76.5, 'build', 'crit', `Helmor 3.1.4 → ${at(6)}`, 'Install build: failed, drone unreachable', [at(6), 'Helmor 3.1.4']],
  [79.0, 'config', 'crit', 'Configuration copy failed', 'The source drone returned no settings', [at(5)]],
  [81.8, 'cloud', 'crit', 'Public drone could not be registered', 'No active workspace', ['cloud']],
  [84.4, 'maps', 'crit', 'Map set North Fields failed to load', 'Storage full', ['North Fields']],
  [87.0, 'member', 'crit', 'Owner left the workspace', 'Ownership moved to an admin', ['people']],
  [89.6, 'auth', 'crit', 'Session expired', 'Signed out after 30 days', ['account']],
  [92.3, 'flight', 'info', `${at(0)} mission planned`, '5 legs, 42 min', [at(0)]],
  [95.0, 'device', 'ok', `${at(4)} shut down`, 'After landing', [at(4)]],
  [97.6, 'battery', 'crit', `Battery at 9% on ${at(6)}`, 'Landed on reserve', [at(6)]],
  [100.2, 'link', 'ok', `${at(1)} reached over Wi-Fi`, '26 ms', [at(1), 'wifi']],
  [103.0, 'starlink', 'info', 'SAT-05 assigned', `Carries ${at(7)}`, ['SAT-05', at(7)]],
  [105.5, 'control', 'info', 'Controller added', 'Simulated controller', ['control']],
  [108.1, 'system', 'info', 'Demonstration data loaded', 'The core is not running', ['system']],
  [110.8, 'build', 'ok', `Drovik 1.8.3 → ${at(0)}`, 'Install build: done', [at(0), 'Drovik 1.8.3']],
  [113.4, 'config', 'ok', 'Configuration “Perimeter patrol” applied', `Sent to ${at(1)}`, [at(1)]],
  [116.0, 'maps', 'ok', 'Map set North Fields downloaded', '780 MB', ['North Fields']],
  [118.7, 'cloud', 'ok', 'Workspace created', 'Demonstration workspace', ['cloud']],
  [121.3, 'member', 'info', 'Role changed to Admin', 'Ownership unchanged', ['people']],
  [124.0, 'auth', 'ok', 'Account verified', 'E-mail confirmed', ['account']],
  [126.6, 'flight', 'ok', `${at(2)} patrol finished`, '3 laps', [at(2)]],
  [129.2, 'device', 'warn', `${at(5)} reported a camera fault`, 'Stream restarted', [at(5)]],
  [131.9, 'link', 'warn', `${at(4)} lost Wi-Fi`, 'Still reached over Ethernet', [at(4), 'wifi']],
  [134.5, 'starlink', 'ok', 'SAT-03 online', 'Unassigned', ['SAT-03']],
  [137.2, 'system', 'ok', 'Fleet sweep finished', '8 drones', ['system']],
];

function demoEvents(now: number): FeedEvent[] {
  return EVENT_SEEDS.map(([hoursAgo, kind, level, title, detail, tags], i) => ({
    id: `demo-${i + 1}`,
    kind,
    level,
    title,
    detail,
    tags,
    ...feedTime(new Date(now - hoursAgo * 3_600_000).toISOString()),
  }));
}

/** Seventy demonstration activity events, newest first, dated back from when the interface started. */
export const DEMO_EVENTS: FeedEvent[] = demoEvents(Date.now());
