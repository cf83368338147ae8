// Small drone records for the overview's tests, built the way a sweep builds them.

import type { DroneRecord } from '../../fleet/drone_record';
import type { DroneRoute } from '../../core/discovery';
import { recordFromDiscovered } from '../../fleet/discovered_record';

/** A swept drone whose key is `n` repeated, with routes given as "medium:address" ("!" marks one down). */
export function testDrone(n: number, routes: readonly string[], patch: Partial<DroneRecord> = {}): DroneRecord {
  const hkey = String(n % 10).repeat(32).replace(/^./, 'a');
  const parsed = routes.map((text): DroneRoute => {
    const down = text.startsWith('!');
    const [medium = 'unknown', address = ''] = (down ? text.slice(1) : text).split(':');
    return { address, latency_ms: 10, reachable: !down, iface: '', medium: medium as DroneRoute['medium'] };
  });
  return { ...recordFromDiscovered({ hkey, routes: parsed, online: true, last_seen_s: 0 }), ...patch };
}
