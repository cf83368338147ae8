// A drone's connections: at most one per kind, the better one kept, in the
// fixed order of preference.

import { CONNECTION_KINDS, type Connection } from './drone_record';

/** Place of a kind in the order of preference; an unknown kind sorts first. */
export function kindRank(kind: string): number {
  return (CONNECTION_KINDS as readonly string[]).indexOf(kind);
}

function better(later: Connection, kept: Connection): boolean {
  if (later.reachable !== kept.reachable) return later.reachable;
  return later.latencyMs < kept.latencyMs;
}

/** One connection per kind (reachable first, then the lower latency), sorted by kind. */
export function mergeConnections(connections: readonly Connection[]): Connection[] {
  const byKind = new Map<string, Connection>();
  for (const connection of connections) {
    const kept = byKind.get(connection.kind);
    if (kept === undefined || better(connection, kept)) byKind.set(connection.kind, connection);
  }
  // Map keeps first-seen order, and the sort is stable, so equal ranks keep it too.
  return [...byKind.values()].sort((a, b) => kindRank(a.kind) - kindRank(b.kind));
}

/** A `public` connection at `address` as the registry and the sweep add it. */
export function publicConnection(address: string, reachable: boolean): Connection {
  return { kind: 'public', address, latencyMs: 0, reachable };
}

export function withoutPublic(connections: readonly Connection[]): Connection[] {
  return connections.filter((connection) => connection.kind !== 'public');
}

export function markedUnreachable(connections: readonly Connection[]): Connection[] {
  return connections.map((connection) => (connection.reachable ? { ...connection, reachable: false } : connection));
}

/** The addresses of a record's connections, in connection order (what poll and probe try). */
export function connectionAddresses(connections: readonly Connection[]): string[] {
  return connections.map((connection) => connection.address);
}
