import { describe, expect, it } from 'vitest';
import { placeholderRecord } from './discovered_record';
import type { Connection, DroneRecord, RoutePreference } from './drone_record';
import { activeKind, chooseRoute, reachableAddress } from './route_choice';

const drone = (connections: Connection[]): DroneRecord => ({ ...placeholderRecord('x', null), connections });
const up = (kind: Connection['kind'], address: string): Connection => ({ kind, address, latencyMs: 5, reachable: true });
const down = (kind: Connection['kind'], address: string): Connection => ({ kind, address, latencyMs: 5, reachable: false });

describe('route choice', () => {
  const cases: [string, Connection[], RoutePreference, string | null, string | null][] = [
    ['auto takes the first reachable by kind', [down('ethernet', 'e'), up('wifi', 'w'), up('lan', 'l')], 'auto', 'w', 'w:8080'],
    ['auto with nothing reachable has no route', [down('ethernet', 'e')], 'auto', null, null],
    ['a reachable preferred kind wins', [up('ethernet', 'e'), up('wifi', 'w')], 'wifi', 'w', 'w:8080'],
    ['a preferred kind that is down gives way to a reachable one', [up('ethernet', 'e'), down('wifi', 'w')], 'wifi', 'e', 'e:8080'],
    ['with nothing reachable the preferred one is named, without an address', [down('ethernet', 'e'), down('wifi', 'w')], 'wifi', 'w', null],
    ['a preferred kind the drone lacks falls back to auto', [up('lan', 'l')], 'starlink', 'l', 'l:8080'],
    ['no connections, no route', [], 'public', null, null],
    ['an IPv6 address is bracketed before the port', [up('lan', 'fd00:5::a')], 'auto', 'fd00:5::a', '[fd00:5::a]:8080'],
  ];
  it.each(cases)('%s', (_case, connections, preference, address, withPort) => {
    const record = drone(connections);
    expect(chooseRoute(record, preference)?.address ?? null).toBe(address);
    expect(reachableAddress(record, preference, 8080)).toBe(withPort);
    expect(activeKind(record, preference)).toBe(chooseRoute(record, preference)?.kind ?? null);
  });
});
