import { describe, expect, it } from 'vitest';
import { selectAllState, selectedInFleet, toggleAll, toggleOne, visibleRows, type SelectAllState } from './fleet_selection';

const drones = (...uuids: string[]) => uuids.map((uuid) => ({ uuid }));

describe('select-all box', () => {
  it.each<[string, string[], string[], SelectAllState]>([
    ['nothing selected', ['a', 'b'], [], 'none'],
    ['every listed drone selected', ['a', 'b'], ['a', 'b'], 'all'],
    ['more than the listed ones selected', ['a'], ['a', 'c'], 'all'],
    ['some of the listed ones', ['a', 'b'], ['a'], 'some'],
    ['only unlisted ones', ['a', 'b'], ['c'], 'some'],
    ['an empty list is never ticked', [], ['c'], 'some'],
    ['an empty list and no selection', [], [], 'none'],
  ])('%s', (_, listed, selection, expected) => {
    expect(selectAllState(drones(...listed), selection)).toBe(expected);
  });

  it('selects only the filtered drones; clearing the filter keeps them and half-ticks the box', () => {
    const fleet = drones('a', 'b', 'c');
    const filtered = drones('b', 'c');
    const selection = toggleAll(selectAllState(filtered, []), filtered);
    expect(selection).toEqual(['b', 'c']);
    expect(selectAllState(filtered, selection)).toBe('all');
    expect(selectAllState(fleet, selection)).toBe('some');
    // Ticking the half-ticked box selects the whole list; unticking a ticked one clears.
    expect(toggleAll('some', fleet)).toEqual(['a', 'b', 'c']);
    expect(toggleAll('all', fleet)).toEqual([]);
  });

  it('toggles one drone and forgets drones that left the fleet', () => {
    expect(toggleOne(['a'], 'b')).toEqual(['a', 'b']);
    expect(toggleOne(['a', 'b'], 'a')).toEqual(['b']);
    expect(selectedInFleet(['gone', 'b'], drones('a', 'b'))).toEqual(['b']);
  });
});

describe('rows', () => {
  it('shows the first 5 unless expanded', () => {
    const six = drones('1', '2', '3', '4', '5', '6');
    expect(visibleRows(six, false).map((d) => d.uuid)).toEqual(['1', '2', '3', '4', '5']);
    expect(visibleRows(six, true)).toHaveLength(6);
  });
});
