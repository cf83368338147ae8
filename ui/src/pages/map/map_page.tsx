import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useNavigate } from 'react-router';
import { overviewDronePath } from '../../app/page_links';
import { PageHead } from '../../components/page_head';
import type { ConnectionKind } from '../../fleet/drone_record';
import { useFleet } from '../../fleet/fleet_store';
import { useT } from '../../i18n/language';
import { DroneCard } from './drone_card';
import { MapWidget } from './map_widget';

// The top bar and page head above the map, and the page's margins.
const CHROME_HEIGHT_PX = 196;
// Below this a map is no use; the page scrolls instead.
const MIN_MAP_HEIGHT_PX = 240;

/** The map's height: the window less the page around it and whatever sits above the app's frame. */
export function mapHeight(windowHeight: number, aboveFrame: number): number {
  return Math.max(MIN_MAP_HEIGHT_PX, windowHeight - CHROME_HEIGHT_PX - aboveFrame);
}

/**
 * How far the app's frame starts below the top of the document: the desktop
 * program's own title bar, and any other space above the frame.
 */
function frameTop(page: HTMLElement): number {
  const frame = page.closest('.app-layout');
  return frame === null ? 0 : Math.max(0, frame.getBoundingClientRect().top + window.scrollY);
}

/** The map's height, measured before the page is painted and again whenever the window is resized. */
function useMapHeight(page: RefObject<HTMLElement | null>): number {
  const [height, setHeight] = useState(() => mapHeight(window.innerHeight, 0));
  useLayoutEffect(() => {
    const measure = () => setHeight(mapHeight(window.innerHeight, page.current === null ? 0 : frameTop(page.current)));
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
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
