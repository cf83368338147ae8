// The user's names for drones: kept in local storage, shared with the cloud
// service, and shown in place of the generated name wherever a drone is named.

import { useSyncExternalStore } from 'react';
import { createListeners } from '../app/store_listeners';
import { cloudApi } from '../cloud/cloud_api';
import type { DroneRecord } from './drone_record';

export const NAMES_KEY = 'kalveron-link.names.v2';

export type Names = Readonly<Record<string, string>>;

// Names of the shape older versions filled in by themselves ("Aerial-01",
// "Scout-Alpha-07"): not the user's, so they are dropped on load.
const OLD_DEFAULT_NAME = /^[A-Z][a-z]+(?:-[A-Z][a-z]+)?-\d{2}$/;

export interface NamesCloud {
  droneNames(uuids: readonly string[]): Promise<Record<string, string>>;
  renameDrone(uuid: string, name: string): Promise<void>;
}

function readStored(storage: Storage | null): { names: Record<string, string>; dropped: boolean } {
  const names: Record<string, string> = {};
  let dropped = false;
  let parsed: unknown = null;
  try {
    const text = storage?.getItem(NAMES_KEY) ?? null;
    parsed = text === null ? null : JSON.parse(text);
  } catch {
    // unreadable or broken storage holds no names
  }
  if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) {
    for (const [uuid, name] of Object.entries(parsed)) {
      if (typeof name !== 'string') continue;
      if (OLD_DEFAULT_NAME.test(name)) dropped = true;
      else names[uuid] = name;
    }
  }
  return { names, dropped };
}

export class NamesStore {
  private names: Names = {};
  private loaded = false;
  private fetchedOnce = false;
  private lastUuids: string | null = null;
  // Raised by every local rename: a fetch that started before one would bring the old name back.
  private renames = 0;
  private readonly listeners = createListeners({ first: () => this.firstUse() });

  constructor(
    private readonly cloud: NamesCloud,
    private readonly storage: () => Storage | null = () => globalThis.localStorage ?? null,
  ) {}

  readonly getSnapshot = (): Names => {
    this.load();
    return this.names;
  };

  readonly subscribe = (listener: () => void): (() => void) => this.listeners.subscribe(listener);

  /** Reads the stored map once, dropping names the program made up itself. */
  private load(): void {
    if (this.loaded) return;
    this.loaded = true;
    const { names, dropped } = readStored(this.safeStorage());
    this.names = names;
    if (dropped) this.save();
  }

  private firstUse(): void {
    this.load();
    // The first fetch asks for every name; later hand-overs narrow it to the fleet.
    if (!this.fetchedOnce) {
      this.fetchedOnce = true;
      this.handOver([]);
    }
  }

  private safeStorage(): Storage | null {
    try {
      return this.storage();
    } catch {
      return null;
    }
  }

  private save(): void {
    try {
      this.safeStorage()?.setItem(NAMES_KEY, JSON.stringify(this.names));
    } catch {
      // The names still hold for this run.
    }
  }

  private replace(names: Names): void {
    this.names = names;
    this.save();
    this.listeners.notify();
  }

  /** Fetches the cloud's names for these drones; the answer replaces the whole map. */
  private async fetch(uuids: readonly string[], joined: string): Promise<void> {
    const renames = this.renames;
    let answer: Record<string, string>;
    try {
      answer = await this.cloud.droneNames(uuids);
    } catch {
      // The next hand-over, even of the same drones, asks again.
      if (this.lastUuids === joined) this.lastUuids = null;
      return;
    }
    if (renames !== this.renames) return;
    this.replace(answer);
  }

  /** The fleet's uuids; a changed set fetches the names again. */
  handOver(uuids: readonly string[]): void {
    this.load();
    const sorted = [...new Set(uuids)].sort();
    const joined = sorted.join(',');
    if (joined === this.lastUuids) return;
    this.lastUuids = joined;
    void this.fetch(sorted, joined);
  }

  /** Gives a drone a name (an empty one removes it) here and in the cloud. */
  rename(uuid: string, name: string): void {
    this.load();
    const trimmed = name.trim();
    if (trimmed === (this.names[uuid] ?? '')) return;
    const next: Record<string, string> = { ...this.names };
    if (trimmed === '') delete next[uuid];
    else next[uuid] = trimmed;
    this.renames += 1;
    this.replace(next);
    this.cloud.renameDrone(uuid, trimmed).catch(() => undefined);
  }
}

/** The user's name for the drone, else its generated one. */
export function displayName(record: Pick<DroneRecord, 'uuid' | 'name'>, names: Names): string {
  return names[record.uuid] ?? record.name;
}

export const namesStore = new NamesStore({
  droneNames: (uuids) => cloudApi.droneNames(uuids),
  renameDrone: (uuid, name) => cloudApi.renameDrone(uuid, name),
});

export function useNames(): Names {
  return useSyncExternalStore(namesStore.subscribe, namesStore.getSnapshot, namesStore.getSnapshot);
}
