// The nine drone operations as the pages offer them: their labels, which
// drones can take part and why the others cannot, what each visibly changes
// at once, and how its outcome is reported.

import type { EventLevel } from '../../cloud/feed_event';
import type { DroneOp } from '../../fleet/core_answers';
import type { DroneRecord } from '../../fleet/drone_record';
import type { CatalogueKey } from '../../i18n/catalogue_en';

export type { DroneOp } from '../../fleet/core_answers';

/** Label of each operation: the dialog's title and its confirm button. */
export const OP_LABELS: Readonly<Record<DroneOp, CatalogueKey>> = {
  passwordSet: 'opPasswordSet',
  passwordUnlock: 'opPasswordUnlock',
  passwordClear: 'opPasswordClear',
  pubOpen: 'opPubOpen',
  pubClose: 'opPubClose',
  sdLock: 'opSdLock',
  sdUnlock: 'opSdUnlock',
  reboot: 'opReboot',
  shutdown: 'opShutdown',
};

/** The "More" menu's order; null marks a separator. */
export const MENU_OPS: readonly (DroneOp | null)[] = [
  'passwordSet',
  'passwordUnlock',
  'passwordClear',
  null,
  'pubOpen',
  'pubClose',
  null,
  'sdLock',
  'sdUnlock',
  null,
  'reboot',
  'shutdown',
];

/** Operations drawn as danger (confirm button, menu entry). */
export function isDangerOp(op: DroneOp): boolean {
  return op === 'shutdown' || op === 'passwordClear';
}

/** Operations that ask for a password in the dialog. */
export function asksPassword(op: DroneOp): boolean {
  return op === 'passwordSet' || op === 'passwordUnlock';
}

// ---- eligibility -------------------------------------------------------------------

export interface Ineligible {
  key: CatalogueKey;
  /** Shown as a warning row: the operator can do something about it. */
  warning: boolean;
}

/** The changes that need the drone's web interface unlocked first. */
const NEEDS_UNLOCKED: readonly DroneOp[] = ['passwordSet', 'passwordClear', 'pubOpen', 'pubClose'];

function alreadySo(op: DroneOp, record: DroneRecord): boolean {
  switch (op) {
    case 'passwordClear':
      return !record.password;
    case 'pubOpen':
      return record.pubAddr !== null;
    case 'pubClose':
      return record.pubAddr === null;
    case 'sdLock':
      return record.sdLocked;
    case 'sdUnlock':
      return !record.sdLocked;
    default:
      return false;
  }
}

/** Why the drone cannot take part (the first reason that applies), or null when it can. */
export function ineligibility(op: DroneOp, record: DroneRecord): Ineligible | null {
  const offline = record.status === 'offline';
  if (op === 'passwordUnlock' && !record.password) return { key: 'rowNoPassword', warning: false };
  if (op === 'passwordUnlock' && record.uiUnlocked) return { key: 'rowUnlocked', warning: false };
  if (op === 'pubOpen' && !offline && !record.modules.includes('helmor')) return { key: 'rowNoPubAddr', warning: true };
  if (NEEDS_UNLOCKED.includes(op) && !offline && record.password && !record.uiUnlocked) return { key: 'rowLocked', warning: true };
  if (offline) return { key: 'statusOffline', warning: false };
  if (alreadySo(op, record)) return { key: 'rowAlready', warning: false };
  return null;
}

export interface TargetRow {
  record: DroneRecord;
  reason: Ineligible | null;
}

/** The fleet-list drones among `ids`, in fleet order, each with why it cannot take part. */
export function targetRows(op: DroneOp, fleet: readonly DroneRecord[], ids: readonly string[]): TargetRow[] {
  const wanted = new Set(ids);
  return fleet.filter((record) => wanted.has(record.uuid)).map((record) => ({ record, reason: ineligibility(op, record) }));
}

export type BoxState = 'none' | 'some' | 'all';

export interface DialogSummary {
  /** Ticked drones that can take part now, in fleet order. */
  chosen: string[];
  eligible: string[];
  selectAll: BoxState;
  /** Some target has no Helmor to serve a public address. */
  noHelmor: boolean;
  /** How many targets wait for their password to be given. */
  locked: number;
}

/** What the dialog shows around its rows: ticks only count while the drone can take part. */
export function dialogSummary(rows: readonly TargetRow[], ticked: ReadonlySet<string>): DialogSummary {
  const eligible = rows.filter((row) => row.reason === null).map((row) => row.record.uuid);
  const chosen = eligible.filter((uuid) => ticked.has(uuid));
  let selectAll: BoxState = 'none';
  if (eligible.length > 0 && chosen.length === eligible.length) selectAll = 'all';
  else if (chosen.length > 0) selectAll = 'some';
  return {
    chosen,
    eligible,
    selectAll,
    noHelmor: rows.some((row) => row.reason?.key === 'rowNoPubAddr'),
    locked: rows.filter((row) => row.reason?.key === 'rowLocked').length,
  };
}

// ---- the address lifetime ------------------------------------------------------------

export const TTL_DEFAULT_MIN = 60;
export const TTL_MIN_MIN = 5;
export const TTL_MAX_MIN = 1440;
export const TTL_STEP_MIN = 5;

/**
 * Minutes the public address stays open: 0 (no expiry) with Auto-off off;
 * otherwise the number typed, 60 when it is empty, 0 or not a number. A
 * typed value outside the field's range is brought into it: the core takes
 * whole, non-negative minutes only.
 */
export function lifetimeMinutes(autoOff: boolean, typed: string): number {
  if (!autoOff) return 0;
  const value = Number(typed.trim());
  if (typed.trim() === '' || !Number.isFinite(value) || value === 0) return TTL_DEFAULT_MIN;
  return Math.min(TTL_MAX_MIN, Math.max(TTL_MIN_MIN, Math.round(value)));
}

// ---- what shows at once, and the reports ------------------------------------------------

/** Record fields an operation changes, shown before the drone's next poll confirms them. */
export type ExpectedChange = Partial<
  Pick<DroneRecord, 'password' | 'uiUnlocked' | 'pubAddr' | 'pubExpiresMin' | 'sdLocked' | 'status' | 'mavlink' | 'battery'>
>;

export const EXPECTED_CHANGES: Readonly<Record<DroneOp, ExpectedChange>> = {
  passwordSet: { password: true, uiUnlocked: true },
  passwordUnlock: { uiUnlocked: true },
  passwordClear: { password: false, uiUnlocked: true },
  pubOpen: {},
  pubClose: { pubAddr: null, pubExpiresMin: null },
  sdLock: { sdLocked: true },
  sdUnlock: { sdLocked: false },
  reboot: { uiUnlocked: false },
  shutdown: { status: 'offline', mavlink: false, battery: null, uiUnlocked: false },
};

/** Title of the report on the drones that took the operation ("{list}" the names). */
export const DONE_TITLES: Readonly<Record<DroneOp, CatalogueKey>> = {
  passwordSet: 'passwordSetOn',
  passwordUnlock: 'passwordUnlockedOn',
  passwordClear: 'passwordClearedOn',
  pubOpen: 'pubOpenedOn',
  pubClose: 'pubClosedOn',
  sdLock: 'sdLockedOn',
  sdUnlock: 'sdUnlockedOn',
  reboot: 'rebootedOn',
  shutdown: 'shutdownOn',
};

export function doneLevel(op: DroneOp): EventLevel {
  return op === 'shutdown' || op === 'passwordClear' || op === 'sdLock' ? 'warn' : 'ok';
}

/** After these the drone's password state is read again at once. */
export function pollsAfter(op: DroneOp): boolean {
  return op === 'passwordSet' || op === 'passwordUnlock' || op === 'passwordClear' || op === 'reboot';
}
