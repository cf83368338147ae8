import { useEffect, useMemo, useState } from 'react';
import { Link } from 'react-router';
import { Panel } from '../../components/panel';
import type { ConnectionKind, DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { useT } from '../../i18n/language';
import { DroneCard } from '../map/drone_card';
import { MapWidget } from '../map/map_widget';

const MAP_HEIGHT_PX = 380;

export interface FleetMapPanelProps {
  fleet: readonly DroneRecord[];
  preferences: Readonly<Record<string, RoutePreference>>;
  onPreference: (uuid: string, kind: ConnectionKind) => void;
  /** The card's "Manage": the page opens the drone's drawer. */
  onManage: (uuid: string) => void;
}

/** The small live map: the drones that are not offline; a marker opens the drone's card. */
export function FleetMapPanel({ fleet, preferences, onPreference, onManage }: FleetMapPanelProps) {
  const t = useT();
  const [selected, setSelected] = useState<string | null>(null);
  const drones = useMemo(() => fleet.filter((record) => record.status !== 'offline'), [fleet]);
  const close = () => setSelected(null);
  // A drone that leaves the map (shut down, gone offline) takes its card with
  // it; it does not come back by itself when the drone does.
  const shown = selected !== null && drones.some((record) => record.uuid === selected);
  useEffect(() => {
    if (selected !== null && !shown) setSelected(null);
  }, [selected, shown]);

  const card =
    !shown || selected === null ? undefined : (
      <DroneCard
        uuid={selected}
        drones={drones}
        preferences={preferences}
        onPreference={onPreference}
        onManage={(uuid) => {
          close();
          onManage(uuid);
        }}
        onClose={close}
      />
    );

  return (
    <Panel
      title={t('fleetMap')}
      sub={t('fleetMapSub')}
      className="fleet-map-panel"
      actions={<Link to="/map">{t('viewAll')}</Link>}
    >
      <MapWidget drones={drones} selected={selected} onSelect={setSelected} height={MAP_HEIGHT_PX} card={card} />
    </Panel>
  );
}
