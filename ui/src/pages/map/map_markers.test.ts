import { describe, expect, it, vi } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import { ViewFitter, fitKey, hasMarker, markedDrones, markerElement, markerLook, paintMarker, planMarkers } from './map_markers';

describe('markers', () => {
  it.each([
    ['at latitude 0 and longitude 0', { lat: 0, lng: 0 }, false],
    ['at latitude 0 and longitude 30', { lat: 0, lng: 30 }, true],
    ['at longitude 0 only', { lat: 51.5, lng: 0 }, true],
    ['not yet polled', { unpolled: true }, false],
    ['offline at its last position', { status: 'offline' as const }, true],
  ])('a drone %s: marker %s', (_, changes, expected) => {
    expect(hasMarker(droneFixture(changes))).toBe(expected);
  });

  it('is a button with the node classes and the name as text, never markup', () => {
    const onSelect = vi.fn();
    const drone = droneFixture({ status: 'offline' });
    const element = markerElement(drone, '<img src=x onerror=alert(1)> & <b>Kite</b>', true, onSelect);
    expect(element.tagName).toBe('BUTTON');
    expect([...element.classList]).toEqual(['node', 'node--drone', 'node--offline', 'is-sel']);
    expect(element.querySelector('.node__label')?.textContent).toBe('<img src=x onerror=alert(1)> & <b>Kite</b>');
    expect(element.querySelector('img, b')).toBeNull();
    expect(markerElement(droneFixture(), 'Kite', false, onSelect).className).toBe('node node--drone node--online');
  });

  it('selects on a click that does not reach the map around it', () => {
    const onSelect = vi.fn();
    const mapClick = vi.fn();
    const map = document.createElement('div');
    map.addEventListener('click', mapClick);
    const element = markerElement(droneFixture({ uuid: 'abc' }), 'Kite', false, onSelect);
    map.appendChild(element);
    element.click();
    expect(onSelect).toHaveBeenCalledWith('abc');
    expect(mapClick).not.toHaveBeenCalled();
  });
});

describe('fitting the view', () => {
  const a = droneFixture({ uuid: 'aaa', lat: 50.4, lng: 30.4 });
  const b = droneFixture({ uuid: 'bbb', lat: 50.5, lng: 30.6 });

  it('keys on the set of drones, not their order', () => {
    expect(fitKey([b, a])).toBe('aaa,bbb');
    expect(fitKey([a, b])).toBe(fitKey([b, a]));
  });

  it('moves only when the set of drawn drones changes', () => {
    const fitter = new ViewFitter();
    const steps = [
      { drones: [a], expected: { kind: 'point', lng: 30.4, lat: 50.4 } },
      { drones: [{ ...a, battery: 12, lat: 50.41 }], expected: null },
      { drones: [a, b], expected: { kind: 'bounds', west: 30.4, south: 50.4, east: 30.6, north: 50.5 } },
      { drones: [b, { ...a, altitudeM: 90 }], expected: null },
      { drones: [a, b, droneFixture({ uuid: 'ccc', unpolled: true })], expected: null },
      { drones: [], expected: { kind: 'none' } },
      { drones: [b], expected: { kind: 'point', lng: 30.6, lat: 50.5 } },
    ];
    for (const { drones, expected } of steps) {
      expect(fitter.next(markedDrones(drones))).toEqual(expected);
    }
  });
});

describe('updating the markers', () => {
  const kite = droneFixture({ uuid: 'aaa', lat: 50.4, lng: 30.4 });
  const owl = droneFixture({ uuid: 'bbb', lat: 50.5, lng: 30.6 });
  const names: Record<string, string> = { aaa: 'Kite', bbb: 'Owl' };
  const lookWith = (selected: string | null, named = names) => (drone: typeof kite) =>
    markerLook(drone, named[drone.uuid] ?? drone.id, drone.uuid === selected);
  const shownNow = new Map([kite, owl].map((drone) => [drone.uuid, lookWith(null)(drone)]));

  it.each([
    ['a poll moved both drones', [{ ...kite, lat: 50.41 }, { ...owl, altitudeM: 80 }], lookWith(null), ['aaa', 'bbb'], [], [], []],
    ['one drone went offline', [{ ...kite, status: 'offline' as const }, owl], lookWith(null), ['bbb'], [], ['aaa'], []],
    ['the selection moved to a drone', [kite, owl], lookWith('bbb'), ['aaa'], [], ['bbb'], []],
    ['a drone was renamed', [kite, owl], lookWith(null, { ...names, aaa: 'Hawk' }), ['bbb'], [], ['aaa'], []],
    ['one drone is no longer drawn, one is new', [owl, droneFixture({ uuid: 'ccc' })], lookWith(null), ['bbb'], ['ccc'], [], ['aaa']],
  ])('%s: moves, builds, repaints and removes only what changed', (_, marked, look, moved, built, repainted, removed) => {
    const plan = planMarkers(shownNow, marked, look);
    expect(plan.moved.map((drone) => drone.uuid)).toEqual(moved);
    expect(plan.built.map(({ drone }) => drone.uuid)).toEqual(built);
    expect(plan.repainted.map(({ drone }) => drone.uuid)).toEqual(repainted);
    expect(plan.removed).toEqual(removed);
    for (const { drone, look: shows } of [...plan.built, ...plan.repainted]) expect(shows).toBe(look(drone));
  });

  it('repaints a marker in place, keeping the classes the map gave it', () => {
    const element = markerElement(kite, 'Kite', false, () => undefined);
    element.classList.add('maplibregl-marker');
    paintMarker(element, { ...kite, status: 'offline' }, 'Hawk', true);
    expect([...element.classList].sort()).toEqual(['is-sel', 'maplibregl-marker', 'node', 'node--drone', 'node--offline']);
    expect(element.getAttribute('aria-pressed')).toBe('true');
    expect(element.querySelector('.node__label')?.textContent).toBe('Hawk');
  });
});
