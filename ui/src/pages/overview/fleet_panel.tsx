import { AlertTriangle, Plus } from 'lucide-react';
import { useCallback, useMemo, type ReactNode } from 'react';
import type { MenuEntry } from '../../components/action_menu';
import { Panel } from '../../components/panel';
import { useUiMemory } from '../../app/ui_memory';
import type { ConnectionKind, DroneRecord, RoutePreference } from '../../fleet/drone_record';
import type { UpdateInputs } from '../../fleet/update_availability';
import { useT } from '../../i18n/language';
import {
  filterFleet,
  linkFilter,
  moduleFilter,
  NO_FILTERS,
  statusFilter,
  type FleetFilters,
} from './fleet_filter';
import { COLLAPSED_ROWS, selectAllState, toggleAll, toggleOne, visibleRows } from './fleet_selection';
import { FleetStrip } from './fleet_strip';
import { FleetTable } from './fleet_table';

export interface FleetPanelProps {
  /** The page's fleet list. */
  fleet: readonly DroneRecord[];
  /** A sweep is pending or running: the empty table says so. */
  sweeping: boolean;
  /** The last sweep searched no network at all. */
  noNetworks: boolean;
  names: Readonly<Record<string, string>>;
  preferences: Readonly<Record<string, RoutePreference>>;
  onPreference: (uuid: string, kind: ConnectionKind) => void;
  inputs: UpdateInputs;
  terminals: ReadonlyMap<string, string>;
  /** Selected uuids, all of them in the fleet list. */
  selection: readonly string[];
  /** Changes the page's selection from its current value. */
  onSelection: (change: (current: readonly string[]) => readonly string[]) => void;
  onOpen: (uuid: string) => void;
  onAddDrone: () => void;
  rowActions?: ((record: DroneRecord) => readonly MenuEntry[]) | undefined;
  stripActions?: ReactNode;
}

/** The remembered filters of the table, read back into their types. */
function useFleetFilters() {
  const [query, setQuery] = useUiMemory('fleet.query', '');
  const [status, setStatus] = useUiMemory('fleet.status', 'all');
  const [link, setLink] = useUiMemory('fleet.access', 'all');
  const [module, setModule] = useUiMemory('fleet.module', 'all');
  const filters: FleetFilters = useMemo(
    () => ({ query, status: statusFilter(status), link: linkFilter(link), module: moduleFilter(module) }),
    [query, status, link, module],
  );
  const clear = useCallback(() => {
    setQuery(NO_FILTERS.query);
    setStatus(NO_FILTERS.status);
    setLink(NO_FILTERS.link);
    setModule(NO_FILTERS.module);
  }, [setQuery, setStatus, setLink, setModule]);
  return { filters, setQuery, setStatus, setLink, clear };
}

function EmptyText({ sweeping, fleetEmpty }: { sweeping: boolean; fleetEmpty: boolean }) {
  const t = useT();
  if (sweeping) {
    return (
      <span className="fleet-table__sweeping">
        <span className="fleet-table__dot" aria-hidden="true" />
        {t('sweeping')}
      </span>
    );
  }
  return <span className="fleet-table__none">{t(fleetEmpty ? 'noDronesFound' : 'noDronesMatch')}</span>;
}

/** "Fleet status": the strip, the table and the link that shows every listed drone. */
export function FleetPanel(props: FleetPanelProps) {
  const t = useT();
  const { fleet, names, preferences, selection, onSelection } = props;
  const { filters, setQuery, setStatus, setLink, clear } = useFleetFilters();
  const [expanded, setExpanded] = useUiMemory('fleet.expanded', false);

  const filtered = useMemo(() => filterFleet(fleet, filters, { names, preferences }), [fleet, filters, names, preferences]);
  const rows = visibleRows(filtered, expanded);
  const chosen = useMemo(() => new Set(selection), [selection]);
  const allState = selectAllState(filtered, selection);
  const onToggle = useCallback((uuid: string) => onSelection((current) => toggleOne(current, uuid)), [onSelection]);

  return (
    <Panel
      title={t('fleetStatus')}
      className="fleet-panel"
      actions={
        <button type="button" className="button button--primary" onClick={props.onAddDrone}>
          <Plus size={16} aria-hidden="true" />
          {t('addDrone')}
        </button>
      }
    >
      {props.noNetworks && (
        <p className="fleet-panel__warning" role="status">
          <AlertTriangle size={16} aria-hidden="true" />
          {t('noNetworks')}
        </p>
      )}
      <FleetStrip
        filters={filters}
        onQuery={setQuery}
        onStatus={setStatus}
        onLink={setLink}
        onClear={clear}
        selected={selection.length}
        actions={props.stripActions}
      />
      <FleetTable
        rows={rows}
        expanded={expanded}
        selection={chosen}
        selectAll={allState}
        onToggleAll={() => onSelection(() => toggleAll(allState, filtered))}
        onToggle={onToggle}
        onOpen={props.onOpen}
        preferences={preferences}
        onPreference={props.onPreference}
        inputs={props.inputs}
        terminals={props.terminals}
        rowActions={props.rowActions}
        empty={<EmptyText sweeping={props.sweeping} fleetEmpty={fleet.length === 0} />}
      />
      {filtered.length > COLLAPSED_ROWS && (
        <button type="button" className="link-button fleet-panel__more" onClick={() => setExpanded(!expanded)}>
          {expanded ? t('collapseList') : t('showAllN', { n: filtered.length })}
        </button>
      )}
    </Panel>
  );
}
