// One drone's line in the install tracker, and how a progress report from
// the drone moves it on.

import type { InstallProgress } from '../fleet/core_answers';

/** How long a done or failed row stays; also how long a queued row waits on a drone that stays idle. */
export const RETIRE_AFTER_MS = 20_000;
/** The note of a queued row whose drone stayed idle: a catalogue key, shown by the error-text rule. */
export const NOTE_NEVER_STARTED = 'installNeverStarted';

export type InstallStage = 'reading' | 'queued' | 'downloading' | 'installing' | 'configuring' | 'restart' | 'done' | 'failed';

export interface InstallRow {
  /** The drone's short id. */
  id: string;
  stage: InstallStage;
  /** 0 to 100. */
  pct: number;
  note?: string;
  /** The drone the settings were read from. */
  source: boolean;
  /** Added because the drone reported an install the tracker did not start. */
  adopted: boolean;
  /** Something is being installed on it (false for a drone that is only the settings source). */
  target: boolean;
}

export type RowChange =
  | { kind: 'none' }
  | { kind: 'set'; stage: InstallStage; pct?: number; note?: string }
  | { kind: 'finish' }
  | { kind: 'retire' };

const NONE: RowChange = { kind: 'none' };

/** The drone has reported real progress on this row's install. */
function progressed(row: InstallRow): boolean {
  return row.stage !== 'queued' && row.stage !== 'reading' && row.stage !== 'failed';
}

/**
 * What a report does to a row. A failed row stays failed until it retires
 * (a later "idle" must not turn a refused install into "done"), a row only
 * counts as progressed once the drone reported progress, and a drone that is
 * only the settings source is left alone. `idleForMs` is how long the drone
 * has kept answering "idle" to this queued row since its start ended: past
 * the retire time the install is not coming.
 */
export function reportChange(row: InstallRow, report: InstallProgress, idleForMs = 0): RowChange {
  if (!row.target || row.stage === 'failed') return NONE;
  switch (report.stage) {
    case 'downloading':
      return report.pct === null || report.pct === undefined
        ? { kind: 'set', stage: 'downloading' }
        : { kind: 'set', stage: 'downloading', pct: report.pct };
    case 'installing':
      return { kind: 'set', stage: 'installing', pct: 100 };
    case 'restarting':
      return { kind: 'set', stage: 'restart', pct: 50 };
    case 'failed':
      return { kind: 'set', stage: 'failed', note: report.message };
    case 'done':
      return { kind: 'finish' };
    case 'idle':
      if (progressed(row)) return { kind: 'finish' };
      if (row.adopted) return { kind: 'retire' };
      if (idleForMs >= RETIRE_AFTER_MS) return { kind: 'set', stage: 'failed', note: NOTE_NEVER_STARTED };
      return { kind: 'set', stage: 'queued', pct: 0 };
    case 'unreachable':
      return row.stage === 'downloading' || row.stage === 'installing' ? { kind: 'set', stage: 'restart', pct: 50 } : NONE;
    default:
      return NONE;
  }
}

/** Stages a drone reports for an install the tracker did not start, which it then follows. */
export function adoptable(report: InstallProgress): boolean {
  return report.stage === 'downloading' || report.stage === 'installing' || report.stage === 'restarting' || report.stage === 'failed';
}

export function isTerminal(stage: InstallStage): boolean {
  return stage === 'done' || stage === 'failed';
}
