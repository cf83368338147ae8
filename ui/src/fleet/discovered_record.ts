// Drone records made from what discovery reports, and the placeholders that
// stand for a registered public address until its drone answers.

import type { DiscoveredDrone, Medium } from './core_answers';
import { mergeConnections } from './connection_merge';
import { addressHash, generatedName } from './drone_naming';
import { PENDING_PREFIX, type Connection, type ConnectionKind, type DroneRecord } from './drone_record';

export const DISCOVERED_GROUP = 'Discovered';
export const WORKSPACE_GROUP = 'Workspace';
export const NO_VALUE = '—';

// Lowest latency (ms) at or below which each link quality applies.
const LINK_QUALITY_BANDS: readonly (readonly [number, number])[] = [
  [20, 97],
  [60, 88],
  [150, 72],
  [400, 55],
];
const LINK_QUALITY_SLOW = 30;

/** Link quality from the lowest latency over all routes, reachable or not; 0 without routes. */
export function linkQuality(latencies: readonly number[]): number {
  if (latencies.length === 0) return 0;
  const lowest = Math.min(...latencies);
  for (const [limit, quality] of LINK_QUALITY_BANDS) if (lowest <= limit) return quality;
  return LINK_QUALITY_SLOW;
}

function kindOf(medium: Medium): ConnectionKind {
  // The core cannot tell what an address on a plain local network is.
  return medium === 'unknown' ? 'lan' : medium;
}

export function recordFromDiscovered(drone: DiscoveredDrone): DroneRecord {
  const connections = mergeConnections(
    drone.routes.map((route): Connection => {
      const connection: Connection = {
        kind: kindOf(route.medium),
        address: route.address,
        latencyMs: route.latency_ms,
        reachable: route.reachable,
      };
      if (route.iface !== '') connection.iface = route.iface;
      return connection;
    }),
  );
  return {
    uuid: drone.hkey,
    id: drone.hkey.slice(0, 8).toUpperCase(),
    name: generatedName(drone.hkey),
    group: DISCOVERED_GROUP,
    status: drone.online ? 'online' : 'offline',
    lastSeenMin: Math.round(drone.last_seen_s / 60),
    connections,
    access: 'auto',
    linkQuality: linkQuality(drone.routes.map((route) => route.latency_ms)),
    unpolled: true,
    modules: [],
    builds: {},
    board: '',
    serial: NO_VALUE,
    sector: NO_VALUE,
    grid: NO_VALUE,
    battery: null,
    tempC: null,
    cpuPct: null,
    altitudeM: null,
    vspeedMs: null,
    rollDeg: null,
    pitchDeg: null,
    headingDeg: null,
    speedMs: null,
    voltageV: null,
    currentA: null,
    throttlePct: null,
    flightMin: null,
    mavlink: false,
    camera: false,
    cameraLive: false,
    password: false,
    uiUnlocked: false,
    sdLocked: false,
    pubAddr: null,
    pubExpiresMin: null,
    lat: 0,
    lng: 0,
    pos: { x: 0.5, y: 0.5 },
  };
}

/** The uuid a public address stands under: its key, or "pending:" and the address. */
export function registryUuid(address: string, key: string | null): string {
  return key === null || key === '' ? PENDING_PREFIX + address : key;
}

/** The record shown for a registered public address before (or without) its drone answering. */
export function placeholderRecord(address: string, key: string | null): DroneRecord {
  const known = key !== null && key !== '';
  const hash = addressHash(address);
  const record = recordFromDiscovered({
    hkey: registryUuid(address, key),
    online: false,
    last_seen_s: 0,
    routes: [{ address, latency_ms: 0, reachable: false, iface: '', medium: 'public' }],
  });
  return {
    ...record,
    name: generatedName(hash),
    ...(known ? {} : { id: `P-${hash.slice(0, 6).toUpperCase()}`, group: WORKSPACE_GROUP }),
    status: 'offline',
    linkQuality: 0,
  };
}
