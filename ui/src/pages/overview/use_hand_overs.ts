import { useEffect, useMemo } from 'react';
import { workspaceStore, type WorkspaceSnapshot } from '../../cloud/workspace_store';
import type { DroneRecord } from '../../fleet/drone_record';
import { namesStore } from '../../fleet/names_store';
import { updateInputsFrom, type UpdateInputs } from '../../fleet/update_availability';
import { watchList, watchListFrom } from './watch_list';

function uuidList(key: string): string[] {
  return key === '' ? [] : key.split('\n');
}

/**
 * What the overview hands on while it is shown: the update inputs it answers,
 * the installed-builds request and the names store's uuids whenever the
 * fleet's keys change, and the install tracker's watch list.
 */
export function useHandOvers(
  fleet: readonly DroneRecord[],
  workspace: WorkspaceSnapshot,
  names: Readonly<Record<string, string>>,
): UpdateInputs {
  const { builds, installed, active } = workspace;
  // Only the builds and the installed-build map feed them.
  const inputs = useMemo(() => updateInputsFrom({ builds, installed }), [builds, installed]);

  // Polls replace records every few seconds; the set of keys changes far less often.
  const uuidKey = fleet.map((record) => record.uuid).join('\n');
  useEffect(() => {
    namesStore.handOver(uuidList(uuidKey));
  }, [uuidKey]);
  useEffect(() => {
    void workspaceStore.requestInstalledBuilds(uuidList(uuidKey));
  }, [uuidKey, active, builds]);

  useEffect(() => {
    watchList.set(watchListFrom(fleet, names));
  }, [fleet, names]);

  return inputs;
}
