import { Map as MapLibreMap, Marker, NavigationControl, setWorkerCount, setWorkerUrl } from 'maplibre-gl';
import workerUrl from 'maplibre-gl/dist/maplibre-gl-worker.mjs?url';
import 'maplibre-gl/dist/maplibre-gl.css';
import type { DroneRecord } from '../../fleet/drone_record';
import { FIT_MAX_ZOOM, FIT_PADDING_PX, SINGLE_MIN_ZOOM, ViewFitter, planMarkers, type FitAction } from './map_markers';
import { mapStyle, type StyleKey } from './map_styles';
import { createTrailOverlay, drawTrailLines } from './trail_lines';
import { trajectoryPolylines } from './trajectory';

// The thin layer over MapLibre: everything it decides comes from the pure
// modules beside it. The library cannot find its worker by itself once
// bundled and served from the program's own scheme, so it is told. One
// worker serves one small map well enough; on this engine the library would
// start up to three, each with a script heap of its own.
setWorkerUrl(workerUrl);
setWorkerCount(1);

const START_CENTRE: [number, number] = [30.5234, 50.4501];
const START_ZOOM = 10.5;

/** The map's own texts for screen readers and tooltips, in the interface's language. */
export interface MapLabels {
  map: string;
  zoomIn: string;
  zoomOut: string;
}

export interface MapViewInit {
  container: HTMLElement;
  style: StyleKey;
  zoomControls: boolean;
  labels: MapLabels;
}

/** One map with its markers and trajectory overlay; `destroy` ends all of it. */
export class MapView {
  private readonly map: MapLibreMap;
  private readonly overlay: SVGSVGElement;
  private readonly resizeWatch: ResizeObserver;
  private readonly fitter = new ViewFitter();
  // By uuid, with the look its element shows.
  private markers = new Map<string, { marker: Marker; look: string }>();
  private trails: readonly DroneRecord[] = [];
  private appliedStyle: StyleKey;

  constructor({ container, style, zoomControls, labels }: MapViewInit) {
    this.appliedStyle = style;
    this.map = new MapLibreMap({
      container,
      style: mapStyle(style),
      center: START_CENTRE,
      zoom: START_ZOOM,
      attributionControl: false,
      locale: { 'Map.Title': labels.map, 'NavigationControl.ZoomIn': labels.zoomIn, 'NavigationControl.ZoomOut': labels.zoomOut },
    });
    if (zoomControls) this.map.addControl(new NavigationControl({ showCompass: false }), 'bottom-right');
    // Tiles that cannot load (no network in the field) leave gaps and nothing more.
    this.map.on('error', () => undefined);

    this.overlay = createTrailOverlay();
    // Under the markers, which are added after it.
    this.map.getCanvasContainer().appendChild(this.overlay);

    const redraw = () => this.drawTrails();
    for (const event of ['move', 'zoom', 'resize', 'load'] as const) this.map.on(event, redraw);
    this.map.on('load', () => this.map.resize());
    this.resizeWatch = new ResizeObserver(() => this.map.resize());
    this.resizeWatch.observe(container);
  }

  /** Re-words the map's own labels after a change of language (the library reads them once). */
  setLabels(labels: MapLabels): void {
    const container = this.map.getContainer();
    const label = (element: Element | null, text: string) => {
      element?.setAttribute('aria-label', text);
      if (element?.hasAttribute('title')) element.setAttribute('title', text);
    };
    label(this.map.getCanvas(), labels.map);
    label(container.querySelector('.maplibregl-ctrl-zoom-in'), labels.zoomIn);
    label(container.querySelector('.maplibregl-ctrl-zoom-out'), labels.zoomOut);
  }

  /** Switches the base map; the view stays where it is. */
  setStyle(style: StyleKey): void {
    if (style === this.appliedStyle) return;
    this.appliedStyle = style;
    this.map.setStyle(mapStyle(style));
  }

  /**
   * One marker per drone: built by `element` when the drone is new, repainted
   * by `paint` when its `look` changed, else only moved (building hundreds of
   * markers anew on every poll held the page for far longer than drawing the
   * rest of it). Moves the view when the set of drones changed.
   */
  setMarkers(
    marked: readonly DroneRecord[],
    look: (drone: DroneRecord) => string,
    element: (drone: DroneRecord) => HTMLElement,
    paint: (element: HTMLElement, drone: DroneRecord) => void,
  ): void {
    const shown = new Map([...this.markers].map(([uuid, { look: now }]) => [uuid, now]));
    const plan = planMarkers(shown, marked, look);
    for (const uuid of plan.removed) {
      this.markers.get(uuid)?.marker.remove();
      this.markers.delete(uuid);
    }
    for (const drone of plan.moved) this.markers.get(drone.uuid)?.marker.setLngLat([drone.lng, drone.lat]);
    for (const { drone, look: now } of plan.repainted) {
      const shown = this.markers.get(drone.uuid);
      if (shown === undefined) continue;
      paint(shown.marker.getElement(), drone);
      shown.marker.setLngLat([drone.lng, drone.lat]);
      shown.look = now;
    }
    for (const { drone, look: now } of plan.built) {
      const marker = new Marker({ element: element(drone) }).setLngLat([drone.lng, drone.lat]).addTo(this.map);
      this.markers.set(drone.uuid, { marker, look: now });
    }
    const action = this.fitter.next(marked);
    if (action !== null) this.fit(action);
  }

  /** The drones whose trajectories are drawn; none while trajectories are off. */
  setTrails(drones: readonly DroneRecord[]): void {
    this.trails = drones;
    this.drawTrails();
  }

  destroy(): void {
    this.resizeWatch.disconnect();
    for (const { marker } of this.markers.values()) marker.remove();
    this.markers.clear();
    this.map.remove();
  }

  private fit(action: FitAction): void {
    if (action.kind === 'bounds') {
      this.map.fitBounds(
        [
          [action.west, action.south],
          [action.east, action.north],
        ],
        { padding: FIT_PADDING_PX, maxZoom: FIT_MAX_ZOOM, animate: false },
      );
    } else if (action.kind === 'point') {
      this.map.jumpTo({ center: [action.lng, action.lat], zoom: Math.max(this.map.getZoom(), SINGLE_MIN_ZOOM) });
    }
  }

  private drawTrails(): void {
    const container = this.map.getContainer();
    this.overlay.setAttribute('width', String(container.clientWidth));
    this.overlay.setAttribute('height', String(container.clientHeight));
    drawTrailLines(
      this.overlay,
      trajectoryPolylines(this.trails, (point) => this.map.project([point[0], point[1]])),
    );
  }
}
