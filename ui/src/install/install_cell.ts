// What the fleet table's modules cell shows for a drone with an install row.

import type { CatalogueKey } from '../i18n/catalogue_en';
import type { InstallRow, InstallStage } from './install_row';

export type StageIcon = 'settings' | 'share' | 'warning' | 'check' | 'refresh';

export interface InstallCell {
  icon: StageIcon;
  text: CatalogueKey;
  /** "45%" while downloading. */
  percent: string | null;
  /** The failure's note, shown after the text. */
  failure: string | null;
  /** How full the bar is, 0 to 100. */
  bar: number;
  animated: boolean;
  complete: boolean;
  tooltip: string | null;
}

export const STAGE_TEXT: Readonly<Record<InstallStage, CatalogueKey>> = {
  reading: 'stageReading',
  queued: 'stageQueued',
  downloading: 'stageDownloading',
  installing: 'stageInstalling',
  configuring: 'stageConfiguring',
  restart: 'stageRestart',
  done: 'stageDone',
  failed: 'stageFailed',
};

function stageIcon(stage: InstallStage): StageIcon {
  switch (stage) {
    case 'reading':
      return 'settings';
    case 'configuring':
      return 'share';
    case 'restart':
      return 'warning';
    case 'done':
      return 'check';
    default:
      return 'refresh';
  }
}

export function installCell(row: InstallRow): InstallCell {
  const pct = Math.min(100, Math.max(0, Math.round(row.pct)));
  const full = row.stage === 'restart' || row.stage === 'done';
  return {
    icon: stageIcon(row.stage),
    text: STAGE_TEXT[row.stage],
    percent: row.stage === 'downloading' ? `${pct}%` : null,
    failure: row.stage === 'failed' && row.note !== undefined && row.note !== '' ? row.note : null,
    bar: full ? 100 : pct,
    animated: row.stage === 'installing',
    complete: row.stage === 'restart',
    tooltip: row.note !== undefined && row.note !== '' ? row.note : null,
  };
}
