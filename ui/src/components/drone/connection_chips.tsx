import { EthernetPort, Globe, Network, Satellite, Wifi, type LucideIcon } from 'lucide-react';
import {
  CONNECTION_LABELS,
  type Connection,
  type ConnectionKind,
  type DroneRecord,
  type RoutePreference,
} from '../../fleet/drone_record';
import { activeKind } from '../../fleet/route_choice';
import { useT } from '../../i18n/language';
import type { TFunction } from '../../i18n/translate';
import { stopActivation, stopClick } from './row_events';
import './drone.css';

export const CONNECTION_ICONS: Readonly<Record<ConnectionKind, LucideIcon>> = {
  ethernet: EthernetPort,
  wifi: Wifi,
  lan: Network,
  public: Globe,
  starlink: Satellite,
};

// Public host names can be long; the chip shows their start only.
const PUBLIC_SHOWN_MAX = 13;
const PUBLIC_SHOWN_START = 10;

/** What a chip shows of its address. */
export function chipAddress(connection: Connection): string {
  const { kind, address } = connection;
  if (kind === 'public' && address.length > PUBLIC_SHOWN_MAX) return `${address.slice(0, PUBLIC_SHOWN_START)}...`;
  return address;
}

/** Kind, interface, address and, when down, "(Offline)", the present parts joined by " · ". */
export function chipTitle(t: TFunction, connection: Connection): string {
  const parts = [
    t(CONNECTION_LABELS[connection.kind]),
    connection.iface,
    connection.address,
    connection.reachable ? undefined : `(${t('statusOffline')})`,
  ];
  return parts.filter((part): part is string => part !== undefined && part !== '').join(' · ');
}


export interface ConnectionChipsProps {
  record: DroneRecord;
  /** The page's route preference for this drone. */
  preference: RoutePreference;
  /** A reachable chip was clicked. */
  onChoose: (kind: ConnectionKind) => void;
}

/** One chip per route, the one in use highlighted; a reachable chip picks that route. */
export function ConnectionChips({ record, preference, onChoose }: ConnectionChipsProps) {
  const t = useT();
  const active = activeKind(record, preference);
  return (
    // Stopped on the group: a click on a disabled one must not reach the row either.
    <span className="conn-chips" onClick={stopClick} onKeyDown={stopActivation}>
      {record.connections.map((connection) => {
        const Icon = CONNECTION_ICONS[connection.kind];
        const classes = ['conn-chip'];
        if (!connection.reachable) classes.push('conn-chip--down');
        if (connection.kind === active) classes.push('conn-chip--active');
        return (
          <button
            key={connection.kind}
            type="button"
            className={classes.join(' ')}
            title={chipTitle(t, connection)}
            aria-pressed={connection.kind === active}
            disabled={!connection.reachable}
            onClick={() => onChoose(connection.kind)}
          >
            <Icon size={13} aria-hidden="true" />
            <span className="conn-chip__address">{chipAddress(connection)}</span>
          </button>
        );
      })}
    </span>
  );
}
