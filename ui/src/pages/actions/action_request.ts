// What an opener asks of the action dialog, and what the dialog hands back
// to its host on confirmation.

import type { EventKind } from '../../cloud/feed_event';
import type { SettingValues } from './setting_values';

export type ActionKind = 'build' | 'config' | 'remove';

export interface ActionRequest {
  kind: ActionKind;
  /** Drone ids (the record's short id) the action was opened for. */
  targets: readonly string[];
  /** `config`: the drone the configuration is preselected from. */
  source?: string;
  /** `build`: one build per module. */
  update?: boolean;
  /** `build`: the targets may be ticked and unticked. */
  pickTargets?: boolean;
}

export interface InstallPayload {
  drones: readonly string[];
  /** The build's raw catalogue name. */
  build: string;
  /** Package identifier the service hands the build out under ("" when it names none). */
  key: string;
  configSettings: SettingValues | null;
  configFrom: string | null;
  configName: string | null;
}

/** What became of a write to one drone: written, or refused with the reason as the page shows it. */
export type WriteOutcome = { id: string; ok: true } | { id: string; ok: false; reason: string };

export interface QueueEntry {
  title: string;
  detail: string;
  tags: readonly string[];
  /** Activity kind that overrides the dialog's. */
  kind?: EventKind;
  install?: InstallPayload;
  configCopy?: { from: string; to: readonly string[] };
  configApply?: { settings: SettingValues; to: readonly string[] };
}
