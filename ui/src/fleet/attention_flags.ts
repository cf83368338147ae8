// What needs looking at on a drone, in the order the pages list it.

import type { CatalogueKey } from '../i18n/catalogue_en';
import type { DroneRecord } from './drone_record';

export type FlagTone = 'bad' | 'warning' | 'plain';

export interface AttentionFlag {
  key: CatalogueKey;
  tone: FlagTone;
}

const LOW_BATTERY_FLAG = 20;
const HOT_C = 60;
const WEAK_LINK = 40;

const RULES: readonly (AttentionFlag & { applies: (record: DroneRecord, online: boolean) => boolean })[] = [
  { key: 'noMavlink', tone: 'bad', applies: (r, online) => online && !r.mavlink },
  { key: 'flagLowBattery', tone: 'bad', applies: (r) => r.battery !== null && r.battery < LOW_BATTERY_FLAG },
  { key: 'flagHot', tone: 'bad', applies: (r) => r.tempC !== null && r.tempC >= HOT_C },
  { key: 'publicAddress', tone: 'warning', applies: (r) => r.pubAddr !== null },
  { key: 'flagWeakLink', tone: 'warning', applies: (r, online) => online && r.linkQuality < WEAK_LINK },
  { key: 'flagNoMaps', tone: 'warning', applies: (r) => r.modules.includes('drovik') && (r.maps === undefined || r.maps === '') },
  { key: 'flagNoPassword', tone: 'warning', applies: (r) => !r.password },
  { key: 'flagSdOpen', tone: 'plain', applies: (r) => !r.sdLocked },
  { key: 'flagNoCamera', tone: 'plain', applies: (r) => !r.camera },
];

/** The record's flags in order; none while it has not been polled yet. */
export function attentionFlags(record: DroneRecord): AttentionFlag[] {
  if (record.unpolled) return [];
  const online = record.status !== 'offline';
  return RULES.filter((rule) => rule.applies(record, online)).map(({ key, tone }) => ({ key, tone }));
}
