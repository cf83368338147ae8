import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { postToast } from '../../components/toast';
import type { EventKind, EventLevel } from '../../cloud/feed_event';
import type { DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { fleetCore } from '../../fleet/fleet_core';
import { fleetStore } from '../../fleet/fleet_store';
import { displayName, type Names } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import type { TFunction } from '../../i18n/translate';
import type { ActivityItem } from '../activity/local_activity';
import type { ExpectedChange } from './drone_ops';
import { liveVideoRequest, type LiveVideoRequest } from './live_feed';
import { runOperation, type OperationRequest, type RunnerHost, type RunReport } from './op_runner';

/** Where the page records what the user did (its local activity). */
export interface ActivityRecorder {
  record(defaultKind: EventKind, level: EventLevel, items: readonly ActivityItem[]): Promise<void>;
}

export interface OperationRunnerDeps {
  /** The page's fleet list as of this render. */
  fleet: readonly DroneRecord[];
  preferences: Readonly<Record<string, RoutePreference>>;
  names: Names;
  activity: ActivityRecorder;
  override: (uuid: string, fields: ExpectedChange) => void;
  /** Collaborators a test replaces; the real ones otherwise. */
  core?: RunnerHost['core'];
  forcePoll?: (uuid: string) => Promise<void>;
  noteShutDown?: (uuid: string) => void;
}

export interface OperationRunner {
  /** The runner works (from its calls until the dialog closes). */
  busy: boolean;
  /** Runs a confirmed operation; `close` closes its dialog once the drones are done. */
  run: (request: OperationRequest, close: () => void) => Promise<RunReport>;
}

/**
 * The page's operation runner. Each step reads the page's fleet list afresh,
 * so waits see the drones change while they run.
 */
export function useOperationRunner(deps: OperationRunnerDeps): OperationRunner {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const latest = useRef({ ...deps, t });
  useLayoutEffect(() => {
    latest.current = { ...deps, t };
  });

  const run = useCallback((request: OperationRequest, close: () => void) => {
    const now = () => latest.current;
    const host: RunnerHost = {
      core: now().core ?? fleetCore,
      fleet: () => now().fleet,
      preference: (record) => now().preferences[record.uuid] ?? record.access,
      forcePoll: (uuid) => (now().forcePoll ?? ((id: string) => fleetStore.forcePoll(id)))(uuid),
      override: (uuid, fields) => now().override(uuid, fields),
      noteShutDown: (uuid) => (now().noteShutDown ?? ((id: string) => fleetStore.noteShutDown(id)))(uuid),
      record: (kind, level, line) => void now().activity.record(kind, level, [line]),
      toast: postToast,
      get t() {
        return now().t;
      },
      displayName: (record) => displayName(record, now().names),
      setBusy,
      close,
    };
    return runOperation(host, request);
  }, []);

  return { busy, run };
}

/** The live video request for a drone, recording that the camera was opened. */
export function openCameraOn(
  t: TFunction,
  record: DroneRecord,
  preference: RoutePreference,
  names: Names,
  activity: ActivityRecorder,
): LiveVideoRequest {
  void activity.record('system', 'info', [
    { title: t('cameraOpened', { id: record.id }), detail: displayName(record, names), tags: [record.id] },
  ]);
  return liveVideoRequest(record, preference);
}
