import { describe, expect, it } from 'vitest';
import { searchFleet, type SearchableDrone } from './fleet_search';

function drone(n: number, over: Partial<SearchableDrone> = {}): SearchableDrone {
  return {
    uuid: `uuid-${n}`,
    name: `Drone ${n}`,
    displayName: `Drone ${n}`,
    id: `KV-${String(n).padStart(3, '0')}`,
    serial: `SN${1000 + n}`,
    group: 'Alpha',
    sector: 'North',
    ...over,
  };
}

const FLEET = [
  drone(1, { displayName: 'Hawk', group: 'Bravo' }),
  drone(2, { sector: 'Harbour' }),
  drone(3, { serial: 'ZX-77' }),
  drone(4, { name: 'Old name', displayName: 'Renamed' }),
];

describe('fleet search', () => {
  it.each([
    ['', []],
    ['   ', []],
    ['  HAWK ', ['uuid-1']],
    ['bravo', ['uuid-1']],
    ['harb', ['uuid-2']],
    ['zx-77', ['uuid-3']],
    ['kv-004', ['uuid-4']],
    ['renamed', ['uuid-4']],
    ['old name', []],
    ['nothing like it', []],
  ])('%j finds %j', (query, uuids) => {
    expect(searchFleet(FLEET, query).map((d) => d.uuid)).toEqual(uuids);
  });

  it('lists only the first 8 matches, in fleet order', () => {
    const many = Array.from({ length: 12 }, (_, i) => drone(i + 1));
    expect(searchFleet(many, 'alpha').map((d) => d.uuid)).toEqual(many.slice(0, 8).map((d) => d.uuid));
  });
});
