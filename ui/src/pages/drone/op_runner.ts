// Runs one confirmed operation on its drones: every drone at once, waits
// where the result takes time to show (the SD card's reboot, the public
// address appearing or going), lays the expected change over the records
// and reports done, needs-password and failed drones as toasts and activity.
// The password reaches the core call and nothing else.

import type { EventKind, EventLevel } from '../../cloud/feed_event';
import type { DroneRecord, RoutePreference } from '../../fleet/drone_record';
import type { FleetCore } from '../../fleet/fleet_core';
import { reachableHost } from '../../fleet/route_choice';
import type { TFunction } from '../../i18n/translate';
import { asksPassword, DONE_TITLES, doneLevel, EXPECTED_CHANGES, OP_LABELS, pollsAfter, type DroneOp, type ExpectedChange } from './drone_ops';

export const PUB_CHECK_MS = 700;
export const PUB_WAIT_MS = 30_000;

/** What the dialog hands over. */
export interface OperationRequest {
  op: DroneOp;
  ids: readonly string[];
  /** Public-address lifetime in minutes, 0 for none (pubOpen only). */
  ttlMin: number;
  /** Trimmed password (passwordSet and passwordUnlock only), else null. */
  password: string | null;
}

export interface ActivityLine {
  title: string;
  detail: string;
  tags: readonly string[];
}

/** What the runner needs of the page around it. */
export interface RunnerHost {
  core: Pick<FleetCore, 'runOp' | 'waitSdLocked'>;
  /** The page's current fleet list, read afresh at every step. */
  fleet: () => readonly DroneRecord[];
  /** The route preference the page holds for a drone. */
  preference: (record: DroneRecord) => RoutePreference;
  forcePoll: (uuid: string) => Promise<void>;
  /** Lays fields over a drone for the next 20 s. */
  override: (uuid: string, fields: ExpectedChange) => void;
  /** Tells the fleet a drone was shut down, so that it stays offline past those 20 s. */
  noteShutDown: (uuid: string) => void;
  record: (kind: EventKind, level: EventLevel, line: ActivityLine) => void;
  toast: (text: string) => void;
  t: TFunction;
  displayName: (record: DroneRecord) => string;
  setBusy: (busy: boolean) => void;
  /** Closes the dialog. */
  close: () => void;
  wait?: (ms: number) => Promise<void>;
  now?: () => number;
}

export type DroneOutcome =
  | { record: DroneRecord; kind: 'done' }
  | { record: DroneRecord; kind: 'needsPassword' }
  | { record: DroneRecord; kind: 'failed'; detail: string };

export interface RunReport {
  done: DroneRecord[];
  needsPassword: DroneRecord[];
  failed: { record: DroneRecord; detail: string }[];
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const defaultWait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The drone as the page lists it now (it may have changed since the operation began). */
function current(host: RunnerHost, record: DroneRecord): DroneRecord {
  return host.fleet().find((candidate) => candidate.uuid === record.uuid) ?? record;
}

function addressOf(host: RunnerHost, record: DroneRecord): string | null {
  const live = current(host, record);
  return reachableHost(live, host.preference(live));
}

async function runOne(host: RunnerHost, request: OperationRequest, record: DroneRecord): Promise<DroneOutcome> {
  const address = addressOf(host, record);
  if (address === null) return { record, kind: 'failed', detail: host.t('unreachable') };
  const arg = asksPassword(request.op) ? request.password : null;
  const ttl = request.op === 'pubOpen' && request.ttlMin > 0 ? request.ttlMin : null;
  try {
    const result = await host.core.runOp(request.op, address, arg, ttl);
    return result.kind === 'failed' ? { record, kind: 'failed', detail: result.detail } : { record, kind: result.kind };
  } catch (error) {
    return { record, kind: 'failed', detail: errorText(error) };
  }
}

/** After an SD operation: wait until the card reports its new state, then read the drone again. */
async function confirmSd(host: RunnerHost, expected: boolean, outcome: DroneOutcome): Promise<DroneOutcome> {
  if (outcome.kind !== 'done') return outcome;
  const { record } = outcome;
  const address = addressOf(host, record);
  if (address === null) return { record, kind: 'failed', detail: host.t('unreachable') };
  try {
    await host.core.waitSdLocked(address, expected);
    await host.forcePoll(record.uuid);
    return outcome;
  } catch (error) {
    return { record, kind: 'failed', detail: errorText(error) };
  }
}

function showsPublicResult(op: 'pubOpen' | 'pubClose', record: DroneRecord | undefined): boolean {
  // A drone that left the list has nothing more to show.
  if (record === undefined) return true;
  const hasAddress = record.pubAddr !== null;
  const hasRoute = record.connections.some((connection) => connection.kind === 'public');
  return op === 'pubOpen' ? hasAddress && hasRoute : !hasAddress && !hasRoute;
}

/** Waits, up to 30 s, until every drone shows its public address opened or closed; then gives up silently. */
async function awaitPublicResult(host: RunnerHost, op: 'pubOpen' | 'pubClose', uuids: readonly string[]): Promise<void> {
  const now = host.now ?? Date.now;
  const wait = host.wait ?? defaultWait;
  const until = now() + PUB_WAIT_MS;
  for (;;) {
    const fleet = host.fleet();
    if (uuids.every((uuid) => showsPublicResult(op, fleet.find((record) => record.uuid === uuid)))) return;
    const left = until - now();
    if (left <= 0) return;
    await wait(Math.min(PUB_CHECK_MS, left));
  }
}

/** Sorts the outcomes into the three reports. */
export function groupOutcomes(outcomes: readonly DroneOutcome[]): RunReport {
  const report: RunReport = { done: [], needsPassword: [], failed: [] };
  for (const outcome of outcomes) {
    if (outcome.kind === 'done') report.done.push(outcome.record);
    else if (outcome.kind === 'needsPassword') report.needsPassword.push(outcome.record);
    else report.failed.push({ record: outcome.record, detail: outcome.detail });
  }
  return report;
}

function report(host: RunnerHost, request: OperationRequest, result: RunReport): void {
  const { t } = host;
  const { op } = request;
  const label = t(OP_LABELS[op]);
  const list = (records: readonly DroneRecord[]) => records.map((record) => host.displayName(record)).join(', ');
  const ids = (records: readonly DroneRecord[]) => records.map((record) => record.id);
  const tell = (level: EventLevel, title: string, detail: string, records: readonly DroneRecord[]) => {
    host.toast(title);
    host.record('system', level, { title, detail, tags: ids(records) });
  };

  if (result.done.length > 0) {
    // The entry names the field that carried the password, never its value.
    const detail = request.password !== null && asksPassword(op) ? t('uiPassword') : label;
    tell(doneLevel(op), t(DONE_TITLES[op], { list: list(result.done) }), detail, result.done);
  }
  if (result.needsPassword.length > 0) {
    const title = t(op === 'passwordUnlock' ? 'passwordRejected' : 'opNeedsPassword', { list: list(result.needsPassword) });
    tell('warn', title, label, result.needsPassword);
  }
  if (result.failed.length > 0) {
    const records = result.failed.map((failure) => failure.record);
    tell('crit', t('opFailedOn', { list: list(records) }), result.failed[0]?.detail ?? '', records);
  }
}

/** Runs the confirmed operation to its reports; it never fails, every drone's trouble stays its own. */
export async function runOperation(host: RunnerHost, request: OperationRequest): Promise<RunReport> {
  const wanted = new Set(request.ids);
  const drones = host.fleet().filter((record) => wanted.has(record.uuid));
  if (drones.length === 0) {
    host.close();
    return { done: [], needsPassword: [], failed: [] };
  }

  let outcomes: DroneOutcome[];
  host.setBusy(true);
  try {
    outcomes = await Promise.all(drones.map((record) => runOne(host, request, record)));
    if (request.op === 'sdLock' || request.op === 'sdUnlock') {
      const expected = request.op === 'sdLock';
      outcomes = await Promise.all(outcomes.map((outcome) => confirmSd(host, expected, outcome)));
    }
    const done = outcomes.filter((outcome) => outcome.kind === 'done').map((outcome) => outcome.record.uuid);
    if ((request.op === 'pubOpen' || request.op === 'pubClose') && done.length > 0) {
      await awaitPublicResult(host, request.op, done);
    }
  } finally {
    host.setBusy(false);
    host.close();
  }

  const result = groupOutcomes(outcomes);
  const change = EXPECTED_CHANGES[request.op];
  if (Object.keys(change).length > 0) for (const record of result.done) host.override(record.uuid, change);
  if (request.op === 'shutdown') for (const record of result.done) host.noteShutDown(record.uuid);
  if (pollsAfter(request.op)) {
    await Promise.all(result.done.map((record) => host.forcePoll(record.uuid).catch(() => undefined)));
  }
  report(host, request, result);
  return result;
}
