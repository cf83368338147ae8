import { describe, expect, it, vi } from 'vitest';
import { createWatchList, watchListFrom } from './watch_list';
import { testDrone } from './test_drones';

describe('watch list', () => {
  it("gives each drone its id, display name and the host its own route choice reaches", () => {
    const wired = testDrone(1, ['!ethernet:10.0.1.1', 'wifi:10.0.0.1']);
    const down = testDrone(2, ['!wifi:10.0.0.2'], { status: 'offline' });
    const named = testDrone(3, ['public:far.example.net']);
    expect(watchListFrom([wired, down, named], { [named.uuid]: 'Ridge' })).toEqual([
      { id: wired.id, name: wired.name, address: '10.0.0.1' },
      { id: down.id, name: down.name, address: null },
      { id: named.id, name: 'Ridge', address: 'far.example.net' },
    ]);
  });

  it('tells its readers only when an entry changed', () => {
    const list = createWatchList();
    const heard = vi.fn();
    list.subscribe(heard);
    list.set([{ id: 'A', name: 'a', address: null }]);
    list.set([{ id: 'A', name: 'a', address: null }]);
    expect(heard).toHaveBeenCalledTimes(1);
    list.set([{ id: 'A', name: 'a', address: '10.0.0.1' }]);
    expect(heard).toHaveBeenCalledTimes(2);
    expect(list.getSnapshot()).toEqual([{ id: 'A', name: 'a', address: '10.0.0.1' }]);
  });
});
