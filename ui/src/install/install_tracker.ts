// Follows every build installation the interface knows of, drone by drone:
// starts them (plan on the cloud service, default device, install start),
// asks every watched drone for progress every 1.5 s (so that an install
// started elsewhere shows up too), writes the chosen settings once an
// install is done, and lets finished rows go 20 s later. One tracker serves
// every page.

import { useSyncExternalStore } from 'react';
import { createListeners, everyInterval, type Every } from '../app/store_listeners';
import { workspaceStore } from '../cloud/workspace_store';
import type { InstallProgress } from '../fleet/core_answers';
import { fleetCore } from '../fleet/fleet_core';
import { adoptable, isTerminal, reportChange, RETIRE_AFTER_MS, type InstallRow, type InstallStage } from './install_row';

export { NOTE_NEVER_STARTED, RETIRE_AFTER_MS } from './install_row';

export const POLL_PERIOD_MS = 1_500;

export const NOTE_UNREACHABLE = 'unreachable';
export const NOTE_PLAN_FAILED = 'could not set the build on the server';
export const NOTE_NO_DEVICE = 'the drone offered no device to install against';
export const NOTE_SETTINGS_REFUSED = 'settings refused';

const HARDWARE_KEY = /^[0-9a-f]{32}$/i;

export type SettingValues = Readonly<Record<string, string>>;

export interface InstallTarget {
  /** The drone's short id. */
  id: string;
  /** Host of its chosen route when reachable, else null. */
  address: string | null;
  /** The drone record's uuid. */
  hardware: string;
}

export interface InstallPlan {
  /** The build's raw catalogue name. */
  build: string;
  /** Package identifier ("" when there is none). */
  key: string;
  targets: readonly InstallTarget[];
  /** Written to each target once its install is done; null for none. */
  settings: SettingValues | null;
  /** The drone the settings were read from. */
  source: string | null;
}

export interface WatchedDrone {
  id: string;
  address: string | null;
}

export interface TrackerCore {
  installDefaultDevice(address: string): Promise<string | null>;
  installStart(address: string, key: string, device: string): Promise<void>;
  installProgress(address: string): Promise<InstallProgress>;
  writeSettings(address: string, values: SettingValues): Promise<void>;
}

export interface TrackerDeps {
  core: TrackerCore;
  /** Tells the cloud service which build to hand to a drone; fails when it refuses. */
  plan(key: string, hardware: string, build: string): Promise<void>;
  /** Reloads the workspace's data, so that a newly installed build shows. */
  reloadWorkspace(): void;
  now?: () => number;
  /** Runs `tick` every `ms`; answers the function that stops it. */
  every?: Every;
}

export interface TrackerSnapshot {
  rows: readonly InstallRow[];
}

/**
 * What the tracker keeps about one row beside what it shows. It travels with
 * the row from copy to copy and goes when the row goes, so nothing of a
 * drone's earlier install is left over for its next one.
 */
interface RowBook {
  /** Where progress is asked, for a row this tracker started or adopted. */
  address: string | null;
  /** Written to the drone once its install is done. */
  settings: SettingValues | null;
  configured: boolean;
  /** The workspace was reloaded for this row's finished install. */
  refreshed: boolean;
  /** When the row got to done or failed. */
  terminalAt: number | null;
  /** Its start calls are still under way. */
  starting: boolean;
  /** Since when a queued row's drone has answered only "idle". */
  idleSince: number | null;
}

interface Tracked extends InstallRow {
  /** Tells this row from a later row of the same drone. */
  serial: number;
  retired: boolean;
  /** Shared by every copy of this row; the one part changed in place. */
  book: RowBook;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// One public copy per tracked row, so that an unchanged row keeps its identity.
const publicRows = new WeakMap<Tracked, InstallRow>();

function publicRow(tracked: Tracked): InstallRow {
  let row = publicRows.get(tracked);
  if (row === undefined) {
    const { serial: _serial, retired: _retired, book: _book, ...rest } = tracked;
    row = rest;
    publicRows.set(tracked, row);
  }
  return row;
}

export class InstallTracker {
  private rows: readonly Tracked[] = [];
  private snapshot: TrackerSnapshot = { rows: [] };
  private serials = 0;
  private watched = new Map<string, string>();
  private stopTimer: (() => void) | null = null;
  private readonly listeners = createListeners();
  private readonly now: () => number;
  private readonly every: Every;

  constructor(private readonly deps: TrackerDeps) {
    this.now = deps.now ?? (() => Date.now());
    this.every = deps.every ?? everyInterval;
  }

  readonly subscribe = (listener: () => void): (() => void) => this.listeners.subscribe(listener);
  readonly getSnapshot = (): TrackerSnapshot => this.snapshot;

  /** The row the fleet table shows for a drone: none for a drone that is only the settings source. */
  rowForDisplay(id: string): InstallRow | undefined {
    const row = this.snapshot.rows.find((candidate) => candidate.id === id);
    if (row === undefined || (row.source && !row.target)) return undefined;
    return row;
  }

  /** Whether the timer runs (for tests). */
  get polling(): boolean {
    return this.stopTimer !== null;
  }

  private setRows(rows: readonly Tracked[]): void {
    this.rows = rows;
    this.snapshot = { rows: rows.map(publicRow) };
    this.listeners.notify();
  }

  /** Changes the row with this serial, if it is still there. */
  private patch(serial: number, change: { stage: InstallStage; pct?: number; note?: string }): void {
    const at = this.rows.findIndex((row) => row.serial === serial);
    const row = this.rows[at];
    if (row === undefined) return;
    const { note: _old, ...rest } = row;
    const next: Tracked = {
      ...rest,
      stage: change.stage,
      pct: change.pct ?? row.pct,
      ...(change.note !== undefined ? { note: change.note } : change.stage === row.stage && row.note !== undefined ? { note: row.note } : {}),
    };
    this.setRows(this.rows.map((candidate, index) => (index === at ? next : candidate)));
  }

  private rowOf(id: string): Tracked | undefined {
    return this.rows.find((row) => row.id === id);
  }

  private newRow(id: string, stage: InstallStage, flags: { source: boolean; adopted: boolean; target: boolean }): Tracked {
    this.serials += 1;
    const book: RowBook = {
      address: null,
      settings: null,
      configured: false,
      refreshed: false,
      terminalAt: null,
      starting: false,
      idleSince: null,
    };
    return { id, stage, pct: 0, ...flags, serial: this.serials, retired: false, book };
  }

  // ---- start --------------------------------------------------------------------------

  /**
   * Starts installs (one plan per build). Their rows replace the rows of the
   * same drones; a drone of an earlier start that this one leaves alone keeps
   * its row, its address and the settings still to be written after its install.
   */
  start(plans: readonly InstallPlan[]): void {
    const targets = plans.flatMap((plan) => plan.targets.map((target) => ({ plan, target })));
    const targetIds = new Set(targets.map(({ target }) => target.id));
    const earlier = this.rows.filter((row) => !targetIds.has(row.id));
    const rows: Tracked[] = [];
    const seen = new Set<string>();
    for (const plan of plans) {
      if (plan.source !== null && !targetIds.has(plan.source) && !seen.has(plan.source)) {
        seen.add(plan.source);
        // The settings are only read from it: an earlier row of its own goes on.
        if (!earlier.some((row) => row.id === plan.source)) {
          rows.push(this.newRow(plan.source, 'reading', { source: true, adopted: false, target: false }));
        }
      }
    }
    const chains: { plan: InstallPlan; target: InstallTarget; row: Tracked }[] = [];
    for (const { plan, target } of targets) {
      if (seen.has(target.id)) continue;
      seen.add(target.id);
      const source = plan.source === target.id;
      const row = this.newRow(target.id, source ? 'reading' : 'queued', { source, adopted: false, target: true });
      row.book.address = target.address;
      row.book.settings = plan.settings;
      rows.push(row);
      chains.push({ plan, target, row });
    }
    this.setRows([...earlier, ...rows]);

    for (const chain of chains) void this.startOne(chain.plan, chain.target, chain.row);
    this.ensurePolling();
  }

  /** Marks a row failed or back in the queue, unless progress reports have moved it on meanwhile. */
  private startFailed(serial: number, change: { stage: 'failed' | 'queued'; note: string }): void {
    const row = this.rows.find((candidate) => candidate.serial === serial);
    if (row === undefined || (row.stage !== 'queued' && row.stage !== 'reading')) return;
    this.patch(serial, change);
  }

  private async startOne(plan: InstallPlan, target: InstallTarget, row: Tracked): Promise<void> {
    row.book.starting = true;
    try {
      await this.startCalls(plan, target, row.serial);
    } finally {
      row.book.starting = false;
    }
  }

  private async startCalls(plan: InstallPlan, target: InstallTarget, serial: number): Promise<void> {
    // A drone that cannot be reached gets no plan either: the service would
    // hand it a build it never fetches.
    if (target.address === null) {
      this.startFailed(serial, { stage: 'failed', note: NOTE_UNREACHABLE });
      return;
    }
    if (plan.key !== '' && plan.build !== '' && HARDWARE_KEY.test(target.hardware)) {
      try {
        await this.deps.plan(plan.key, target.hardware.toLowerCase(), plan.build);
      } catch {
        this.startFailed(serial, { stage: 'failed', note: NOTE_PLAN_FAILED });
        return;
      }
    }
    try {
      const device = await this.deps.core.installDefaultDevice(target.address);
      if (device === null) {
        this.startFailed(serial, { stage: 'failed', note: NOTE_NO_DEVICE });
        return;
      }
      await this.deps.core.installStart(target.address, plan.key, device);
    } catch (error) {
      // The install may have started all the same: the progress reports will tell.
      this.startFailed(serial, { stage: 'queued', note: errorText(error) });
    }
  }

  // ---- polling --------------------------------------------------------------------------

  /** The drones to ask for progress: every fleet drone with a reachable route. */
  watch(list: readonly WatchedDrone[]): void {
    this.watched = new Map(list.flatMap((drone) => (drone.address === null ? [] : [[drone.id, drone.address]])));
    this.ensurePolling();
  }

  private hasWork(): boolean {
    // A row's own address is asked only while the row is there.
    return this.watched.size > 0 || this.rows.length > 0;
  }

  /** The timer runs while there is a drone to ask or a row to retire. */
  private ensurePolling(): void {
    if (this.hasWork()) {
      if (this.stopTimer === null) this.stopTimer = this.every(POLL_PERIOD_MS, () => void this.tick());
    } else {
      this.stopTimer?.();
      this.stopTimer = null;
    }
  }

  /** One round: every drone asked at once, then the retirement pass. */
  async tick(): Promise<void> {
    const asked = new Map(this.watched);
    for (const row of this.rows) if (row.book.address !== null) asked.set(row.id, row.book.address);
    if (asked.size > 0) {
      await Promise.all(
        [...asked].map(async ([id, address]) => {
          let report: InstallProgress;
          try {
            report = await this.deps.core.installProgress(address);
          } catch {
            return;
          }
          this.onReport(id, address, report);
        }),
      );
    }
    this.retirementPass();
    this.ensurePolling();
  }

  private onReport(id: string, address: string, report: InstallProgress): void {
    let row = this.rowOf(id);
    if (row === undefined) {
      if (!adoptable(report)) return;
      row = this.newRow(id, 'queued', { source: false, adopted: true, target: true });
      row.book.address = address;
      this.setRows([...this.rows, row]);
    }
    const change = reportChange(row, report, this.idleFor(row, report));
    switch (change.kind) {
      case 'none':
        return;
      case 'set': {
        const { kind: _kind, ...fields } = change;
        this.patch(row.serial, fields);
        return;
      }
      case 'finish':
        void this.finish(row, address);
        return;
      case 'retire':
        this.setRows(this.rows.map((candidate) => (candidate.serial === row.serial ? { ...candidate, retired: true } : candidate)));
        return;
    }
  }

  /** How long the drone has answered only "idle" to this queued row, counted once its start calls ended. */
  private idleFor(row: Tracked, report: InstallProgress): number {
    const { book } = row;
    if (report.stage !== 'idle' || book.starting) {
      book.idleSince = null;
      return 0;
    }
    const now = this.now();
    book.idleSince ??= now;
    return now - book.idleSince;
  }

  /** The install is done: write the chosen settings once, then the row is done. */
  private async finish(row: Tracked, address: string): Promise<void> {
    // A write already under way decides how this row ends.
    if (row.stage === 'configuring') return;
    const { book } = row;
    if (!book.refreshed) {
      book.refreshed = true;
      this.deps.reloadWorkspace();
    }
    const settings = book.settings;
    if (settings === null || book.configured) {
      if (row.stage !== 'done' || row.pct !== 100) this.patch(row.serial, { stage: 'done', pct: 100 });
      return;
    }
    book.configured = true;
    this.patch(row.serial, { stage: 'configuring', pct: 50 });
    try {
      await this.deps.core.writeSettings(address, settings);
      this.patch(row.serial, { stage: 'done', pct: 100 });
    } catch {
      this.patch(row.serial, { stage: 'failed', note: NOTE_SETTINGS_REFUSED });
    }
  }

  /** Done and failed rows leave 20 s after they got there; retired rows at once. */
  retirementPass(): void {
    const now = this.now();
    for (const { stage, book } of this.rows) {
      if (isTerminal(stage)) book.terminalAt ??= now;
      else book.terminalAt = null;
    }
    const leaving = (row: Tracked) => {
      if (row.retired) return true;
      const at = row.book.terminalAt;
      return at !== null && now - at >= RETIRE_AFTER_MS;
    };
    let kept = this.rows.filter((row) => !leaving(row));
    // A drone that is only the settings source has nothing to wait for once the installs are gone.
    if (!kept.some((row) => row.target)) kept = [];
    if (kept.length === this.rows.length) return;
    this.setRows(kept);
  }
}

export function createInstallTracker(deps: TrackerDeps): InstallTracker {
  return new InstallTracker(deps);
}

export const installTracker = createInstallTracker({
  core: fleetCore,
  plan: (key, hardware, build) => workspaceStore.planInstall(key, hardware, build),
  reloadWorkspace: () => void workspaceStore.refresh(),
});

/** The tracker's row a drone's modules cell shows, if any. */
export function useInstallRow(id: string, tracker: InstallTracker = installTracker): InstallRow | undefined {
  return useSyncExternalStore(
    tracker.subscribe,
    () => tracker.rowForDisplay(id),
    () => tracker.rowForDisplay(id),
  );
}
