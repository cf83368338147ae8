import { Plane } from 'lucide-react';
import { memo, type KeyboardEvent, type MouseEvent } from 'react';
import { ActionMenu, type MenuEntry } from '../../components/action_menu';
import { BatteryCell } from '../../components/drone/battery_bar';
import { ConnectionChips } from '../../components/drone/connection_chips';
import { InlineRename } from '../../components/drone/inline_rename';
import { lastSeenText } from '../../components/drone/last_seen';
import { StatusPill } from '../../components/status_pill';
import { attentionFlags } from '../../fleet/attention_flags';
import { buildLabel, versionLabel } from '../../fleet/build_labels';
import type { Connection, ConnectionKind, DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { sameValue } from '../../fleet/record_patch';
import type { UpdateInputs } from '../../fleet/update_availability';
import { useT } from '../../i18n/language';
import type { TFunction } from '../../i18n/translate';
import { ModulesCell } from '../../install/modules_cell';
import { UpdateTag } from '../actions/overview_actions';
import { FlagsCell } from './flags_cell';

/** Module badges shown before "+N". */
export const SHOWN_MODULES = 3;

// A click on any control inside the row is that control's; only the rest of the row opens the drawer.
const OWN_CLICKS = 'button, a, input, select, textarea, label, [role="button"], [role="menuitem"]';

/** The line under the name: the build label, else what is known of the drone's software. */
export function droneSubLine(t: TFunction, record: DroneRecord, inputs: UpdateInputs): { text: string; title: string } {
  const build = buildLabel(record, inputs);
  const version = versionLabel(record);
  let text: string;
  if (build !== null) text = build;
  else if (record.modules.length > 0) text = version;
  else if (record.status === 'offline') text = '—';
  else text = `${t('discovering')}...`;
  return { text, title: build ?? version };
}

export interface FleetRowProps {
  record: DroneRecord;
  selected: boolean;
  preference: RoutePreference;
  inputs: UpdateInputs;
  /** The demonstration terminal assigned to the drone, when there is one. */
  terminal: string | null;
  onToggle: (uuid: string) => void;
  onOpen: (uuid: string) => void;
  onPreference: (uuid: string, kind: ConnectionKind) => void;
  /** Builds the row menu's entries when it opens; no actions cell when left out. */
  menu?: ((record: DroneRecord) => readonly MenuEntry[]) | undefined;
  /** For the virtualised list: its place and the measuring ref. */
  index?: number;
  measureRef?: ((row: HTMLTableRowElement | null) => void) | undefined;
}

function FleetRowView({
  record,
  selected,
  preference,
  inputs,
  terminal,
  onToggle,
  onOpen,
  onPreference,
  menu,
  index,
  measureRef,
}: FleetRowProps) {
  const t = useT();
  const sub = droneSubLine(t, record, inputs);
  const online = record.status === 'online';

  const onClick = (event: MouseEvent<HTMLTableRowElement>) => {
    if (event.target instanceof Element && event.target.closest(OWN_CLICKS) !== null) return;
    onOpen(record.uuid);
  };
  // Enter or Space on the focused row itself, as on a button; Space would otherwise scroll.
  const onKeyDown = (event: KeyboardEvent<HTMLTableRowElement>) => {
    if ((event.key === 'Enter' || event.key === ' ') && event.target === event.currentTarget) {
      event.preventDefault();
      onOpen(record.uuid);
    }
  };

  return (
    <tr
      ref={measureRef}
      data-index={index}
      data-uuid={record.uuid}
      className={`fleet-row${selected ? ' fleet-row--selected' : ''}`}
      tabIndex={0}
      onClick={onClick}
      onKeyDown={onKeyDown}
    >
      <td className="fleet-row__box">
        <label className="fleet-row__tick">
          <input
            type="checkbox"
            checked={selected}
            aria-label={record.id}
            onChange={() => onToggle(record.uuid)}
          />
        </label>
      </td>
      <td className="fleet-row__drone">
        <div className="fleet-row__who">
          <span className="fleet-row__icon" aria-hidden="true">
            <Plane size={16} />
          </span>
          <span className="fleet-row__names">
            <span className="update-tag__line">
              <InlineRename record={record} className="fleet-row__name" />
              <UpdateTag record={record} inputs={inputs} />
            </span>
            <span className="fleet-row__build" title={sub.title}>
              {sub.text}
            </span>
          </span>
        </div>
      </td>
      <td className="fleet-row__status">
        <StatusPill online={online} />
        {!online && <span className="fleet-row__seen">{lastSeenText(t, record.lastSeenMin)}</span>}
      </td>
      <td className="fleet-row__flags">
        <FlagsCell record={record} terminal={terminal} />
      </td>
      <td className="fleet-row__modules">
        <ModulesCell record={record} preference={preference} limit={SHOWN_MODULES} />
      </td>
      <td className="fleet-row__links">
        <ConnectionChips record={record} preference={preference} onChoose={(kind) => onPreference(record.uuid, kind)} />
      </td>
      <td className="fleet-row__battery">
        <BatteryCell record={record} />
      </td>
      {menu !== undefined && (
        <td className="fleet-row__actions">
          <ActionMenu label={t('rowActions')} items={() => menu(record)} />
        </td>
      )}
    </tr>
  );
}

/**
 * Record fields no cell of the row nor its menu shows. Telemetry changes with
 * nearly every poll, and a poll would otherwise draw every row in view again
 * to the same result. The temperature and the link quality show only as
 * their flags.
 */
const NOT_IN_ROW: ReadonlySet<string> = new Set<keyof DroneRecord>([
  'tempC',
  'linkQuality',
  'cpuPct',
  'altitudeM',
  'vspeedMs',
  'rollDeg',
  'pitchDeg',
  'headingDeg',
  'speedMs',
  'voltageV',
  'currentA',
  'throttlePct',
  'flightMin',
  'lat',
  'lng',
  'noGps',
  'pred',
  'pos',
  'configValues',
  'configFields',
]);

/** The chips show a route's every field but its latency, which every sweep measures anew. */
function sameChips(a: readonly Connection[], b: readonly Connection[]): boolean {
  return a.length === b.length && a.every((connection, i) => sameValue({ ...connection, latencyMs: 0 }, { ...b[i], latencyMs: 0 }));
}

/** Whether the row draws both records alike: every field it shows equal, and the same flags. */
export function sameForRow(a: DroneRecord, b: DroneRecord): boolean {
  if (a === b) return true;
  const left = a as unknown as Record<string, unknown>;
  const right = b as unknown as Record<string, unknown>;
  for (const key of new Set([...Object.keys(left), ...Object.keys(right)])) {
    if (key === 'connections') {
      if (!sameChips(a.connections, b.connections)) return false;
    } else if (!NOT_IN_ROW.has(key) && !sameValue(left[key], right[key])) {
      return false;
    }
  }
  const flags = attentionFlags(a);
  const others = attentionFlags(b);
  return flags.length === others.length && flags.every((flag, i) => flag.key === others[i]?.key);
}

function sameRowProps(before: FleetRowProps, after: FleetRowProps): boolean {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)] as (keyof FleetRowProps)[]);
  for (const key of keys) {
    if (key === 'record' ? !sameForRow(before.record, after.record) : !Object.is(before[key], after[key])) return false;
  }
  return true;
}

/** One drone of the fleet table; redrawn only when what it shows of its record, or its page state, changes. */
export const FleetRow = memo(FleetRowView, sameRowProps);
