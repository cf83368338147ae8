// The one live picture of the fleet every page reads: drone records rebuilt
// by sweeps, refreshed by per-drone polling, and completed by the drones the
// workspace registered under public addresses. It lives outside React;
// records are replaced, never changed in place.

import { useSyncExternalStore } from 'react';
import { createListeners } from '../app/store_listeners';
import type { PublicDrone } from '../cloud/cloud_api';
import { hasCore } from '../core/bridge';
import { workspaceStore } from '../cloud/workspace_store';
import { normaliseAddress } from './address_normalise';
import { markedUnreachable, mergeConnections, publicConnection, withoutPublic } from './connection_merge';
import { DEMO_FLEET, DEMO_SUBNETS } from './demo_fleet';
import { placeholderRecord, registryUuid } from './discovered_record';
import { isPending, type DroneRecord, type ModuleId } from './drone_record';
import { fleetCore, type FleetCore, type SettingsPatch } from './fleet_core';
import { pollGaveSdState, pollPatch } from './poll_mapping';
import { applyPatch, type RecordPatch } from './record_patch';
import { reachableHost } from './route_choice';

export interface FleetSnapshot {
  drones: readonly DroneRecord[];
  /** "sweeping" until the first sweep with the core ends, "mock" without the core, then "live". */
  state: 'sweeping' | 'mock' | 'live';
  /** Networks the last sweep searched; null before the first. */
  subnets: readonly string[] | null;
  scanning: boolean;
}

/** What the fleet needs of the workspace store (the cloud's list of public drones). */
export interface FleetWorkspace {
  activeWorkspace(): string | null;
  addChangeListener(listener: () => void): () => void;
  listPublicDrones(): Promise<PublicDrone[]>;
  registerPublicDrone(address: string, key: string | null): Promise<PublicDrone>;
  removePublicDrone(address: string): Promise<void>;
  requestInstalledBuilds?(droneKeys: readonly string[]): Promise<void>;
}

export interface FleetStoreDeps {
  core: FleetCore;
  /** Whether the core is present; asked once, it never changes while the interface runs. */
  hasCore: () => boolean;
  workspace: FleetWorkspace;
  now?: () => number;
}

export const SWEEP_PERIOD_MS = 10_000;
export const POLL_PERIOD_MS = 2_500;
/** Drones polled at once in one cycle. */
export const POLL_IN_FLIGHT = 6;
export const PROBE_EVERY_MS = 4_000;
export const SD_EVERY_MS = 3_000;
export const SETTINGS_EVERY_MS = 5_000;
export const PUB_EVERY_MS = 10_000;
export const SYNC_EVERY_MS = 30_000;
/** A public address that answered this recently still counts as reachable when a check fails. */
export const VERIFIED_FOR_MS = 45_000;
/** Minutes without a sweep listing it after which a drone without a public address is forgotten. */
export const FORGET_AFTER_MIN = 180;
/**
 * How long at most a drone shut down from here is kept offline while sweeps
 * still list it: the core counts a drone it saw in the last 45 s as online.
 */
export const SHUT_DOWN_HOLD_MS = 60_000;

export const NO_USABLE_ROUTE = 'the drone returned no usable route';

const MINUTE_MS = 60_000;

// Each sweep's and regular poll cycle's wall time, on the page's timeline for benchmarks to read.
export const SWEEP_MEASURE = 'fleet:sweep';
export const POLL_CYCLE_MEASURE = 'fleet:poll-cycle';

/** Marks a start now; the answer measures from it. At most 1000 measures of a name are kept. */
function timed(name: string): () => void {
  const clock = globalThis.performance;
  if (typeof clock?.mark !== 'function' || typeof clock.measure !== 'function') return () => undefined;
  const start = `${name}:start`;
  clock.mark(start);
  return () => {
    if (clock.getEntriesByName(name, 'measure').length >= 1_000) clock.clearMeasures(name);
    clock.measure(name, start);
    clock.clearMarks(start);
  };
}

interface Reach {
  reachable: boolean;
  verifiedAt: number | null;
}

interface ReadTimes {
  probe: number;
  sd: number;
  settings: number;
  pub: number;
}

const NEVER: ReadTimes = { probe: -Infinity, sd: -Infinity, settings: -Infinity, pub: -Infinity };

interface AddressResult {
  address: string;
  record: DroneRecord;
  discovered: boolean;
}

/** The call's answer, or null when it failed: one failing read never spoils the rest. */
async function attempt<T>(call: () => Promise<T>): Promise<T | null> {
  try {
    return await call();
  } catch {
    return null;
  }
}

/** Runs `work` over `items` with at most `width` at a time. */
async function inBatches<T>(items: readonly T[], width: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const item = items[next] as T;
      next += 1;
      await work(item);
    }
  };
  await Promise.all(Array.from({ length: Math.min(width, items.length) }, worker));
}

/** A key as the cloud holds it, lower-cased; empty when it holds none. */
function cloudKey(key: string | null | undefined): string {
  return key === null || key === undefined ? '' : key.trim().toLowerCase();
}

/** A drone no longer answering: what was live about it goes. */
function offlineRecord(record: DroneRecord, minutes: number): DroneRecord {
  return applyPatch(record, {
    status: 'offline',
    lastSeenMin: minutes,
    linkQuality: 0,
    mavlink: false,
    battery: null,
    voltageV: null,
    currentA: null,
    uiUnlocked: false,
    connections: markedUnreachable(record.connections),
  });
}

function hasPublicConnection(record: DroneRecord, address?: string): boolean {
  return record.connections.some((c) => c.kind === 'public' && (address === undefined || c.address === address));
}

export class FleetStore {
  private snapshot: FleetSnapshot;
  private readonly withCore: boolean;
  private readonly core: FleetCore;
  private readonly workspace: FleetWorkspace;
  private readonly now: () => number;
  private readonly listeners = createListeners({ first: () => this.start(), last: () => this.stop() });
  private stopTimers: (() => void) | null = null;

  // Per drone uuid.
  private readonly modulesCache = new Map<string, readonly ModuleId[]>();
  private readonly settingsCache = new Map<string, SettingsPatch>();
  private readonly readTimes = new Map<string, ReadTimes>();
  private readonly listedAt = new Map<string, number>();
  // Public routes the core's own sweep reported: these stay when the registry has nothing for the drone.
  private readonly sweptPublic = new Map<string, ReadonlySet<string>>();
  // When drones were shut down from here.
  private readonly shutDownAt = new Map<string, number>();

  // The public-address registry, mirroring the workspace's list in the cloud.
  private readonly registered = new Set<string>();
  private readonly reach = new Map<string, Reach>();
  private readonly addressOf = new Map<string, string>();
  private readonly cloudKeys = new Map<string, string>();
  private readonly selfRegistered = new Set<string>();
  private lastSync: number | null = null;
  private syncedFor: string | null = null;

  // One of each at a time; flags, not locks: everything runs on one thread.
  private sweeping = false;
  private polling = false;
  private syncing = false;
  private pushing = false;

  constructor(deps: FleetStoreDeps) {
    this.core = deps.core;
    this.workspace = deps.workspace;
    this.now = deps.now ?? Date.now;
    this.withCore = deps.hasCore();
    this.snapshot = this.withCore
      ? { drones: [], state: 'sweeping', subnets: null, scanning: false }
      : { drones: DEMO_FLEET, state: 'mock', subnets: DEMO_SUBNETS, scanning: false };
  }

  // ---- subscription ----------------------------------------------------------------

  readonly getSnapshot = (): FleetSnapshot => this.snapshot;

  /** The first subscriber starts the sweep and poll timers (with the core); the last stops them. */
  readonly subscribe = (listener: () => void): (() => void) => this.listeners.subscribe(listener);

  private update(patch: Partial<FleetSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...patch };
    this.listeners.notify();
  }

  private setDrones(drones: readonly DroneRecord[]): boolean {
    const current = this.snapshot.drones;
    if (drones.length === current.length && drones.every((record, i) => record === current[i])) return false;
    this.snapshot = { ...this.snapshot, drones };
    return true;
  }

  private start(): void {
    if (!this.withCore || this.stopTimers !== null) return;
    let active = this.workspace.activeWorkspace();
    const stopWatch = this.workspace.addChangeListener(() => {
      const now = this.workspace.activeWorkspace();
      if (now === active) return;
      active = now;
      void this.syncRegistry(true);
      this.askInstalledBuilds();
    });
    const sweep = setInterval(() => void this.sweep(), SWEEP_PERIOD_MS);
    const poll = setInterval(() => void this.pollCycle(), POLL_PERIOD_MS);
    this.stopTimers = () => {
      clearInterval(sweep);
      clearInterval(poll);
      stopWatch();
    };
    void this.sweep();
  }

  private stop(): void {
    this.stopTimers?.();
    this.stopTimers = null;
  }

  // ---- what pages ask -------------------------------------------------------------

  /** Polls one drone now, every read due. */
  forcePoll(uuid: string): Promise<void> {
    return this.pollCycle(uuid);
  }

  /** After settings were written: forget the cached ones and read them afresh. */
  dropSettingsAndPoll(uuid: string): Promise<void> {
    this.settingsCache.delete(uuid);
    return this.pollCycle(uuid);
  }

  /**
   * The drone was shut down from here: it shows offline at once and stays so
   * while sweeps still count it as recently seen, instead of showing online
   * again until the core lets it go.
   */
  noteShutDown(uuid: string): void {
    const now = this.now();
    this.shutDownAt.set(uuid, now);
    this.listedAt.set(uuid, now);
    if (this.setDrones(this.snapshot.drones.map((record) => (record.uuid === uuid ? offlineRecord(record, 0) : record)))) {
      this.listeners.notify();
    }
  }

  /** When the drone was shut down from here, while that still holds it offline; else null. */
  private heldOfflineSince(uuid: string, now: number): number | null {
    const at = this.shutDownAt.get(uuid);
    if (at === undefined) return null;
    if (now - at < SHUT_DOWN_HOLD_MS) return at;
    this.shutDownAt.delete(uuid);
    return null;
  }

  /** The public address the workspace registered for a drone, or null. */
  publicAddressOf(uuid: string): string | null {
    return this.addressOf.get(uuid) ?? null;
  }

  /**
   * Adds a drone by its public address: registered with the workspace (with
   * the core) and shown at once, answering or not. Fails with the invalid
   * address text, `noWorkspaceYet`, or the cloud's error.
   */
  async addByPublicAddress(input: string): Promise<DroneRecord> {
    const address = normaliseAddress(input);
    if (!this.withCore) return this.addDemoDrone(address);
    const answer = await this.workspace.registerPublicDrone(address, null);
    const at = answer.address.trim() === '' ? address : answer.address;
    const key = cloudKey(answer.key);
    this.registerAddress(at, key, false);
    if (key !== '') this.cloudKeys.set(at, key);
    this.update({ state: 'live' });
    void this.sweep();
    const uuid = registryUuid(at, key);
    return this.snapshot.drones.find((record) => record.uuid === uuid) ?? placeholderRecord(at, key);
  }

  private async addDemoDrone(address: string): Promise<DroneRecord> {
    const record = await this.core.discover(address);
    const route = record.connections.find((c) => c.kind === 'public') ?? record.connections[0];
    if (route === undefined) throw new Error(NO_USABLE_ROUTE);
    this.registerAddress(route.address, record.uuid, true);
    this.listedAt.set(record.uuid, this.now());
    const drones = this.snapshot.drones;
    const known = drones.some((drone) => drone.uuid === record.uuid);
    this.update({ drones: known ? drones.map((drone) => (drone.uuid === record.uuid ? record : drone)) : [...drones, record] });
    return record;
  }

  /**
   * Removes a drone's public-address registration (from the cloud too, with
   * the core). Answers whether it had one; drones found by sweeps have none.
   */
  async removeDrone(uuid: string): Promise<boolean> {
    const address = this.addressOf.get(uuid);
    if (address === undefined) return false;
    if (this.withCore) await this.workspace.removePublicDrone(address);
    this.selfRegistered.delete(address);
    this.unregisterAddress(address);
    this.listeners.notify();
    return true;
  }

  // ---- sweep ---------------------------------------------------------------------

  /** One sweep: the core's scan and a check of every public address, merged into the list. */
  async sweep(): Promise<void> {
    if (!this.withCore || this.sweeping) return;
    this.sweeping = true;
    const measured = timed(SWEEP_MEASURE);
    this.update({ scanning: true });
    try {
      await attempt(() => this.syncRegistry(false));
      const [scan, checked] = await Promise.all([
        this.core.sweep(),
        Promise.all([...this.publicAddressesToCheck()].map((address) => this.checkAddress(address))),
      ]);
      const results = checked.filter(
        (result): result is AddressResult =>
          result !== null && (this.registered.has(result.address) || this.ownerOf(result.address) !== null),
      );
      await this.registerDiscovered(results);

      const merged = new Map<string, DroneRecord>();
      for (const record of [...scan.drones, ...results.map((result) => result.record)]) {
        const first = merged.get(record.uuid);
        merged.set(
          record.uuid,
          first === undefined
            ? record
            : { ...first, status: 'online', lastSeenMin: 0, connections: mergeConnections([...first.connections, ...record.connections]) },
        );
      }
      const now = this.now();
      for (const uuid of merged.keys()) if (this.heldOfflineSince(uuid, now) === null) this.listedAt.set(uuid, now);
      this.sweptPublic.clear();
      for (const record of scan.drones) {
        const addresses = record.connections.filter((c) => c.kind === 'public').map((c) => c.address);
        if (addresses.length > 0) this.sweptPublic.set(record.uuid, new Set(addresses));
      }
      this.setDrones(this.mergedList(merged, now));
      this.update({ subnets: scan.subnets, state: 'live' });
      this.askInstalledBuilds();
      void this.pollCycle();
    } catch {
      this.update({ state: 'live' });
    } finally {
      this.sweeping = false;
      this.update({ scanning: false });
      measured();
    }
  }

  private publicAddressesToCheck(): Set<string> {
    const addresses = new Set(this.registered);
    for (const record of this.snapshot.drones) {
      if (record.pubAddr !== null) addresses.add(record.pubAddr);
      for (const connection of record.connections) if (connection.kind === 'public') addresses.add(connection.address);
    }
    return addresses;
  }

  /** The record a public address belongs to: by the registry, else by its public fields. */
  private ownerOf(address: string): DroneRecord | null {
    const drones = this.snapshot.drones;
    for (const [uuid, mapped] of this.addressOf) {
      if (mapped !== address) continue;
      const record = drones.find((known) => known.uuid === uuid);
      if (record !== undefined) return record;
    }
    return drones.find((record) => record.pubAddr === address || hasPublicConnection(record, address)) ?? null;
  }

  private markReach(address: string, reachable: boolean, verified: boolean): void {
    const previous = this.reach.get(address);
    this.reach.set(address, { reachable, verifiedAt: verified ? this.now() : (previous?.verifiedAt ?? null) });
  }

  /**
   * Discovery at a public address, else a module probe through it alone for
   * the drone that owns it (a relay may pass module pages but not the agent).
   */
  private async checkAddress(address: string): Promise<AddressResult | null> {
    try {
      const record = await this.core.discover(address);
      this.markReach(address, true, true);
      return { address, record, discovered: true };
    } catch {
      // falls through to the probe
    }
    const owner = this.ownerOf(address) ?? placeholderRecord(address, this.cloudKeys.get(address) ?? null);
    const modules = await attempt(() => this.core.probeModules([address]));
    let reachable = modules !== null;
    if (reachable) {
      this.markReach(address, true, true);
    } else {
      const verifiedAt = this.reach.get(address)?.verifiedAt ?? null;
      reachable = verifiedAt !== null && this.now() - verifiedAt <= VERIFIED_FOR_MS;
      if (!reachable) this.markReach(address, false, false);
    }
    if (!reachable) return null;
    const record: DroneRecord = {
      ...owner,
      ...(modules !== null ? { modules } : {}),
      status: 'online',
      lastSeenMin: 0,
      connections: mergeConnections([
        ...markedUnreachable(withoutPublic(owner.connections)),
        publicConnection(address, true),
      ]),
    };
    return { address, record, discovered: false };
  }

  /** Registered addresses whose drone answered discovery: the cloud learns its key. */
  private async registerDiscovered(results: readonly AddressResult[]): Promise<void> {
    for (const { address, record, discovered } of results) {
      if (!discovered || !this.registered.has(address)) continue;
      if (this.cloudKeys.get(address) !== record.uuid) {
        const answer = await attempt(() => this.workspace.registerPublicDrone(address, record.uuid));
        if (answer !== null && this.registered.has(address)) this.cloudKeys.set(address, cloudKey(answer.key));
      }
      this.registerAddress(address, record.uuid, true);
    }
  }

  /** The new list: swept drones first (known ones keep their record), then the missing ones. */
  private mergedList(merged: ReadonlyMap<string, DroneRecord>, now: number): DroneRecord[] {
    const current = this.snapshot.drones;
    const byUuid = new Map(current.map((record) => [record.uuid, record]));
    const next: DroneRecord[] = [];
    for (const record of merged.values()) {
      const existing = byUuid.get(record.uuid);
      const heldSince = this.heldOfflineSince(record.uuid, now);
      if (heldSince !== null) {
        next.push(offlineRecord(existing ?? record, Math.round((now - heldSince) / MINUTE_MS)));
        continue;
      }
      if (existing !== undefined) {
        next.push(
          applyPatch(existing, {
            connections: record.connections,
            status: record.status,
            lastSeenMin: record.lastSeenMin,
            linkQuality: record.linkQuality,
          }),
        );
      } else {
        const modules = this.modulesCache.get(record.uuid);
        next.push(modules === undefined ? record : { ...record, modules });
      }
    }
    for (const record of current) {
      if (merged.has(record.uuid)) continue;
      // No longer listed: offline on the sweep's own word from now on.
      this.shutDownAt.delete(record.uuid);
      const listed = this.listedAt.get(record.uuid);
      const minutes = listed === undefined ? 0 : Math.round((now - listed) / MINUTE_MS);
      const keptByAddress = this.addressOf.has(record.uuid) || record.pubAddr !== null || hasPublicConnection(record);
      if (minutes >= FORGET_AFTER_MIN && !keptByAddress) {
        this.forget(record.uuid);
        continue;
      }
      next.push(offlineRecord(record, minutes));
    }
    return next;
  }

  private forget(uuid: string): void {
    this.modulesCache.delete(uuid);
    this.settingsCache.delete(uuid);
    this.readTimes.delete(uuid);
    this.listedAt.delete(uuid);
    this.sweptPublic.delete(uuid);
    this.shutDownAt.delete(uuid);
  }

  private askInstalledBuilds(): void {
    const keys = this.snapshot.drones.map((record) => record.uuid).filter((uuid) => !isPending(uuid));
    this.workspace.requestInstalledBuilds?.(keys).catch(() => undefined);
  }

  // ---- poll cycle --------------------------------------------------------------------

  /**
   * Polls every drone that is not offline and has a reachable connection (or
   * only the named one, all reads due), then applies every answer at once.
   */
  async pollCycle(only?: string): Promise<void> {
    if (!this.withCore) return;
    const forced = only !== undefined;
    if (!forced) {
      if (this.polling) return;
      this.polling = true;
    }
    const measured = forced ? null : timed(POLL_CYCLE_MEASURE);
    try {
      const targets = this.snapshot.drones.filter((record) =>
        forced ? record.uuid === only : record.status !== 'offline' && record.connections.some((c) => c.reachable),
      );
      const updates = new Map<string, RecordPatch>();
      await inBatches(targets, POLL_IN_FLIGHT, async (record) => {
        updates.set(record.uuid, await this.pollOne(record, forced));
      });
      const changed = this.setDrones(this.snapshot.drones.map((record) => this.applied(record, updates.get(record.uuid))));
      if (changed || updates.size > 0) this.listeners.notify();
      void this.push();
    } finally {
      if (!forced) this.polling = false;
      measured?.();
    }
  }

  private dueReads(uuid: string, forced: boolean): { probe: boolean; sd: boolean; settings: boolean; pub: boolean } {
    const now = this.now();
    const last = this.readTimes.get(uuid) ?? NEVER;
    const due = {
      probe: forced || now - last.probe >= PROBE_EVERY_MS,
      sd: forced || now - last.sd >= SD_EVERY_MS,
      settings: forced || now - last.settings >= SETTINGS_EVERY_MS,
      pub: forced || now - last.pub >= PUB_EVERY_MS,
    };
    this.readTimes.set(uuid, {
      probe: due.probe ? now : last.probe,
      sd: due.sd ? now : last.sd,
      settings: due.settings ? now : last.settings,
      pub: due.pub ? now : last.pub,
    });
    return due;
  }

  /** One drone's reads; answers its update (poll < probe < SD < settings < public address). */
  private async pollOne(record: DroneRecord, forced: boolean): Promise<RecordPatch> {
    const { uuid } = record;
    const due = this.dueReads(uuid, forced);
    const address = reachableHost(record, record.access);
    const haveSchema = this.settingsCache.get(uuid)?.configFields !== undefined;
    const [status, modules, settings, pub] = await Promise.all([
      attempt(() => this.core.poll(record)),
      due.probe ? attempt(() => this.core.probeModules(record)) : null,
      due.settings && address !== null
        ? attempt(() => (haveSchema ? this.core.readSettingValues(address) : this.core.readSettings(address)))
        : null,
      due.pub && address !== null ? attempt(() => this.core.pubStatus(address)) : null,
    ]);
    const sd = due.sd && address !== null && !pollGaveSdState(status) ? await attempt(() => this.core.sdLocked(address)) : null;

    if (modules !== null) this.modulesCache.set(uuid, modules);
    if (settings !== null) {
      if (settings.configRead !== 'ok') this.settingsCache.delete(uuid);
      else if (settings.configValues !== undefined) this.settingsCache.set(uuid, { ...this.settingsCache.get(uuid), ...settings });
    }
    return {
      ...(status !== null ? pollPatch(status) : {}),
      ...(modules !== null ? { modules } : {}),
      ...(sd !== null ? { sdLocked: sd } : {}),
      ...(settings ?? {}),
      ...(pub ?? {}),
    };
  }

  /** A record with its update, the caches and the public-connection rule applied. */
  private applied(record: DroneRecord, update: RecordPatch | undefined): DroneRecord {
    // A poll answered before the shutdown must not bring the drone back online.
    const held = this.heldOfflineSince(record.uuid, this.now()) !== null;
    let next = update === undefined || (held && update.status === 'online') ? record : applyPatch(record, update);
    const modules = this.modulesCache.get(record.uuid);
    if (modules !== undefined) next = applyPatch(next, { modules });
    const settings = this.settingsCache.get(record.uuid);
    if (settings !== undefined) next = applyPatch(next, settings);
    return applyPatch(next, { connections: this.publicRule(next) });
  }

  /**
   * Public connections come from the registry or from the drone's own open
   * address; one that neither backs (nor the last sweep reported) goes.
   */
  private publicRule(record: DroneRecord): DroneRecord['connections'] {
    const reachable = (address: string) => this.reach.get(address)?.reachable ?? false;
    if (record.pubAddr !== null) {
      return [...withoutPublic(record.connections), publicConnection(record.pubAddr, reachable(record.pubAddr))];
    }
    const swept = this.sweptPublic.get(record.uuid);
    const kept = record.connections.filter((c) => c.kind !== 'public' || swept?.has(c.address) === true);
    const registered = this.addressOf.get(record.uuid);
    if (registered !== undefined) return mergeConnections([...kept, publicConnection(registered, reachable(registered))]);
    return kept.length === record.connections.length ? record.connections : kept;
  }

  // ---- registry ---------------------------------------------------------------------

  /** Registers address A for key K (or pending) with reachability R; adds a placeholder when needed. */
  private registerAddress(address: string, key: string, reachable: boolean): void {
    const uuid = registryUuid(address, key);
    for (const [mappedUuid, mapped] of [...this.addressOf]) {
      if (mapped === address && mappedUuid !== uuid) {
        this.unregisterAddress(address);
        break;
      }
    }
    const previous = this.addressOf.get(uuid);
    if (previous !== undefined && previous !== address) this.unregisterAddress(previous);
    this.registered.add(address);
    this.reach.set(address, { reachable, verifiedAt: this.reach.get(address)?.verifiedAt ?? null });
    this.addressOf.set(uuid, address);
    let drones = this.snapshot.drones;
    if (!drones.some((record) => record.uuid === uuid)) drones = [...drones, placeholderRecord(address, key)];
    this.setDrones(
      drones.map((record) =>
        record.uuid === uuid
          ? applyPatch(record, {
              connections: mergeConnections([...withoutPublic(record.connections), publicConnection(address, reachable)]),
            })
          : record,
      ),
    );
  }

  /** Forgets address A; its drones lose their public connections, and go when none is left. */
  private unregisterAddress(address: string): void {
    this.registered.delete(address);
    this.reach.delete(address);
    this.cloudKeys.delete(address);
    const mapped = new Set<string>();
    for (const [uuid, at] of [...this.addressOf]) {
      if (at !== address) continue;
      this.addressOf.delete(uuid);
      mapped.add(uuid);
    }
    if (mapped.size === 0) return;
    const drones: DroneRecord[] = [];
    for (const record of this.snapshot.drones) {
      if (!mapped.has(record.uuid)) {
        drones.push(record);
        continue;
      }
      const connections = withoutPublic(record.connections);
      if (connections.length === 0) {
        this.forget(record.uuid);
        continue;
      }
      drones.push(applyPatch(record, { connections }));
    }
    this.setDrones(drones);
  }

  /**
   * Brings the registry in line with the workspace's list in the cloud: at
   * most every 30 s unless forced, at once after a change of workspace.
   */
  async syncRegistry(force: boolean): Promise<void> {
    if (!this.withCore) return;
    const active = this.workspace.activeWorkspace();
    if (active !== this.syncedFor) {
      // Another workspace's addresses are not this one's.
      for (const address of [...this.registered]) this.unregisterAddress(address);
      this.cloudKeys.clear();
      this.selfRegistered.clear();
      this.lastSync = null;
      this.syncedFor = active;
      force = true;
    }
    if (active === null || this.syncing) return;
    if (!force && this.lastSync !== null && this.now() - this.lastSync < SYNC_EVERY_MS) return;
    this.syncing = true;
    try {
      const list = await this.workspace.listPublicDrones();
      if (this.workspace.activeWorkspace() !== active) return;
      const listed = new Set(list.map((drone) => drone.address));
      for (const address of [...this.registered]) if (!listed.has(address)) this.unregisterAddress(address);
      for (const drone of list) {
        const key = cloudKey(drone.key);
        this.registerAddress(drone.address, key, this.reach.get(drone.address)?.reachable ?? false);
        if (key === '') this.cloudKeys.delete(drone.address);
        else this.cloudKeys.set(drone.address, key);
      }
      this.lastSync = this.now();
      this.listeners.notify();
    } finally {
      this.syncing = false;
      // The workspace changed while the list was on its way: sync for the new one.
      if (this.workspace.activeWorkspace() !== active) void this.syncRegistry(true);
    }
  }

  /**
   * Tells the cloud about public addresses drones opened themselves, and
   * withdraws the ones this computer registered once their drone closed them.
   */
  async push(): Promise<void> {
    const workspace = this.workspace.activeWorkspace();
    if (!this.withCore || this.pushing || workspace === null) return;
    this.pushing = true;
    try {
      const toAdd = this.snapshot.drones.filter(
        (record) => record.pubAddr !== null && !isPending(record.uuid) && this.cloudKeys.get(record.pubAddr) !== record.uuid,
      );
      for (const record of toAdd) {
        const address = record.pubAddr as string;
        const answer = await attempt(() => this.workspace.registerPublicDrone(address, record.uuid));
        if (answer === null || this.workspace.activeWorkspace() !== workspace) continue;
        this.selfRegistered.add(address);
        this.cloudKeys.set(address, cloudKey(answer.key) || record.uuid);
        this.registerAddress(address, record.uuid, true);
      }
      const toRemove = [...this.selfRegistered].filter((address) => {
        const owner = this.ownerOf(address);
        return owner !== null && owner.status !== 'offline' && owner.pubAddr === null;
      });
      for (const address of toRemove) {
        if ((await attempt(() => this.workspace.removePublicDrone(address).then(() => true))) === null) continue;
        this.selfRegistered.delete(address);
        this.unregisterAddress(address);
      }
    } finally {
      this.pushing = false;
      this.listeners.notify();
    }
  }
}

export function createFleetStore(deps: FleetStoreDeps): FleetStore {
  return new FleetStore(deps);
}

export const fleetStore = createFleetStore({ core: fleetCore, hasCore, workspace: workspaceStore });

export function useFleet(): FleetSnapshot {
  return useSyncExternalStore(fleetStore.subscribe, fleetStore.getSnapshot, fleetStore.getSnapshot);
}
