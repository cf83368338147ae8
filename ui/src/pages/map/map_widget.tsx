import { Spline } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { usePreferences } from '../../app/preferences_context';
import type { DroneRecord } from '../../fleet/drone_record';
import { displayName, useNames } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import { markedDrones, markerElement, markerLook, paintMarker } from './map_markers';
import { mapCredits, styleKey } from './map_styles';
import { MapView } from './map_view';
import './map.css';

export const DEFAULT_MAP_HEIGHT = 460;

export interface MapWidgetProps {
  drones: readonly DroneRecord[];
  /** The uuid whose marker is highlighted, or null. */
  selected: string | null;
  onSelect: (uuid: string) => void;
  height?: number;
  zoomControls?: boolean;
  layerSwitches?: boolean;
  /** Laid over the map, such as the selected drone's card. */
  card?: ReactNode;
}

/** The live map of the given drones, with its switches and credits. */
export function MapWidget({
  drones,
  selected,
  onSelect,
  height = DEFAULT_MAP_HEIGHT,
  zoomControls = true,
  layerSwitches = true,
  card,
}: MapWidgetProps) {
  const t = useT();
  const { basemap, resolved, trails, setBasemap, setTrails } = usePreferences();
  const names = useNames();
  const canvas = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<MapView | null>(null);
  const style = styleKey(basemap, resolved);
  const mapText = t('map');
  const zoomIn = t('zoomIn');
  const zoomOut = t('zoomOut');

  // Read at creation only; later changes go through the effects below.
  const initial = useRef({ style, zoomControls, labels: { map: mapText, zoomIn, zoomOut } });
  const select = useRef(onSelect);
  useLayoutEffect(() => {
    select.current = onSelect;
  });

  useEffect(() => {
    const container = canvas.current;
    if (container === null) return undefined;
    let created: MapView | null = null;
    try {
      created = new MapView({ container, ...initial.current });
    } catch {
      // No WebGL: the switches, credits and card still work, without a map.
    }
    setView(created);
    return () => created?.destroy();
  }, []);

  useEffect(() => view?.setStyle(style), [view, style]);
  useEffect(() => view?.setLabels({ map: mapText, zoomIn, zoomOut }), [view, mapText, zoomIn, zoomOut]);

  useEffect(() => {
    view?.setMarkers(
      markedDrones(drones),
      (drone) => markerLook(drone, displayName(drone, names), drone.uuid === selected),
      (drone) => markerElement(drone, displayName(drone, names), drone.uuid === selected, (uuid) => select.current(uuid)),
      (element, drone) => paintMarker(element, drone, displayName(drone, names), drone.uuid === selected),
    );
  }, [view, drones, selected, names]);

  useEffect(() => view?.setTrails(trails ? drones : []), [view, drones, trails]);

  return (
    <div className="map-widget" style={{ height }}>
      <div className="map-widget__canvas" ref={canvas} />
      {layerSwitches && (
        <div className="map-switches">
          <div className="map-switches__group" role="group" aria-label={t('showTrails')}>
            <button
              type="button"
              className="map-switches__button"
              aria-pressed={trails}
              onClick={() => setTrails(!trails)}
            >
              <Spline size={14} aria-hidden="true" />
              {t('showTrails')}
            </button>
          </div>
          <div className="map-switches__group" role="group" aria-label={t('basemap')}>
            {(['city', 'satellite'] as const).map((choice) => (
              <button
                key={choice}
                type="button"
                className="map-switches__button"
                aria-pressed={basemap === choice}
                onClick={() => setBasemap(choice)}
              >
                {t(choice === 'city' ? 'basemapCity' : 'basemapSatellite')}
              </button>
            ))}
          </div>
        </div>
      )}
      {card !== undefined && card !== null && card !== false && <div className="map-widget__card">{card}</div>}
      <div className="map-credits">
        {mapCredits(basemap).map((credit) =>
          credit.href === undefined ? (
            <span key={credit.text}>{credit.text}</span>
          ) : (
            <a key={credit.text} href={credit.href} target="_blank" rel="noopener noreferrer">
              {credit.text}
            </a>
          ),
        )}
      </div>
    </div>
  );
}
