// The workspace's saved configurations: named sets of setting values kept on
// the cloud service. Adds, updates and deletes show at once; the service's
// answer then gives a new configuration its real id (the "local-" id it had
// stays usable as an alias), and any failure fetches the list again so that
// it shows what the service holds. A new configuration the service has not
// taken stays in the list, marked unsaved, so that nothing typed is lost and
// a dialog that chose it keeps its choice; saving it again retries.

import { useSyncExternalStore } from 'react';
import { createListeners } from '../../app/store_listeners';
import { cloudApi, type SavedConfig } from '../../cloud/cloud_api';
import { CloudError } from '../../cloud/cloud_errors';
import { workspaceStore } from '../../cloud/workspace_store';
import { sameValues, withoutHeld, type SettingValues } from './setting_values';

export interface ConfigRecord {
  id: string;
  name: string;
  /** Drone ids recorded as using it; kept only in this interface. */
  usedBy?: readonly string[];
  /** Made here, and the service refused or never answered its save. */
  unsaved?: boolean;
}

export interface ConfigSnapshot {
  records: readonly ConfigRecord[];
  /** Setting values by configuration id, held keys removed. */
  values: ReadonlyMap<string, SettingValues>;
}

export interface ConfigCloud {
  list(workspace: string | null): Promise<SavedConfig[]>;
  /** The saved configuration's id and name; an empty id when the answer named none. */
  save(workspace: string, id: string | null, name: string, settings: SettingValues): Promise<{ id: string; name: string }>;
  remove(id: string): Promise<void>;
}

export interface ConfigWorkspace {
  activeWorkspace(): string | null;
  addChangeListener(listener: () => void): () => void;
}

export const LOCAL_ID_PREFIX = 'local-';
/** A catalogue key, so that the error-text rule shows it in the chosen language. */
export const NO_ACTIVE_WORKSPACE = 'noWorkspaceYet';

/** The id a configuration has before the service gives it one. */
export function localConfigId(name: string): string {
  return LOCAL_ID_PREFIX + name.toLowerCase().replace(/[^a-z0-9_]+/g, '-');
}

const NEVER_FETCHED = Symbol('never fetched');

export class ConfigStore {
  private snapshot: ConfigSnapshot = { records: [], values: new Map() };
  private readonly aliases = new Map<string, string>();
  /** Configurations made here that the service has not taken yet, with the workspace they were made in. */
  private readonly local = new Map<string, string | null>();
  private fetchedFor: string | null | typeof NEVER_FETCHED = NEVER_FETCHED;
  private fetching: Promise<void> | null = null;
  private stopWatching: (() => void) | null = null;
  private readonly listeners = createListeners({
    first: () => {
      this.stopWatching = this.workspace.addChangeListener(() => void this.fetch(false));
    },
    last: () => {
      this.stopWatching?.();
      this.stopWatching = null;
    },
  });

  constructor(
    private readonly cloud: ConfigCloud,
    private readonly workspace: ConfigWorkspace,
  ) {}

  readonly getSnapshot = (): ConfigSnapshot => this.snapshot;

  /** Every subscription fetches the list unless it is already there for the active workspace. */
  readonly subscribe = (listener: () => void): (() => void) => {
    const unsubscribe = this.listeners.subscribe(listener);
    void this.fetch(false);
    return unsubscribe;
  };

  private replace(records: readonly ConfigRecord[], values: ReadonlyMap<string, SettingValues>): void {
    this.snapshot = { records, values };
    this.listeners.notify();
  }

  /** The id a lookup means: a "local-" id the service has since renamed leads to the new one. */
  resolve(id: string): string {
    return this.aliases.get(id) ?? id;
  }

  recordOf(id: string): ConfigRecord | undefined {
    const real = this.resolve(id);
    return this.snapshot.records.find((record) => record.id === real);
  }

  /** A copy of the stored values, or an empty map. */
  valuesOf(id: string): SettingValues {
    return { ...(this.snapshot.values.get(this.resolve(id)) ?? {}) };
  }

  /** The first configuration holding exactly these values (held keys aside); none for no values. */
  match(values: SettingValues | undefined): ConfigRecord | undefined {
    if (values === undefined) return undefined;
    const wanted = withoutHeld(values);
    return this.snapshot.records.find((record) => sameValues(this.snapshot.values.get(record.id) ?? {}, wanted));
  }

  /** A "local-" id for a new configuration of this name, not yet used by another. */
  freshLocalId(name: string): string {
    const stem = localConfigId(name);
    const taken = (id: string) => this.aliases.has(id) || this.snapshot.records.some((record) => record.id === id);
    let id = stem;
    for (let n = 2; taken(id); n += 1) id = `${stem}-${n}`;
    return id;
  }

  /** Fetches the list; unless forced, only when not yet fetched for the active workspace. One at a time. */
  fetch(force: boolean): Promise<void> {
    if (this.fetching !== null) return this.fetching;
    const workspace = this.workspace.activeWorkspace();
    if (!force && this.fetchedFor === workspace) return Promise.resolve();
    this.fetching = this.load(workspace).finally(() => {
      this.fetching = null;
    });
    return this.fetching;
  }

  private async load(workspace: string | null): Promise<void> {
    let answer: SavedConfig[];
    try {
      answer = await this.cloud.list(workspace);
    } catch {
      return;
    }
    const byName = new Map(this.snapshot.records.map((record) => [record.name, record]));
    const records = answer.map((config): ConfigRecord => {
      const known = byName.get(config.name);
      return { ...(known?.usedBy === undefined ? {} : { usedBy: known.usedBy }), id: config.id, name: config.name };
    });
    const values = new Map(answer.map((config) => [config.id, withoutHeld(config.settings)]));
    // The service does not know these yet: they stay, in the workspace they were made for.
    for (const [id, madeIn] of this.local) {
      const record = this.snapshot.records.find((candidate) => candidate.id === id);
      if (record === undefined || madeIn !== workspace) {
        this.local.delete(id);
        continue;
      }
      records.push(record);
      values.set(id, this.snapshot.values.get(id) ?? {});
    }
    this.fetchedFor = workspace;
    this.replace(records, values);
  }

  /** Saves under the service's id (null: as a new one); null when the answer named no id. */
  private async save(id: string | null, name: string, values: SettingValues): Promise<{ id: string; name: string } | null> {
    const workspace = this.workspace.activeWorkspace();
    if (workspace === null) throw new CloudError(NO_ACTIVE_WORKSPACE, null);
    const sent = id === null || id.startsWith(LOCAL_ID_PREFIX) ? null : id;
    const answer = await this.cloud.save(workspace, sent, name, values);
    return answer.id === '' ? null : answer;
  }

  /** The service named another id for a configuration: remember it and move the record and its values. */
  private rename(from: string, to: string, name: string): void {
    if (from === to && this.recordOf(from)?.name === name) return;
    if (from !== to) this.aliases.set(from, to);
    this.local.delete(from);
    const values = new Map(this.snapshot.values);
    const moved = values.get(from);
    if (moved !== undefined && from !== to) {
      values.delete(from);
      values.set(to, moved);
    }
    // A fetch may have brought the saved configuration already: one record per id.
    const records: ConfigRecord[] = [];
    for (const record of this.snapshot.records) {
      let next = record;
      if (record.id === from) {
        const { unsaved: _unsaved, ...rest } = record;
        next = { ...rest, id: to, name };
      }
      if (!records.some((kept) => kept.id === next.id)) records.push(next);
    }
    this.replace(records, values);
  }

  /** A save of a configuration made here failed: it stays, marked, for another try. */
  private markUnsaved(id: string): void {
    if (!this.local.has(id)) return;
    this.replace(
      this.snapshot.records.map((record) => (record.id === id ? { ...record, unsaved: true } : record)),
      this.snapshot.values,
    );
  }

  /**
   * Shows the configuration at once, then saves it as a new one. A failed
   * save keeps it, marked unsaved, and rejects with the error.
   */
  async add(record: ConfigRecord, values: SettingValues): Promise<void> {
    const kept = withoutHeld(values);
    this.local.set(record.id, this.workspace.activeWorkspace());
    this.replace([...this.snapshot.records, record], new Map(this.snapshot.values).set(record.id, kept));
    try {
      const answer = await this.save(null, record.name, kept);
      if (answer === null) throw new CloudError('serverRefused', null);
      this.rename(record.id, answer.id, answer.name);
    } catch (error) {
      this.markUnsaved(record.id);
      await this.fetch(true);
      throw error;
    }
  }

  /** Shows the change at once, then saves it under the configuration's name; rejects with the error of a failed save. */
  async update(id: string, fields: Partial<Omit<ConfigRecord, 'id'>>, values: SettingValues): Promise<void> {
    const real = this.resolve(id);
    const current = this.recordOf(real);
    if (current === undefined) return;
    const { unsaved: _unsaved, ...changed } = fields;
    const merged: ConfigRecord = { ...current, ...changed, id: real };
    const kept = withoutHeld(values);
    this.replace(
      this.snapshot.records.map((record) => (record.id === real ? merged : record)),
      new Map(this.snapshot.values).set(real, kept),
    );
    try {
      const answer = await this.save(merged.id, merged.name, kept);
      if (answer === null) throw new CloudError('serverRefused', null);
      if (answer.id !== real) this.rename(real, answer.id, answer.name);
    } catch (error) {
      this.markUnsaved(real);
      await this.fetch(true);
      throw error;
    }
  }

  /** Drops the configuration at once, then deletes it on the service. */
  async delete(id: string): Promise<void> {
    const real = this.resolve(id);
    const values = new Map(this.snapshot.values);
    values.delete(real);
    this.replace(
      this.snapshot.records.filter((record) => record.id !== real),
      values,
    );
    // The service never had it.
    if (this.local.delete(real)) return;
    try {
      await this.cloud.remove(real);
    } catch {
      await this.fetch(true);
    }
  }
}

export function createConfigStore(cloud: ConfigCloud, workspace: ConfigWorkspace): ConfigStore {
  return new ConfigStore(cloud, workspace);
}

export const configStore = createConfigStore(
  {
    list: (workspace) => cloudApi.configs(workspace),
    save: (workspace, id, name, settings) => cloudApi.saveConfig(workspace, id, name, settings),
    remove: (id) => cloudApi.deleteConfig(id),
  },
  workspaceStore,
);

/** The saved configurations; subscribing fetches them when they are not there yet. */
export function useConfigs(store: ConfigStore = configStore): ConfigSnapshot {
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}
