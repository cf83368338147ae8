// The configuration a drone is known to carry: a saved one holding exactly
// its values, else one named by its settings fingerprint.

import type { DroneRecord } from '../../fleet/drone_record';
import type { ConfigRecord } from './config_store';
import { isEmpty, type SettingValues } from './setting_values';

export interface KnownConfig {
  id: string;
  name: string;
  /** A saved configuration (else only the drone's fingerprint). */
  saved: boolean;
}

export interface ConfigMatcher {
  match(values: SettingValues | undefined): ConfigRecord | undefined;
}

export function knownConfig(record: DroneRecord, configs: ConfigMatcher): KnownConfig | null {
  const saved = configs.match(record.configValues);
  if (saved !== undefined) return { id: saved.id, name: saved.name, saved: true };
  if (record.config !== undefined && record.config !== '' && !isEmpty(record.configValues)) {
    return { id: record.config, name: record.config, saved: false };
  }
  return null;
}
