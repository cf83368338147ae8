// Which of a drone's connections the interface talks over, given the route
// preference ("auto" or one kind) the page holds for it.

import { CONNECTION_KINDS, type Connection, type ConnectionKind, type DroneRecord, type RoutePreference } from './drone_record';

function ofKind(record: DroneRecord, kind: ConnectionKind): Connection | undefined {
  return record.connections.find((connection) => connection.kind === kind);
}

function firstReachable(record: DroneRecord): Connection | null {
  for (const kind of CONNECTION_KINDS) {
    const connection = ofKind(record, kind);
    if (connection?.reachable) return connection;
  }
  return null;
}

/**
 * "auto": the first reachable connection in kind order. One kind: that
 * connection when reachable, else the first reachable one, else that
 * connection even though it is down (so the page can show which it is).
 */
export function chooseRoute(record: DroneRecord, preference: RoutePreference): Connection | null {
  if (preference === 'auto') return firstReachable(record);
  const preferred = ofKind(record, preference);
  if (preferred?.reachable) return preferred;
  return firstReachable(record) ?? preferred ?? null;
}

/** "address:port" over the chosen connection, only when it is reachable. */
export function reachableAddress(record: DroneRecord, preference: RoutePreference, port: number): string | null {
  const route = chooseRoute(record, preference);
  if (route === null || !route.reachable) return null;
  // An IPv6 address needs brackets before a port.
  const host = route.address.includes(':') ? `[${route.address}]` : route.address;
  return `${host}:${port}`;
}

/** The address of the chosen connection when it is reachable (what drone commands take). */
export function reachableHost(record: DroneRecord, preference: RoutePreference): string | null {
  const route = chooseRoute(record, preference);
  return route !== null && route.reachable ? route.address : null;
}

/** The kind highlighted among the connection chips. */
export function activeKind(record: DroneRecord, preference: RoutePreference): ConnectionKind | null {
  return chooseRoute(record, preference)?.kind ?? null;
}
