import { ChevronDown } from 'lucide-react';
import { useCallback, useMemo, useState } from 'react';
import { ActionMenu } from '../../components/action_menu';
import { PageHead } from '../../components/page_head';
import { useWorkspace } from '../../cloud/workspace_store';
import { hasCore } from '../../core/bridge';
import { DEMO_TERMINALS } from '../../fleet/demo_fleet';
import type { ConnectionKind, DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { fleetCounts } from '../../fleet/fleet_counts';
import { fleetStore, useFleet } from '../../fleet/fleet_store';
import { useNames } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import type { DeviceCommand } from '../drone/drone_detail';
import { deviceCommandOp, moreMenuOperations, rowMenuOperations } from '../drone/drone_menus';
import type { DroneOp } from '../drone/drone_ops';
import type { LiveVideoRequest } from '../drone/live_feed';
import { LiveVideoDialog } from '../drone/live_video';
import { OperationDialog } from '../drone/operation_dialog';
import type { OperationRequest } from '../drone/op_runner';
import { openCameraOn, useOperationRunner } from '../drone/use_operation_runner';
import { useOverviewActions } from '../actions/overview_actions';
import { AddDroneDialog } from './add_drone_dialog';
import { DroneDrawer } from './drone_drawer';
import { preferenceOf } from './fleet_filter';
import { FleetMapPanel } from './fleet_map_panel';
import { FleetPanel } from './fleet_panel';
import { pageFleet } from './field_overrides';
import { selectedInFleet } from './fleet_selection';
import { RecentActivity } from './recent_activity';
import { SummaryCards } from './summary_cards';
import { useDroneParam } from './use_drone_param';
import { useFieldOverrides } from './use_field_overrides';
import { useHandOvers } from './use_hand_overs';
import { usePageActivity } from './use_page_activity';
import { useUpdateMarks } from './update_marks';
import './overview.css';

type OpenDialog =
  | { kind: 'addDrone' }
  // `opened` tells two openings apart: each starts the dialog afresh.
  | { kind: 'operation'; op: DroneOp; ids: readonly string[]; opened: number }
  | { kind: 'camera'; request: LiveVideoRequest }
  | null;

/** Demonstration terminals by the id of the drone they carry; real fleets have none. */
function assignedTerminals(): ReadonlyMap<string, string> {
  if (hasCore()) return new Map();
  const map = new Map<string, string>();
  for (const terminal of DEMO_TERMINALS) if (terminal.drone !== null) map.set(terminal.drone, terminal.id);
  return map;
}

/** The home page: summary cards, the fleet table, the small map, recent activity and the drone drawer. */
export function OverviewPage() {
  const t = useT();
  const snapshot = useFleet();
  const workspace = useWorkspace();
  const names = useNames();
  const activity = usePageActivity();
  // Drones the remove action hides until the page is left.
  const [hidden, setHidden] = useState<ReadonlySet<string>>(() => new Set());
  const { overrides, override } = useFieldOverrides();
  const fleet = useMemo(() => pageFleet(snapshot.drones, hidden, overrides), [snapshot.drones, hidden, overrides]);
  useUpdateMarks(snapshot.drones);
  const inputs = useHandOvers(fleet, workspace, names);
  const [terminals] = useState(assignedTerminals);

  const [rawSelection, setRawSelection] = useState<readonly string[]>([]);
  const selection = useMemo(() => selectedInFleet(rawSelection, fleet), [rawSelection, fleet]);
  const [preferences, setPreferences] = useState<Readonly<Record<string, RoutePreference>>>({});
  const [drawer, setDrawer] = useState<string | null>(null);
  const [dialog, setDialog] = useState<OpenDialog>(null);

  const openDrawer = useCallback((uuid: string) => setDrawer(uuid), []);
  const closeDrawer = useCallback(() => setDrawer(null), []);
  const choosePreference = useCallback((uuid: string, kind: ConnectionKind) => {
    setPreferences((current) => (current[uuid] === kind ? current : { ...current, [uuid]: kind }));
  }, []);
  const changeSelection = useCallback(
    (change: (current: readonly string[]) => readonly string[]) => setRawSelection((current) => change(current)),
    [],
  );
  useDroneParam(openDrawer);

  const runner = useOperationRunner({ fleet, preferences, names, activity: activity.local, override });
  // Operations and device commands close the drawer before their dialog opens.
  const openOperation = useCallback((op: DroneOp, ids: readonly string[]) => {
    setDrawer(null);
    setDialog({ kind: 'operation', op, ids, opened: Date.now() });
  }, []);
  const operateOn = useCallback((op: DroneOp, uuid: string) => openOperation(op, [uuid]), [openOperation]);
  const deviceCommand = (command: DeviceCommand, uuid: string) => {
    const record = fleet.find((candidate) => candidate.uuid === uuid);
    if (record === undefined) return;
    if (command !== 'camera') {
      openOperation(deviceCommandOp(command, record), [uuid]);
      return;
    }
    setDrawer(null);
    setDialog({ kind: 'camera', request: openCameraOn(t, record, preferenceOf(record, preferences), names, activity.local) });
  };
  const confirmOperation = (request: OperationRequest) => {
    void runner.run(request, () => setDialog((current) => (current?.kind === 'operation' ? null : current)));
  };
  const actions = useOverviewActions({
    fleet,
    names,
    inputs,
    builds: workspace.builds,
    preferences,
    selection,
    hidden,
    activity: activity.local,
    override,
    hide: (uuids) => setHidden((current) => new Set([...current, ...uuids])),
    deselect: (uuids) => setRawSelection((current) => current.filter((uuid) => !uuids.includes(uuid))),
    closeDrawer,
  });
  const rowActions = (record: DroneRecord) => [
    ...rowMenuOperations(t, record, { onDevice: deviceCommand, onOperation: operateOn }),
    ...actions.rowEntries(record),
  ];
  // The strip's actions work on the selected drones, or on the whole fleet list without a selection.
  const targets = selection.length > 0 ? selection : fleet.map((record) => record.uuid);
  const moreItems = [...moreMenuOperations(t, (op) => openOperation(op, targets)), ...actions.moreEntries];

  const counts = fleetCounts(fleet, inputs);
  const drawerRecord = drawer === null ? undefined : fleet.find((record) => record.uuid === drawer);

  const onAdded = (host: string) => {
    void activity.local.record('system', 'ok', [{ title: t('addDroneNamed', { host }), detail: t('discovering'), tags: [host] }]);
    setDialog(null);
  };

  return (
    <div className="page page--overview">
      <PageHead title={t('overview')} sub={t('overviewSub')} />
      <SummaryCards counts={counts} activity={activity.events} onUpdate={actions.updateAll} />
      <FleetPanel
        fleet={fleet}
        sweeping={snapshot.state === 'sweeping' || snapshot.scanning}
        noNetworks={snapshot.subnets !== null && snapshot.subnets.length === 0}
        names={names}
        preferences={preferences}
        onPreference={choosePreference}
        inputs={inputs}
        terminals={terminals}
        selection={selection}
        onSelection={changeSelection}
        onOpen={openDrawer}
        onAddDrone={() => setDialog({ kind: 'addDrone' })}
        rowActions={rowActions}
        stripActions={
          <>
            {actions.stripButtons}
            <ActionMenu
              label={t('moreActions')}
              items={moreItems}
              triggerClassName="button"
              trigger={
                <>
                  {t('moreActions')}
                  <ChevronDown size={15} aria-hidden="true" />
                </>
              }
            />
          </>
        }
      />
      <div className="overview__lower">
        <FleetMapPanel fleet={fleet} preferences={preferences} onPreference={choosePreference} onManage={openDrawer} />
        <RecentActivity events={activity.events} />
      </div>
      {drawerRecord !== undefined && (
        <DroneDrawer
          record={drawerRecord}
          preference={preferenceOf(drawerRecord, preferences)}
          onPreference={choosePreference}
          inputs={inputs}
          onClose={closeDrawer}
          onDevice={deviceCommand}
          onOperation={operateOn}
          onManage={actions.manage}
        />
      )}
      {dialog?.kind === 'addDrone' && (
        <AddDroneDialog add={(input) => fleetStore.addByPublicAddress(input)} onAdded={onAdded} onClose={() => setDialog(null)} />
      )}
      {dialog?.kind === 'operation' && (
        <OperationDialog
          key={dialog.opened}
          op={dialog.op}
          ids={dialog.ids}
          fleet={fleet}
          names={names}
          busy={runner.busy}
          onConfirm={confirmOperation}
          onClose={() => setDialog(null)}
        />
      )}
      {actions.element}
      {dialog?.kind === 'camera' && (
        <LiveVideoDialog request={dialog.request} fleet={fleet} names={names} onClose={() => setDialog(null)} />
      )}
    </div>
  );
}
