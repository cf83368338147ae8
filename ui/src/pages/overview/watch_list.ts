// The drones the install tracker asks for progress: every drone of the
// overview's fleet list, with the address its own route choice reaches it on.
// The overview fills it while it is shown; the tracker reads it.

import { useSyncExternalStore } from 'react';
import { createListeners } from '../../app/store_listeners';
import type { DroneRecord } from '../../fleet/drone_record';
import { displayName } from '../../fleet/names_store';
import { chooseRoute } from '../../fleet/route_choice';

export interface WatchEntry {
  /** The drone's short id. */
  id: string;
  name: string;
  /** Host of its chosen route while that route is reachable, else null. */
  address: string | null;
}

export function watchListFrom(records: readonly DroneRecord[], names: Readonly<Record<string, string>>): WatchEntry[] {
  return records.map((record) => {
    const route = chooseRoute(record, record.access);
    return {
      id: record.id,
      name: displayName(record, names),
      address: route !== null && route.reachable ? route.address : null,
    };
  });
}

function sameList(a: readonly WatchEntry[], b: readonly WatchEntry[]): boolean {
  return (
    a.length === b.length &&
    a.every((entry, index) => {
      const other = b[index];
      return other !== undefined && entry.id === other.id && entry.name === other.name && entry.address === other.address;
    })
  );
}

export interface WatchList {
  subscribe(listener: () => void): () => void;
  getSnapshot(): readonly WatchEntry[];
  /** Replaces the list; listeners hear of it only when something differs. */
  set(list: readonly WatchEntry[]): void;
}

export function createWatchList(): WatchList {
  let entries: readonly WatchEntry[] = [];
  const listeners = createListeners();
  return {
    subscribe: (listener) => listeners.subscribe(listener),
    getSnapshot: () => entries,
    set(list) {
      if (sameList(entries, list)) return;
      entries = [...list];
      listeners.notify();
    },
  };
}

export const watchList = createWatchList();

export function useWatchList(): readonly WatchEntry[] {
  return useSyncExternalStore(watchList.subscribe, watchList.getSnapshot, watchList.getSnapshot);
}
