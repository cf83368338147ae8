import { describe, expect, it } from 'vitest';
import type { DroneRoute } from './core_answers';
import { linkQuality, placeholderRecord, recordFromDiscovered } from './discovered_record';

const KEY = '0123456789abcdef0123456789abcdef';

const route = (address: string, latency_ms: number, medium: DroneRoute['medium'], iface = '', reachable = true): DroneRoute => ({
  address,
  latency_ms,
  reachable,
  iface,
  medium,
});

describe('record from a discovered drone', () => {
  it('fills the record from the key and the routes', () => {
    const record = recordFromDiscovered({
      hkey: KEY,
      online: true,
      last_seen_s: 89,
      routes: [route('10.0.5.2', 12, 'ethernet', 'eth0'), route('192.168.7.30', 30, 'wifi', 'wlan0'), route('10.9.0.4', 50, 'unknown')],
    });
    expect(record).toMatchObject({
      uuid: KEY,
      id: '01234567',
      name: 'Vulcan-620',
      group: 'Discovered',
      status: 'online',
      lastSeenMin: 1,
      access: 'auto',
      linkQuality: 97,
      unpolled: true,
      modules: [],
      serial: '—',
      battery: null,
      pubAddr: null,
      pos: { x: 0.5, y: 0.5 },
    });
    expect(record.connections).toEqual([
      { kind: 'ethernet', address: '10.0.5.2', latencyMs: 12, reachable: true, iface: 'eth0' },
      { kind: 'wifi', address: '192.168.7.30', latencyMs: 30, reachable: true, iface: 'wlan0' },
      // "unknown" is a plain local network; an empty interface name is left out.
      { kind: 'lan', address: '10.9.0.4', latencyMs: 50, reachable: true },
    ]);
    expect(record).not.toHaveProperty('config');
    expect(record).not.toHaveProperty('noGps');
  });

  it.each([
    [[], 0],
    [[0], 97],
    [[20], 97],
    [[21], 88],
    [[60], 88],
    [[150], 72],
    [[151], 55],
    [[400], 55],
    [[401], 30],
    [[900, 45], 88],
  ])('link quality of latencies %j is %i', (latencies, quality) => {
    expect(linkQuality(latencies)).toBe(quality);
  });

  it('counts an unreachable route of latency 0 as a quick link', () => {
    const record = recordFromDiscovered({ hkey: KEY, online: false, last_seen_s: 0, routes: [route('10.0.0.9', 0, 'wifi', '', false)] });
    expect(record.linkQuality).toBe(97);
    expect(record.status).toBe('offline');
  });
});

describe('placeholder for a public address', () => {
  it('without a key is pending, named from the address hash', () => {
    expect(placeholderRecord('abc', null)).toMatchObject({
      uuid: 'pending:abc',
      id: 'P-1501E5',
      name: 'Falcon-443',
      group: 'Workspace',
      status: 'offline',
      linkQuality: 0,
      connections: [{ kind: 'public', address: 'abc', latencyMs: 0, reachable: false }],
    });
  });

  it('with a key stands under the key', () => {
    expect(placeholderRecord('abc', KEY)).toMatchObject({ uuid: KEY, id: '01234567', name: 'Falcon-443', group: 'Discovered' });
  });
});
