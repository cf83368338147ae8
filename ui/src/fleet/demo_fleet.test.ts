import { describe, expect, it } from 'vitest';
import { EVENT_KINDS, EVENT_LEVELS } from '../cloud/feed_event';
import { DEMO_BUILDS, DEMO_CONFIGS, DEMO_EVENTS, DEMO_FLEET, DEMO_MAP_SETS, DEMO_TERMINALS } from './demo_fleet';

// Private, shared and documentation ranges, or names under the reserved .invalid.
const MADE_UP = /^(10\.|192\.168\.|100\.(6[4-9]|[7-9]\d|1[01]\d|12[0-7])\.|192\.0\.2\.|198\.51\.100\.|203\.0\.113\.)|\.invalid$/;

describe('demonstration data', () => {
  it('has the promised shape', () => {
    expect(DEMO_FLEET).toHaveLength(8);
    expect(new Set(DEMO_FLEET.map((drone) => drone.status))).toEqual(new Set(['online', 'offline']));
    const batteries = DEMO_FLEET.map((drone) => drone.battery).filter((battery): battery is number => battery !== null);
    expect([Math.min(...batteries), Math.max(...batteries)]).toEqual([17, 92]);
    expect(DEMO_FLEET.some((drone) => drone.battery === null)).toBe(true);
    expect(DEMO_FLEET.some((drone) => drone.noGps === true && drone.pred !== undefined)).toBe(true);
    expect(DEMO_FLEET.every((drone) => /^[0-9a-f]{32}$/.test(drone.uuid))).toBe(true);
    expect([DEMO_TERMINALS.length, DEMO_CONFIGS.length, DEMO_MAP_SETS.length, DEMO_BUILDS.length]).toEqual([5, 5, 3, 4]);
  });

  it('has seventy events covering every kind and level', () => {
    expect(DEMO_EVENTS).toHaveLength(70);
    expect(new Set(DEMO_EVENTS.map((event) => event.kind))).toEqual(new Set(EVENT_KINDS));
    expect(new Set(DEMO_EVENTS.map((event) => event.level))).toEqual(new Set(EVENT_LEVELS));
    expect(new Set(DEMO_EVENTS.map((event) => event.id)).size).toBe(70);
  });

  it('names no real host', () => {
    const addresses = [
      ...DEMO_FLEET.flatMap((drone) => [...drone.connections.map((c) => c.address), ...(drone.pubAddr === null ? [] : [drone.pubAddr])]),
      ...DEMO_TERMINALS.flatMap((terminal) => [terminal.address, ...(terminal.relay === '—' ? [] : [terminal.relay])]),
    ];
    expect(addresses.filter((address) => !MADE_UP.test(address))).toEqual([]);
  });
});
