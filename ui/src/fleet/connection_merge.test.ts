import { describe, expect, it } from 'vitest';
import { mergeConnections } from './connection_merge';
import type { Connection } from './drone_record';

const c = (kind: string, address: string, latencyMs: number, reachable: boolean): Connection =>
  ({ kind, address, latencyMs, reachable }) as Connection;

describe('connection merge', () => {
  it.each([
    ['a reachable one beats a faster unreachable one', [c('wifi', 'a', 3, false), c('wifi', 'b', 40, true)], ['b']],
    ['a later unreachable one never replaces a reachable one', [c('wifi', 'b', 40, true), c('wifi', 'a', 3, false)], ['b']],
    ['with equal reachability the lower latency wins', [c('lan', 'a', 30, true), c('lan', 'b', 12, true)], ['b']],
    ['a tie keeps the first', [c('lan', 'a', 12, true), c('lan', 'b', 12, true)], ['a']],
  ])('%s', (_case, input, addresses) => {
    expect(mergeConnections(input).map((connection) => connection.address)).toEqual(addresses);
  });

  it('sorts by kind, an unknown kind first', () => {
    const merged = mergeConnections([
      c('starlink', 's', 1, true),
      c('public', 'p', 1, true),
      c('ethernet', 'e', 1, true),
      c('radio', 'r', 1, true),
      c('lan', 'l', 1, true),
      c('wifi', 'w', 1, true),
    ]);
    expect(merged.map((connection) => connection.kind)).toEqual(['radio', 'ethernet', 'wifi', 'lan', 'public', 'starlink']);
  });
});
