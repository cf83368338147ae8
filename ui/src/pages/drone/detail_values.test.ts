import { describe, expect, it } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import { DEMO_TERMINALS } from '../../fleet/demo_fleet';
import type { DroneRecord } from '../../fleet/drone_record';
import { translate, type TFunction } from '../../i18n/translate';
import { coordinatesText, lifetimeText, lifetimeTitle, signedValue, TELEMETRY_TILES, tileValue } from './detail_values';
import { feedSubtitle, feedView, liveVideoRequest, snapshotUrl, streamUrl, type LiveVideoRequest } from './live_feed';

const t: TFunction = (key, values) => translate('EN', key, values);

describe('public-address lifetime', () => {
  it.each<[number | null, string, string]>([
    [90, '2 h', 'expires in 2 h'],
    [20, '0 h', 'expires in 0 h'],
    [30, '1 h', 'expires in 1 h'],
    [1440, '24 h', 'expires in 24 h'],
    [null, 'No limit', 'No limit'],
  ])('%s minutes left: "%s"', (minutes, text, title) => {
    expect(lifetimeText(t, minutes)).toBe(text);
    expect(lifetimeTitle(t, minutes)).toBe(title);
  });
});

describe('readings', () => {
  it.each<[number | null, string]>([
    [0, '0'],
    [5, '+5'],
    [-3, '-3'],
    [null, '—'],
    [1.46, '+1.5'],
    [-2.2, '-2.2'],
    // What shows decides the sign: these read as plain zero.
    [0.04, '0'],
    [-0.04, '0'],
    [Number.NaN, '—'],
  ])('signed %s reads "%s"', (value, text) => {
    expect(signedValue(value)).toBe(text);
  });

  it('twelve tiles, signed only where a direction matters', () => {
    const record = droneFixture({ vspeedMs: 1.2, rollDeg: -4, pitchDeg: 0, headingDeg: 270, speedMs: null, tempC: 41 });
    const shown = Object.fromEntries(TELEMETRY_TILES.map((tile) => [tile.key, `${tileValue(tile, record)} ${tile.unit}`]));
    expect(Object.keys(shown)).toHaveLength(12);
    expect(shown).toMatchObject({
      vspeed: '+1.2 m/s',
      roll: '-4 °',
      pitch: '0 °',
      heading: '270 °',
      speed: '— m/s',
      temperature: '41 °C',
      flightTime: '— min',
    });
  });

  it('coordinates carry four decimals', () => {
    expect(coordinatesText({ lat: 50.45, lng: -30.123456 })).toBe('50.4500, -30.1235');
  });
});

describe('live video', () => {
  const local = droneFixture();
  const satellite = droneFixture({
    id: 'B71E04C9',
    connections: [
      { kind: 'wifi', address: '192.168.7.34', latencyMs: 26, reachable: false },
      { kind: 'starlink', address: '100.96.7.34', latencyMs: 48, reachable: true },
    ],
  });
  const relayed = droneFixture({ connections: [{ kind: 'public', address: 'relay.example.net', latencyMs: 60, reachable: true }] });
  const carrying = DEMO_TERMINALS.find((terminal) => terminal.id === 'SAT-01');
  const offlineTerminal = DEMO_TERMINALS.find((terminal) => terminal.status === 'offline');
  if (carrying === undefined || offlineTerminal === undefined) throw new Error('demonstration terminals changed');

  it.each<[string, DroneRecord | undefined, LiveVideoRequest, typeof carrying | undefined, string | null]>([
    ['local network', local, liveVideoRequest(local, 'auto'), undefined, 'Camera feed from Kite on the local network'],
    ['public address', relayed, liveVideoRequest(relayed, 'auto'), undefined, 'Camera feed from Kite, relayed over its public address'],
    ['satellite, no terminal', satellite, liveVideoRequest(satellite, 'auto'), undefined, 'Camera feed from Kite over 100.96.7.34'],
    [
      'satellite, its demonstration terminal',
      satellite,
      liveVideoRequest(satellite, 'auto'),
      { ...carrying, drone: 'B71E04C9' },
      'Camera feed from Kite over SAT-01',
    ],
    [
      "satellite, another drone's terminal",
      satellite,
      liveVideoRequest(satellite, 'auto'),
      { ...carrying, drone: 'OTHER' },
      'Camera feed from Kite over 100.96.7.34',
    ],
    ['no matching drone', undefined, { uuid: 'gone', kind: 'wifi', address: '10.0.0.1' }, undefined, null],
  ])('sub-title: %s', (_, record, request, terminal, text) => {
    expect(feedSubtitle(t, request, record, 'Kite', terminal)).toBe(text);
  });

  it.each<[string, DroneRecord | undefined, LiveVideoRequest, typeof carrying | undefined, boolean, string]>([
    ['a reachable route with the core', local, liveVideoRequest(local, 'auto'), undefined, true, 'camera 10.0.0.7'],
    ['the route the page chose', local, liveVideoRequest(local, 'wifi'), undefined, true, 'camera 192.168.4.7'],
    ['without the core', local, liveVideoRequest(local, 'auto'), undefined, false, 'placeholder'],
    [
      'the requested route went down',
      droneFixture({ connections: [{ kind: 'ethernet', address: '10.0.0.7', latencyMs: 4, reachable: false }] }),
      liveVideoRequest(local, 'auto'),
      undefined,
      true,
      'lost',
    ],
    ['no route at all when opened', local, { uuid: local.uuid, kind: null, address: null }, undefined, true, 'lost'],
    ['its terminal is offline', satellite, liveVideoRequest(satellite, 'auto'), offlineTerminal, false, 'lost'],
    ['the drone left the fleet', undefined, liveVideoRequest(local, 'auto'), undefined, true, 'lost'],
  ])('picture: %s', (_, record, request, terminal, reachable, shown) => {
    const view = feedView(request, record, terminal, reachable);
    expect(view.kind === 'camera' ? `camera ${view.host}` : view.kind).toBe(shown);
  });

  it('camera addresses, with brackets around IPv6', () => {
    expect(streamUrl('10.0.0.7')).toBe('http://10.0.0.7:8080/quality');
    expect(snapshotUrl('fd00::7', 12)).toBe('http://[fd00::7]:8080/camera?t=12');
  });
});
