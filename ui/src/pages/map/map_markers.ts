import type { DroneRecord } from '../../fleet/drone_record';

// Which drones get a marker, what a marker is, and when the view moves to
// show them. Markers are rebuilt on every fleet update, so all of this is
// cheap; the view only moves when the set of drawn drones changes, so that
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
  button.className = markerClassName(drone, selected);
  button.setAttribute('aria-pressed', String(selected));
  button.dataset['uuid'] = drone.uuid;
  const dot = document.createElement('span');
  dot.className = 'node__dot';
  dot.appendChild(droneGlyph());
  const label = document.createElement('span');
  label.className = 'node__label';
  label.textContent = name;
  button.append(dot, label);
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    onSelect(drone.uuid);
  });
  return button;
}
