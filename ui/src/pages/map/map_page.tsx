import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { overviewDronePath } from '../../app/page_links';
import { PageHead } from '../../components/page_head';
import type { ConnectionKind } from '../../fleet/drone_record';
import { useFleet } from '../../fleet/fleet_store';
import { useT } from '../../i18n/language';
import { DroneCard } from './drone_card';
import { MapWidget } from './map_widget';

// The page head, title bar and top bar above the map, and the page's margins.
const CHROME_HEIGHT_PX = 196;
// Below this a map is no use; the page scrolls instead.
const MIN_MAP_HEIGHT_PX = 240;

function useWindowHeight(): number {
  const [height, setHeight] = useState(() => window.innerHeight);
  useEffect(() => {
    const onResize = () => setHeight(window.innerHeight);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return height;
}

/** Every drone of the fleet on one map, offline ones at their last position. */
export function MapPage() {
  const t = useT();
  const navigate = useNavigate();
  const { drones } = useFleet();
  const [selected, setSelected] = useState<string | null>(null);
  // The page's own route choices: empty on opening, never stored.
  const [routes, setRoutes] = useState<Readonly<Record<string, ConnectionKind>>>({});
  const height = Math.max(MIN_MAP_HEIGHT_PX, useWindowHeight() - CHROME_HEIGHT_PX);

  return (
    <div className="page page--map">
      <PageHead title={t('map')} sub={t('mapSub')} />
      <MapWidget
        drones={drones}
        selected={selected}
        onSelect={setSelected}
        height={height}
        card={
          selected === null ? undefined : (
            <DroneCard
              uuid={selected}
              drones={drones}
              preferences={routes}
              onPreference={(uuid, kind) => setRoutes((current) => ({ ...current, [uuid]: kind }))}
              onManage={(uuid) => navigate(overviewDronePath(uuid))}
              onClose={() => setSelected(null)}
            />
          )
        }
      />
    </div>
  );
}
