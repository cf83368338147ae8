// How the overview carries out what an action dialog hands it, in order:
// removals, activity, installs, configuration copies and applications,
// hiding removed drones, closing.

import type { EventKind, EventLevel } from '../../cloud/feed_event';
import { errorMessageText } from '../../cloud/cloud_errors';
import type { CopyResult } from '../../fleet/core_answers';
import type { DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { displayName, type Names } from '../../fleet/names_store';
import { reachableHost } from '../../fleet/route_choice';
import type { InstallPlan } from '../../install/install_tracker';
import type { TFunction } from '../../i18n/translate';
import type { ActivityItem } from '../activity/local_activity';
import type { ActionKind, QueueEntry, WriteOutcome } from './action_request';
import { withoutHeld, type SettingValues } from './setting_values';

/** What a failed write is recorded with. */
export const SETTINGS_REFUSED = 'settings refused';

export interface ConfirmHost {
  t: TFunction;
  /** The page's fleet list. */
  fleet: readonly DroneRecord[];
  names: Names;
  preferenceOf(record: DroneRecord): RoutePreference;
  record(kind: EventKind, level: EventLevel, items: readonly ActivityItem[]): void;
  /** Removes a drone's public-address registration; answers whether it had one. */
  removeRegistration(uuid: string): Promise<boolean>;
  startInstalls(plans: readonly InstallPlan[]): void;
  copySettings(from: DroneRecord, to: readonly DroneRecord[]): Promise<CopyResult>;
  writeSettings(address: string, values: SettingValues): Promise<void>;
  /** Reads a drone's settings afresh. */
  refreshSettings(uuid: string): void;
  /** Shows fields on a drone for the next 20 s. */
  override(uuid: string, fields: Partial<DroneRecord>): void;
  hide(uuids: readonly string[]): void;
  deselect(uuids: readonly string[]): void;
  closeDrawer(): void;
  toast(text: string): void;
}

function onFleet(host: ConfirmHost, ids: readonly string[]): DroneRecord[] {
  const wanted = new Set(ids);
  return host.fleet.filter((record) => wanted.has(record.id));
}

function addressOf(host: ConfirmHost, record: DroneRecord): string | null {
  return reachableHost(record, host.preferenceOf(record));
}

function nameOf(host: ConfirmHost, record: DroneRecord): string {
  return displayName(record, host.names);
}

/**
 * Writes settings to the drones of `ids` at once (a drone without a reachable
 * route counts as failed) and records who took them and who did not; those
 * written show the values at once and are read afresh. Answers each drone's
 * outcome, in the order of `ids` (one no longer on the fleet has no route).
 */
export async function applySettings(host: ConfirmHost, settings: SettingValues, ids: readonly string[]): Promise<WriteOutcome[]> {
  const values = withoutHeld(settings);
  const receivers = onFleet(host, ids);
  const outcomes = await Promise.all(
    receivers.map(async (record): Promise<WriteOutcome> => {
      const address = addressOf(host, record);
      if (address === null) return { id: record.id, ok: false, reason: host.t('unreachable') };
      try {
        await host.writeSettings(address, values);
        return { id: record.id, ok: true };
      } catch (error) {
        return { id: record.id, ok: false, reason: errorMessageText(host.t, error) };
      }
    }),
  );
  const written = receivers.filter((_, index) => outcomes[index]?.ok === true);
  const failed = receivers.filter((_, index) => outcomes[index]?.ok !== true);
  if (written.length > 0) {
    host.record('config', 'ok', [
      {
        title: host.t('configWritten', { n: Object.keys(values).length, list: written.map((record) => nameOf(host, record)).join(', ') }),
        detail: '',
        tags: written.map((record) => record.id),
      },
    ]);
    for (const record of written) {
      host.override(record.uuid, { configValues: { ...record.configValues, ...values } });
      host.refreshSettings(record.uuid);
    }
  }
  if (failed.length > 0) {
    host.record('config', 'crit', [
      {
        title: host.t('configCopyFailed', { list: failed.map((record) => nameOf(host, record)).join(', ') }),
        detail: SETTINGS_REFUSED,
        tags: failed.map((record) => record.id),
      },
    ]);
  }
  return ids.map((id) => outcomes.find((outcome) => outcome.id === id) ?? { id, ok: false, reason: host.t('unreachable') });
}

/** A value given from the comparison: recorded like a share, then written; answers each drone's outcome. */
export async function giveValue(host: ConfirmHost, entry: QueueEntry): Promise<WriteOutcome[]> {
  if (entry.configApply === undefined) return [];
  host.record('config', 'ok', [{ title: entry.title, detail: entry.detail, tags: entry.tags }]);
  return applySettings(host, entry.configApply.settings, entry.configApply.to);
}

async function copyFromDrone(host: ConfirmHost, fromId: string, toIds: readonly string[]): Promise<void> {
  const source = host.fleet.find((record) => record.id === fromId);
  const receivers = onFleet(host, toIds).filter((record) => record.id !== fromId);
  if (source === undefined || receivers.length === 0) return;
  let result: CopyResult;
  try {
    result = await host.copySettings(source, receivers);
  } catch (error) {
    host.record('config', 'crit', [
      { title: host.t('configCopyFailed', { list: '—' }), detail: errorMessageText(host.t, error), tags: [source.id] },
    ]);
    return;
  }
  for (const record of receivers) host.refreshSettings(record.uuid);
  const okAddresses = new Set(result.results.filter((entry) => entry.ok).map((entry) => entry.address));
  const failures = result.results.filter((entry) => !entry.ok);
  const written = receivers.filter((record) => {
    const address = addressOf(host, record);
    return address !== null && okAddresses.has(address);
  });
  if (okAddresses.size > 0) {
    host.record('config', 'ok', [
      {
        title: host.t('configWritten', { n: result.copied, list: written.map((record) => nameOf(host, record)).join(', ') }),
        detail: nameOf(host, source),
        tags: [source.id, ...written.map((record) => record.id)],
      },
    ]);
    if (result.held.length > 0) {
      host.record('config', 'info', [
        { title: host.t('configHeldBack', { n: result.held.length }), detail: result.held.join(', '), tags: [source.id] },
      ]);
    }
  }
  if (failures.length > 0) {
    host.record('config', 'crit', [
      {
        title: host.t('configCopyFailed', { list: failures.map((entry) => entry.address).join(', ') }),
        detail: failures[0]?.error ?? '',
        tags: [source.id],
      },
    ]);
  }
  if (source.config !== undefined) {
    for (const record of written) {
      host.override(record.uuid, { config: source.config, ...(source.configValues === undefined ? {} : { configValues: source.configValues }) });
    }
  }
}

/** The service's reason as the end of a sentence: one full stop, whether or not the reason brought its own. */
function asSentence(reason: string): string {
  return /[.!?…]$/.test(reason) ? reason : `${reason}.`;
}

/**
 * Carries out a confirmed dialog. Answers false when the dialog has to stay
 * open (a removal the service refused); nothing is recorded then.
 */
export async function carryOut(host: ConfirmHost, kind: ActionKind, entries: readonly QueueEntry[], targets: readonly string[]): Promise<boolean> {
  const { t } = host;
  const removed = new Set<string>();
  if (kind === 'remove') {
    const drones = onFleet(host, targets);
    const outcomes = await Promise.allSettled(drones.map((record) => host.removeRegistration(record.uuid)));
    const refused = outcomes.find((outcome): outcome is PromiseRejectedResult => outcome.status === 'rejected');
    if (refused !== undefined) {
      host.toast(t('removeDroneFailed', { error: asSentence(errorMessageText(t, refused.reason)) }));
      return false;
    }
    drones.forEach((record, index) => {
      const outcome = outcomes[index];
      if (outcome?.status === 'fulfilled' && outcome.value) removed.add(record.uuid);
    });
  }

  const defaultKind: EventKind = kind === 'build' ? 'build' : kind === 'remove' ? 'system' : 'config';
  host.record(
    defaultKind,
    kind === 'remove' ? 'warn' : 'ok',
    entries.map((entry) => ({ title: entry.title, detail: entry.detail, tags: entry.tags, ...(entry.kind === undefined ? {} : { kind: entry.kind }) })),
  );

  const installs = entries.flatMap((entry) => (entry.install === undefined ? [] : [entry.install]));
  if (installs.length > 0) {
    host.startInstalls(
      installs.map((install) => ({
        build: install.build,
        key: install.key,
        settings: install.configSettings,
        source: install.configFrom,
        targets: install.drones.map((id) => {
          const record = host.fleet.find((candidate) => candidate.id === id);
          return { id, address: record === undefined ? null : addressOf(host, record), hardware: record?.uuid ?? '' };
        }),
      })),
    );
  }

  for (const entry of entries) {
    if (kind === 'config' && entry.configCopy !== undefined) await copyFromDrone(host, entry.configCopy.from, entry.configCopy.to);
    if (kind === 'config' && entry.configApply !== undefined) await applySettings(host, entry.configApply.settings, entry.configApply.to);
  }

  if (kind === 'remove') {
    const drones = onFleet(host, targets);
    host.hide(drones.filter((record) => !removed.has(record.uuid)).map((record) => record.uuid));
    host.deselect(drones.map((record) => record.uuid));
    host.closeDrawer();
  }
  return true;
}
