import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useNavigate } from 'react-router';
import { overviewDronePath } from '../../app/page_links';
import { PageHead } from '../../components/page_head';
import type { ConnectionKind } from '../../fleet/drone_record';
import { useFleet } from '../../fleet/fleet_store';
import { useT } from '../../i18n/language';
import { DroneCard } from './drone_card';
import { MapWidget } from './map_widget';

// The room planned around the map: the top bar, the page's margins, the page
// head and the gap under it.
const CHROME_HEIGHT_PX = 196;
// Of that, the page's margin under the map.
const BELOW_MAP_PX = 40;
// Below this a map is no use; the page scrolls instead.
const MIN_MAP_HEIGHT_PX = 240;

/**
 * The map's height: the window less the room planned around it and whatever
 * else sits above it (the desktop program's own title bar, a page head that
 * came out taller), given where the map starts in the document.
 */
export function mapHeight(windowHeight: number, mapTop: number): number {
  return Math.max(MIN_MAP_HEIGHT_PX, windowHeight - Math.max(CHROME_HEIGHT_PX, mapTop + BELOW_MAP_PX));
}

/**
 * The map's height, measured before the page is painted and again when the
 * window is resized or the page above the map changes (fonts arriving, the
 * other language's subtitle).
 */
function useMapHeight(page: RefObject<HTMLElement | null>): number {
  const [height, setHeight] = useState(() => mapHeight(window.innerHeight, 0));
  useLayoutEffect(() => {
    const measure = () => {
      const map = page.current?.querySelector('.map-widget');
      const top = map === null || map === undefined ? 0 : map.getBoundingClientRect().top + window.scrollY;
      setHeight(mapHeight(window.innerHeight, top));
    };
    measure();
    window.addEventListener('resize', measure);
    const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    if (page.current !== null) resized?.observe(page.current);
    return () => {
      window.removeEventListener('resize', measure);
      resized?.disconnect();
    };
  }, [page]);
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
  const page = useRef<HTMLDivElement>(null);
  const height = useMapHeight(page);

  return (
    <div className="page page--map" ref={page}>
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
