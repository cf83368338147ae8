// The short lines that say which build a drone runs.

import { cleanBuildName } from '../cloud/build_label';
import { demoBuildOfVersion } from './demo_fleet';
import { NO_VALUE } from './discovered_record';
import type { DroneRecord } from './drone_record';
import type { UpdateInputs } from './update_availability';

const BOARD_PREFIX = /^HELMOR-/i;

/** The installed build's cleaned name and the board tag, joined when they differ; null with neither. */
export function buildLabel(record: DroneRecord, inputs: UpdateInputs): string | null {
  const installed = inputs.installed[record.uuid.toLowerCase()];
  const build = installed === undefined ? '' : cleanBuildName(installed);
  const board = record.board.replace(BOARD_PREFIX, '');
  if (build !== '' && board !== '' && build.toLowerCase() !== board.toLowerCase()) return `${build} · ${board}`;
  if (build !== '') return build;
  return board !== '' ? board : null;
}

/** The build a record's versions name: Helmor's, else Drovik's, else the first. */
export function versionLabel(record: DroneRecord): string {
  const { builds } = record;
  const version = builds.helmor ?? builds.drovik ?? Object.values(builds).find((value) => value !== undefined);
  if (version === undefined) return NO_VALUE;
  return demoBuildOfVersion(version)?.name ?? `Build ${version}`;
}
