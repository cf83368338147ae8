import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { MenuEntry } from '../../components/action_menu';
import type { ConnectionKind, DroneRecord, RoutePreference } from '../../fleet/drone_record';
import type { UpdateInputs } from '../../fleet/update_availability';
import { useT } from '../../i18n/language';
import { preferenceOf } from './fleet_filter';
import type { SelectAllState } from './fleet_selection';
import { FleetRow } from './fleet_row';

// The expanded table scrolls in its own box and draws only the rows in view
// (and a few around them), so a fleet of hundreds stays cheap to redraw.
const ROW_ESTIMATE_PX = 64;
const OVERSCAN_ROWS = 8;

export interface FleetTableProps {
  /** The rows to draw: the first few, or every listed drone when expanded. */
  rows: readonly DroneRecord[];
  expanded: boolean;
  selection: ReadonlySet<string>;
  selectAll: SelectAllState;
  onToggleAll: () => void;
  onToggle: (uuid: string) => void;
  onOpen: (uuid: string) => void;
  preferences: Readonly<Record<string, RoutePreference>>;
  onPreference: (uuid: string, kind: ConnectionKind) => void;
  inputs: UpdateInputs;
  /** Demonstration terminals by the id of the drone they are assigned to. */
  terminals: ReadonlyMap<string, string>;
  /** The row menu of a drone; without it the table has no actions column. */
  rowActions?: ((record: DroneRecord) => readonly MenuEntry[]) | undefined;
  /** Shown in one wide cell when there are no rows. */
  empty: ReactNode;
}

function SelectAllBox({ state, onToggle }: { state: SelectAllState; onToggle: () => void }) {
  const t = useT();
  const box = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    if (box.current !== null) box.current.indeterminate = state === 'some';
  }, [state]);
  return (
    <label className="fleet-row__tick">
      <input ref={box} type="checkbox" checked={state === 'all'} aria-label={t('selectAll')} onChange={onToggle} />
    </label>
  );
}

function Head({ selectAll, onToggleAll, actions }: { selectAll: SelectAllState; onToggleAll: () => void; actions: boolean }) {
  const t = useT();
  return (
    <thead className="fleet-table__head">
      <tr>
        <th className="fleet-row__box" scope="col">
          <SelectAllBox state={selectAll} onToggle={onToggleAll} />
        </th>
        <th scope="col">{t('colDrone')}</th>
        <th scope="col">{t('colStatus')}</th>
        <th scope="col">{t('colFlags')}</th>
        <th scope="col">{t('colModules')}</th>
        <th scope="col">{t('colConnections')}</th>
        <th scope="col">{t('colBattery')}</th>
        {actions && (
          <th scope="col" className="fleet-row__actions">
            <span className="fleet-table__sr-only">{t('colActions')}</span>
          </th>
        )}
      </tr>
    </thead>
  );
}

const COLUMNS = 7;

type MenuBuilder = (record: DroneRecord) => readonly MenuEntry[];

/**
 * The row menu's builder as one function for the table's life, calling the
 * page's latest: the page makes its builder anew on every render, and a new
 * one handed to the rows would draw every row again on every poll.
 */
function useRowMenu(build: MenuBuilder | undefined): MenuBuilder | undefined {
  const latest = useRef(build);
  useLayoutEffect(() => {
    latest.current = build;
  });
  const stable = useCallback<MenuBuilder>((record) => latest.current?.(record) ?? [], []);
  return build === undefined ? undefined : stable;
}

type RowDrawer = (record: DroneRecord, index?: number, measureRef?: (row: HTMLTableRowElement | null) => void) => ReactNode;

/** Every row, for the few rows of the collapsed table. */
function PlainBody({ rows, drawRow }: { rows: readonly DroneRecord[]; drawRow: RowDrawer }) {
  return <tbody>{rows.map((record) => drawRow(record))}</tbody>;
}

/** Only the rows in view, with spacer rows standing in for the rest. */
function VirtualBody({
  rows,
  drawRow,
  scroller,
  columns,
}: {
  rows: readonly DroneRecord[];
  drawRow: RowDrawer;
  scroller: HTMLDivElement | null;
  columns: number;
}) {
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller,
    estimateSize: () => ROW_ESTIMATE_PX,
    overscan: OVERSCAN_ROWS,
    getItemKey: (index) => rows[index]?.uuid ?? index,
  });
  const items = virtualizer.getVirtualItems();
  const before = items[0]?.start ?? 0;
  const after = virtualizer.getTotalSize() - (items[items.length - 1]?.end ?? 0);
  return (
    <tbody>
      {before > 0 && (
        <tr className="fleet-table__spacer" aria-hidden="true">
          <td colSpan={columns} style={{ height: before }} />
        </tr>
      )}
      {items.map((item) => {
        const record = rows[item.index];
        return record === undefined ? null : drawRow(record, item.index, virtualizer.measureElement);
      })}
      {after > 0 && (
        <tr className="fleet-table__spacer" aria-hidden="true">
          <td colSpan={columns} style={{ height: after }} />
        </tr>
      )}
    </tbody>
  );
}

/** The fleet table: header with the select-all box, and one row per drone. */
export function FleetTable(props: FleetTableProps) {
  const { rows, expanded, selection, selectAll, onToggleAll, empty, rowActions } = props;
  // Held as state: the rows' first layout pass comes before a ref on their box would be set.
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const menu = useRowMenu(rowActions);
  const withActions = rowActions !== undefined;
  const columns = COLUMNS + (withActions ? 1 : 0);

  const drawRow: RowDrawer = (record, index, measureRef) => (
    <FleetRow
      key={record.uuid}
      record={record}
      selected={selection.has(record.uuid)}
      preference={preferenceOf(record, props.preferences)}
      inputs={props.inputs}
      terminal={props.terminals.get(record.id) ?? null}
      onToggle={props.onToggle}
      onOpen={props.onOpen}
      onPreference={props.onPreference}
      menu={menu}
      {...(index === undefined ? {} : { index, measureRef })}
    />
  );

  let body: ReactNode;
  if (rows.length === 0) {
    body = (
      <tbody>
        <tr className="fleet-table__empty">
          <td colSpan={columns}>{empty}</td>
        </tr>
      </tbody>
    );
  } else if (expanded) {
    body = <VirtualBody rows={rows} drawRow={drawRow} scroller={scroller} columns={columns} />;
  } else {
    body = <PlainBody rows={rows} drawRow={drawRow} />;
  }

  return (
    <div ref={setScroller} className={`fleet-table${expanded ? ' fleet-table--expanded' : ''}`}>
      <table className="fleet-table__table">
        <Head selectAll={selectAll} onToggleAll={onToggleAll} actions={withActions} />
        {body}
      </table>
    </div>
  );
}
