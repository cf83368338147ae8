// How the drone detail writes its values: the public address's lifetime,
// telemetry readings (some signed), the tiles and the coordinates line.

import type { DroneRecord } from '../../fleet/drone_record';
import type { CatalogueKey } from '../../i18n/catalogue_en';
import type { TFunction } from '../../i18n/translate';

export const NO_VALUE = '—';

/** "{n} h" with the minutes left in whole hours, or "No limit" for an address that does not expire. */
export function lifetimeText(t: TFunction, minutesLeft: number | null): string {
  return minutesLeft === null ? t('ttlNone') : t('ttlHours', { n: Math.round(minutesLeft / 60) });
}

/** The lifetime's tooltip: "expires in {n} h", or "No limit". */
export function lifetimeTitle(t: TFunction, minutesLeft: number | null): string {
  return minutesLeft === null ? t('ttlNone') : t('expiresIn', { n: lifetimeText(t, minutesLeft) });
}

/** One decimal at most; "—" when missing. */
export function measured(value: number | null): string {
  if (value === null || !Number.isFinite(value)) return NO_VALUE;
  return String(Math.round(value * 10) / 10 + 0);
}

/** A reading with its sign: "+" above 0, its own minus below, "0" at 0, "—" when missing. */
export function signedValue(value: number | null): string {
  const text = measured(value);
  if (text === NO_VALUE) return text;
  // Judged on what is shown: 0.04 reads "0", not "+0".
  return Number(text) > 0 ? `+${text}` : text;
}

export type TileIcon =
  | 'altitude'
  | 'speed'
  | 'vspeed'
  | 'heading'
  | 'roll'
  | 'pitch'
  | 'throttle'
  | 'voltage'
  | 'current'
  | 'temperature'
  | 'cpu'
  | 'time';

export interface TileDefinition {
  key: CatalogueKey;
  icon: TileIcon;
  unit: string;
  value: (record: DroneRecord) => number | null;
  signed?: boolean;
}

/** The twelve tiles of the telemetry summary, in their order. */
export const TELEMETRY_TILES: readonly TileDefinition[] = [
  { key: 'altitude', icon: 'altitude', unit: 'm', value: (r) => r.altitudeM },
  { key: 'speed', icon: 'speed', unit: 'm/s', value: (r) => r.speedMs },
  { key: 'vspeed', icon: 'vspeed', unit: 'm/s', value: (r) => r.vspeedMs, signed: true },
  { key: 'heading', icon: 'heading', unit: '°', value: (r) => r.headingDeg },
  { key: 'roll', icon: 'roll', unit: '°', value: (r) => r.rollDeg, signed: true },
  { key: 'pitch', icon: 'pitch', unit: '°', value: (r) => r.pitchDeg, signed: true },
  { key: 'throttle', icon: 'throttle', unit: '%', value: (r) => r.throttlePct },
  { key: 'voltage', icon: 'voltage', unit: 'V', value: (r) => r.voltageV },
  { key: 'current', icon: 'current', unit: 'A', value: (r) => r.currentA },
  { key: 'temperature', icon: 'temperature', unit: '°C', value: (r) => r.tempC },
  { key: 'cpuLoad', icon: 'cpu', unit: '%', value: (r) => r.cpuPct },
  { key: 'flightTime', icon: 'time', unit: 'min', value: (r) => r.flightMin },
];

export function tileValue(tile: TileDefinition, record: DroneRecord): string {
  const value = tile.value(record);
  return tile.signed === true ? signedValue(value) : measured(value);
}

/** "{lat}, {lng}" with four decimals each: the copyable part of the coordinates line. */
export function coordinatesText(record: Pick<DroneRecord, 'lat' | 'lng'>): string {
  return `${record.lat.toFixed(4)}, ${record.lng.toFixed(4)}`;
}

/** What follows the coordinates: " · {altitude} m AGL". */
export function aglText(record: Pick<DroneRecord, 'altitudeM'>): string {
  return ` · ${measured(record.altitudeM)} m AGL`;
}
