// The table's multi-selection: which rows are ticked, what the select-all box
// shows and what ticking it does.

export type SelectAllState = 'all' | 'some' | 'none';

interface Keyed {
  uuid: string;
}

/** The selection less drones that left the fleet list, in selection order. */
export function selectedInFleet(selection: readonly string[], fleet: readonly Keyed[]): string[] {
  const present = new Set(fleet.map((drone) => drone.uuid));
  return selection.filter((uuid) => present.has(uuid));
}

/**
 * Ticked when every listed drone is selected (and any is listed); half-ticked
 * when something is selected but not all of the listed drones.
 */
export function selectAllState(filtered: readonly Keyed[], selection: readonly string[]): SelectAllState {
  const chosen = new Set(selection);
  if (filtered.length > 0 && filtered.every((drone) => chosen.has(drone.uuid))) return 'all';
  return chosen.size > 0 ? 'some' : 'none';
}

/** Ticking selects exactly the listed drones; unticking a ticked box clears the selection. */
export function toggleAll(state: SelectAllState, filtered: readonly Keyed[]): string[] {
  return state === 'all' ? [] : filtered.map((drone) => drone.uuid);
}

export function toggleOne(selection: readonly string[], uuid: string): string[] {
  return selection.includes(uuid) ? selection.filter((chosen) => chosen !== uuid) : [...selection, uuid];
}

/** The first 5 listed drones, or all of them when expanded. */
export const COLLAPSED_ROWS = 5;

export function visibleRows<T>(filtered: readonly T[], expanded: boolean): readonly T[] {
  return expanded ? filtered : filtered.slice(0, COLLAPSED_ROWS);
}
