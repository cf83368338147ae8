import { describe, expect, it } from 'vitest';
import type { RoutePreference } from '../../fleet/drone_record';
import { filterFleet, filtersActive, linkFilter, moduleFilter, NO_FILTERS, statusFilter, type FleetFilters } from './fleet_filter';
import { testDrone } from './test_drones';

const scout = testDrone(1, ['wifi:10.0.0.1', '!ethernet:10.0.1.1'], { modules: ['helmor'] });
const parked = testDrone(2, ['!ethernet:10.0.1.2'], { status: 'offline' });
const relay = testDrone(3, ['ethernet:10.0.1.3', 'wifi:10.0.0.3'], { modules: ['helmor', 'sevrin'] });
const remote = testDrone(4, ['public:far.example.net'], { modules: ['drovik'], group: 'Workspace' });
const fleet = [scout, parked, relay, remote];
const names = { [relay.uuid]: 'Harbour Watch' };

function ids(filters: Partial<FleetFilters>, preferences: Record<string, RoutePreference> = {}): string[] {
  return filterFleet(fleet, { ...NO_FILTERS, ...filters }, { names, preferences }).map((record) => record.id);
}

describe('fleet filters', () => {
  it.each<[string, Partial<FleetFilters>, Record<string, RoutePreference>, string[]]>([
    ['nothing narrows', {}, {}, [scout.id, parked.id, relay.id, remote.id]],
    ['status online', { status: 'online' }, {}, [scout.id, relay.id, remote.id]],
    ['status offline', { status: 'offline' }, {}, [parked.id]],
    // The link in use, not any link: the relay prefers Ethernet on its own, the parked drone has none up.
    ['link ethernet', { link: 'ethernet' }, {}, [relay.id]],
    ['link wifi', { link: 'wifi' }, {}, [scout.id]],
    ['link follows the page preference', { link: 'wifi' }, { [relay.uuid]: 'wifi' }, [scout.id, relay.id]],
    ['link public', { link: 'public' }, {}, [remote.id]],
    ['module', { module: 'sevrin' }, {}, [relay.id]],
    ['search the names-store name, any case', { query: 'harbour w' }, {}, [relay.id]],
    ['search the generated name', { query: scout.name.toUpperCase() }, {}, [scout.id]],
    ['search the id', { query: parked.id.toLowerCase() }, {}, [parked.id]],
    ['search the group', { query: 'workspace' }, {}, [remote.id]],
    ['search and status together', { query: 'discovered', status: 'offline' }, {}, [parked.id]],
    ['no match', { query: 'nothing like it' }, {}, []],
  ])('%s', (_, filters, preferences, expected) => {
    expect(ids(filters, preferences)).toEqual(expected);
  });

  it('reads remembered values back, anything unknown as "all"', () => {
    expect([statusFilter('offline'), statusFilter('asleep'), statusFilter('')]).toEqual(['offline', 'all', 'all']);
    expect([linkFilter('lan'), linkFilter('carrier pigeon')]).toEqual(['lan', 'all']);
    expect([moduleFilter('drovik'), moduleFilter('toString')]).toEqual(['drovik', 'all']);
  });

  it('counts as narrowing with any search text or any filter off "all"', () => {
    expect(filtersActive(NO_FILTERS)).toBe(false);
    expect(filtersActive({ ...NO_FILTERS, query: ' ' })).toBe(true);
    expect(filtersActive({ ...NO_FILTERS, module: 'carrun' })).toBe(true);
  });
});
