// The overview's side of the action dialogs: what opens them (strip buttons,
// the "More" and row menus, the update card and tags, the drawer), the
// confirm handler's services, and the install tracker's watch list.

import { Download, RefreshCw, Share2, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { createListeners } from '../../app/store_listeners';
import type { MenuEntry } from '../../components/action_menu';
import { postToast } from '../../components/toast';
import type { CloudBuild } from '../../cloud/cloud_api';
import type { DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { fleetCore } from '../../fleet/fleet_core';
import { updateTargets } from '../../fleet/fleet_counts';
import { fleetStore } from '../../fleet/fleet_store';
import type { Names } from '../../fleet/names_store';
import { anyUpdateAvailable, type UpdateInputs } from '../../fleet/update_availability';
import { installTracker } from '../../install/install_tracker';
import { useT } from '../../i18n/language';
import type { LocalActivity } from '../activity/local_activity';
import { watchList } from '../overview/watch_list';
import { ActionDialog } from './action_dialog';
import type { ActionRequest } from './action_request';
import { carryOut, giveValue, type ConfirmHost } from './confirm_handler';

/** What the drone detail's manage block asks for. */
export type ManageRequest = 'install' | 'share' | 'remove' | 'update';

export interface OverviewActionsOptions {
  fleet: readonly DroneRecord[];
  names: Names;
  inputs: UpdateInputs;
  builds: readonly CloudBuild[];
  preferences: Readonly<Record<string, RoutePreference>>;
  /** Selected uuids. */
  selection: readonly string[];
  /** Hidden uuids (removed drones that had no registration). */
  hidden: ReadonlySet<string>;
  activity: LocalActivity;
  override: (uuid: string, fields: Partial<DroneRecord>) => void;
  hide: (uuids: readonly string[]) => void;
  deselect: (uuids: readonly string[]) => void;
  closeDrawer: () => void;
}

// Who opens the update dialog for a row's tag: the overview while it is shown.
let updateOpener: ((uuid: string) => void) | null = null;
const openerListeners = createListeners();

function setUpdateOpener(open: ((uuid: string) => void) | null): void {
  updateOpener = open;
  openerListeners.notify();
}

function useUpdateOpener(): ((uuid: string) => void) | null {
  return useSyncExternalStore(openerListeners.subscribe, () => updateOpener);
}

/** The row's "Update" tag, shown when a newer build is on offer for one of its modules. */
export function UpdateTag({ record, inputs }: { record: DroneRecord; inputs: UpdateInputs }) {
  const t = useT();
  const open = useUpdateOpener();
  if (open === null || !anyUpdateAvailable(record, inputs)) return null;
  return (
    <button
      type="button"
      className="update-tag"
      title={t('updateDroneSub')}
      onClick={(event) => {
        event.stopPropagation();
        open(record.uuid);
      }}
    >
      <RefreshCw size={12} aria-hidden="true" />
      {t('updateNow')}
    </button>
  );
}

/** Asks the install tracker for progress of every drone the overview lists, while it is shown. */
function useTrackerWatch(): void {
  useEffect(() => {
    const push = () => installTracker.watch(watchList.getSnapshot());
    push();
    return watchList.subscribe(push);
  }, []);
}

export function useOverviewActions(options: OverviewActionsOptions) {
  const t = useT();
  const { fleet, names, inputs, preferences, selection } = options;
  const [open, setOpen] = useState<{ request: ActionRequest; opened: number } | null>(null);
  useTrackerWatch();

  const preferenceOf = useCallback((record: DroneRecord) => preferences[record.uuid] ?? record.access, [preferences]);
  const idsOf = useCallback(
    (uuids: readonly string[]) => {
      const wanted = new Set(uuids);
      return fleet.filter((record) => wanted.has(record.uuid)).map((record) => record.id);
    },
    [fleet],
  );
  const show = useCallback((request: ActionRequest) => setOpen({ request, opened: Date.now() }), []);
  const close = useCallback(() => setOpen(null), []);

  // The strip acts on the selected drones, or on the whole fleet list without a selection.
  const stripTargets = selection.length > 0 ? idsOf(selection) : fleet.map((record) => record.id);
  const installBuild = () => show({ kind: 'build', targets: stripTargets, pickTargets: true });
  const shareConfig = () => show({ kind: 'config', targets: stripTargets });
  const updateAll = () => show({ kind: 'build', update: true, targets: updateTargets(fleet, inputs, options.hidden).map((record) => record.id) });
  // Stable across polls, so that the rows' tags do not redraw with every fleet change.
  const latestFleet = useRef(fleet);
  useLayoutEffect(() => {
    latestFleet.current = fleet;
  });
  const updateOne = useCallback(
    (uuid: string) => {
      const record = latestFleet.current.find((candidate) => candidate.uuid === uuid);
      if (record !== undefined) show({ kind: 'build', update: true, targets: [record.id] });
    },
    [show],
  );
  useEffect(() => {
    setUpdateOpener(updateOne);
    return () => setUpdateOpener(null);
  }, [updateOne]);

  const manage = (action: ManageRequest, uuid: string) => {
    const record = fleet.find((candidate) => candidate.uuid === uuid);
    if (record === undefined) return;
    options.closeDrawer();
    if (action === 'install') show({ kind: 'build', targets: [record.id] });
    else if (action === 'share') show({ kind: 'config', targets: [record.id], source: record.id });
    else if (action === 'remove') show({ kind: 'remove', targets: [record.id] });
    else show({ kind: 'build', update: true, targets: [record.id] });
  };

  const rowEntries = (record: DroneRecord): MenuEntry[] => {
    const removable = record.status === 'offline' || (record.connections.length > 0 && record.connections.every((c) => c.kind === 'public'));
    return [
      { kind: 'separator', key: 'before-actions' },
      {
        kind: 'item',
        key: 'installBuild',
        label: t('installBuild'),
        icon: <Download size={15} aria-hidden="true" />,
        onSelect: () => show({ kind: 'build', targets: [record.id] }),
      },
      {
        kind: 'item',
        key: 'shareConfig',
        label: t('shareConfig'),
        icon: <Share2 size={15} aria-hidden="true" />,
        disabled: !record.modules.includes('helmor'),
        onSelect: () => show({ kind: 'config', targets: [record.id], source: record.id }),
      },
      {
        kind: 'item',
        key: 'removeDrones',
        label: t('removeDrones'),
        icon: <Trash2 size={15} aria-hidden="true" />,
        danger: true,
        disabled: !removable,
        ...(removable ? {} : { title: t('removeOnlyOffline') }),
        onSelect: () => show({ kind: 'remove', targets: [record.id] }),
      },
    ];
  };

  const moreEntries: MenuEntry[] = [
    { kind: 'separator', key: 'before-remove' },
    {
      kind: 'item',
      key: 'removeDrones',
      label: t('removeDrones'),
      danger: true,
      disabled: selection.length === 0,
      onSelect: () => show({ kind: 'remove', targets: idsOf(selection) }),
    },
  ];

  const stripButtons = (
    <>
      <button type="button" className="button" onClick={installBuild}>
        <Download size={15} aria-hidden="true" />
        {t('installBuild')}
      </button>
      <button type="button" className="button" onClick={shareConfig}>
        <Share2 size={15} aria-hidden="true" />
        {t('shareConfig')}
      </button>
    </>
  );

  const host: ConfirmHost = {
    t,
    fleet,
    names,
    preferenceOf,
    record: (kind, level, items) => void options.activity.record(kind, level, items),
    removeRegistration: (uuid) => fleetStore.removeDrone(uuid),
    startInstalls: (plans) => installTracker.start(plans),
    copySettings: (from, to) => fleetCore.copySettings(from, to, preferences),
    writeSettings: (address, values) => fleetCore.writeSettings(address, values),
    refreshSettings: (uuid) => void fleetStore.dropSettingsAndPoll(uuid),
    override: options.override,
    hide: options.hide,
    deselect: options.deselect,
    closeDrawer: options.closeDrawer,
    toast: postToast,
  };

  const element =
    open === null ? null : (
      <ActionDialog
        key={open.opened}
        request={open.request}
        fleet={fleet}
        names={names}
        inputs={inputs}
        builds={options.builds}
        preferenceOf={preferenceOf}
        onClose={close}
        onConfirm={async (entries) => {
          if (await carryOut(host, open.request.kind, entries, open.request.targets)) close();
        }}
        onGiveValue={(entry) => giveValue(host, entry)}
      />
    );

  return { element, stripButtons, moreEntries, rowEntries, updateAll, manage };
}
