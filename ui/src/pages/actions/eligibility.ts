// Which drones can take part in an action, and why the others cannot.

import type { DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { chooseRoute } from '../../fleet/route_choice';
import type { CatalogueKey } from '../../i18n/catalogue_en';
import type { ActionKind } from './action_request';

export type Eligibility = { eligible: true } | { eligible: false; reason: CatalogueKey };

/** Locked: its settings cannot be read without its password. */
export function passwordBlocked(record: DroneRecord): boolean {
  return record.configRead === 'locked' || (record.password && !record.uiUnlocked);
}

export function eligibility(record: DroneRecord, kind: ActionKind, preference: RoutePreference): Eligibility {
  const route = chooseRoute(record, preference);
  const blockedByPassword = kind === 'config' && passwordBlocked(record);
  const blockedBySd = kind !== 'remove' && record.sdLocked;
  if (record.status !== 'offline' && route !== null && route.reachable && !blockedByPassword && !blockedBySd) {
    return { eligible: true };
  }
  if (record.status === 'offline') return { eligible: false, reason: 'statusOffline' };
  if (blockedByPassword) return { eligible: false, reason: 'statusPasswordBlocked' };
  if (kind === 'build' && record.sdLocked) return { eligible: false, reason: 'statusSdBlocked' };
  if (kind === 'config' && record.sdLocked) return { eligible: false, reason: 'statusSdBlockedShare' };
  return { eligible: false, reason: 'statusOffline' };
}

export function isEligible(record: DroneRecord, kind: ActionKind, preference: RoutePreference): boolean {
  return eligibility(record, kind, preference).eligible;
}
