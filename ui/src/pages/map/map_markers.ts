import type { DroneRecord } from '../../fleet/drone_record';

// Which drones get a marker, what a marker is, which markers a fleet update
// builds, repaints, moves or removes, and when the view moves to show them.
// Every poll updates every drone, so a marker is repainted only when what it
// shows changed, in place, keeping its place in the tab order; the view only moves when the set of drawn drones changes, so that
// polling never undoes the operator's panning.

export const FIT_PADDING_PX = 56;
export const FIT_MAX_ZOOM = 12;
/** One drone alone is shown at least this close. */
export const SINGLE_MIN_ZOOM = 11;

/** A drone is drawn once it has answered a poll and knows where it is (0, 0 means nowhere). */
export function hasMarker(drone: DroneRecord): boolean {
  return !drone.unpolled && (drone.lat !== 0 || drone.lng !== 0);
}

export function markedDrones(drones: readonly DroneRecord[]): DroneRecord[] {
  return drones.filter(hasMarker);
}

/** The set of drawn drones, as its sorted uuids. */
export function fitKey(marked: readonly Pick<DroneRecord, 'uuid'>[]): string {
  return marked
    .map((drone) => drone.uuid)
    .sort()
    .join(',');
}

export type FitAction =
  | { kind: 'bounds'; west: number; south: number; east: number; north: number }
  | { kind: 'point'; lng: number; lat: number }
  | { kind: 'none' };

export function fitAction(marked: readonly Pick<DroneRecord, 'lat' | 'lng'>[]): FitAction {
  const [first] = marked;
  if (first === undefined) return { kind: 'none' };
  if (marked.length === 1) return { kind: 'point', lng: first.lng, lat: first.lat };
  const lngs = marked.map((drone) => drone.lng);
  const lats = marked.map((drone) => drone.lat);
  return {
    kind: 'bounds',
    west: Math.min(...lngs),
    south: Math.min(...lats),
    east: Math.max(...lngs),
    north: Math.max(...lats),
  };
}

/** Answers how to move the view when the set of drawn drones changed since the last call, else null. */
export class ViewFitter {
  private lastKey: string | null = null;

  next(marked: readonly DroneRecord[]): FitAction | null {
    const key = fitKey(marked);
    if (key === this.lastKey) return null;
    this.lastKey = key;
    return fitAction(marked);
  }
}

export function markerClassName(drone: DroneRecord, selected: boolean): string {
  return `node node--drone node--${drone.status}${selected ? ' is-sel' : ''}`;
}

/** Everything a marker element shows: two drones with the same look have the same element. */
export function markerLook(drone: DroneRecord, name: string, selected: boolean): string {
  return `${markerClassName(drone, selected)}\n${name}`;
}

export interface MarkerPlan {
  /** Drones whose marker stays as it is and only moves to the drone's position. */
  moved: DroneRecord[];
  /** Drones new on the map, with the look their marker gets. */
  built: { drone: DroneRecord; look: string }[];
  /** Drones whose marker shows something else now, with its new look. */
  repainted: { drone: DroneRecord; look: string }[];
  /** Uuids whose marker goes: the drone is no longer drawn. */
  removed: string[];
}

/** What a fleet update does to the markers, given the look each uuid's marker shows now. */
export function planMarkers(
  shown: ReadonlyMap<string, string>,
  marked: readonly DroneRecord[],
  look: (drone: DroneRecord) => string,
): MarkerPlan {
  const plan: MarkerPlan = { moved: [], built: [], repainted: [], removed: [] };
  const drawn = new Set<string>();
  for (const drone of marked) {
    drawn.add(drone.uuid);
    const now = look(drone);
    const before = shown.get(drone.uuid);
    if (before === now) plan.moved.push(drone);
    else if (before === undefined) plan.built.push({ drone, look: now });
    else plan.repainted.push({ drone, look: now });
  }
  for (const uuid of shown.keys()) if (!drawn.has(uuid)) plan.removed.push(uuid);
  return plan;
}

const SVG = 'http://www.w3.org/2000/svg';

function svgChild(parent: Element, name: string, attributes: Record<string, string>): void {
  const child = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) child.setAttribute(key, value);
  parent.appendChild(child);
}

/** A small four-rotor glyph: arms, rotors and body. */
function droneGlyph(): SVGSVGElement {
  const svg = document.createElementNS(SVG, 'svg');
  for (const [key, value] of Object.entries({
    viewBox: '0 0 24 24',
    width: '14',
    height: '14',
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': '2',
    'stroke-linecap': 'round',
    'aria-hidden': 'true',
  })) {
    svg.setAttribute(key, value);
  }
  svgChild(svg, 'path', { d: 'M6 6l12 12M18 6L6 18' });
  for (const [cx, cy] of [
    [6, 6],
    [18, 6],
    [6, 18],
    [18, 18],
  ] as const) {
    svgChild(svg, 'circle', { cx: String(cx), cy: String(cy), r: '3.2' });
  }
  svgChild(svg, 'rect', { x: '9.5', y: '9.5', width: '5', height: '5', rx: '1', fill: 'currentColor' });
  return svg;
}

/**
 * One drone's marker: a button with a dot holding the drone glyph and the
 * name as a label. The name goes in as text, never as markup. A click selects
 * the drone and stops there, so the map never sees it.
 */
export function markerElement(
  drone: DroneRecord,
  name: string,
  selected: boolean,
  onSelect: (uuid: string) => void,
): HTMLButtonElement {
  const button = document.createElement('button');
  button.type = 'button';
  button.dataset['uuid'] = drone.uuid;
  const dot = document.createElement('span');
  dot.className = 'node__dot';
  dot.appendChild(droneGlyph());
  const label = document.createElement('span');
  label.className = 'node__label';
  button.append(dot, label);
  paintMarker(button, drone, name, selected);
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    onSelect(drone.uuid);
  });
  return button;
}

/**
 * Brings a marker element to what the drone shows now. Only the marker's own
 * classes change: the map adds classes of its own to the element.
 */
export function paintMarker(element: HTMLElement, drone: DroneRecord, name: string, selected: boolean): void {
  for (const own of [...element.classList]) if (own === 'node' || own.startsWith('node--') || own === 'is-sel') element.classList.remove(own);
  element.classList.add(...markerClassName(drone, selected).split(' '));
  element.setAttribute('aria-pressed', String(selected));
  const label = element.querySelector('.node__label');
  if (label !== null) label.textContent = name;
}
