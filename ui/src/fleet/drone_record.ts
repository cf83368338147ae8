// The interface's picture of one drone: what every page reads. Records are
// replaced whenever a field changes, never changed in place.

import type { CatalogueKey } from '../i18n/catalogue_en';

// ---- modules -------------------------------------------------------------------

export const MODULE_IDS = ['helmor', 'drovik', 'carrun', 'sevrin'] as const;
export type ModuleId = (typeof MODULE_IDS)[number];

export type ModuleTone = 'green' | 'blue' | 'violet' | 'amber';

export interface ModuleInfo {
  id: ModuleId;
  name: string;
  kind: string;
  /** Port of the module's on-board page. */
  port: number;
  /** Reference version. */
  version: string;
  tone: ModuleTone;
}

export const MODULES: Readonly<Record<ModuleId, ModuleInfo>> = {
  helmor: { id: 'helmor', name: 'Helmor', kind: 'Stability & Flight Control', port: 8080, version: '3.2.0', tone: 'green' },
  drovik: { id: 'drovik', name: 'Drovik', kind: 'Navigation & Autonomy', port: 8000, version: '1.8.3', tone: 'blue' },
  carrun: { id: 'carrun', name: 'Carrun', kind: 'Payload Control', port: 8200, version: '0.4.0', tone: 'violet' },
  sevrin: { id: 'sevrin', name: 'Sevrin', kind: 'Vision & Detection', port: 8300, version: '0.2.7', tone: 'amber' },
};

/** The modules that receive builds. */
export const BUILD_MODULES = ['helmor', 'drovik'] as const satisfies readonly ModuleId[];
export type BuildModuleId = (typeof BUILD_MODULES)[number];

export function isModuleId(value: unknown): value is ModuleId {
  return typeof value === 'string' && (MODULE_IDS as readonly string[]).includes(value);
}

// ---- connections -----------------------------------------------------------------

/** Connection kinds in their order of preference. */
export const CONNECTION_KINDS = ['ethernet', 'wifi', 'lan', 'public', 'starlink'] as const;
export type ConnectionKind = (typeof CONNECTION_KINDS)[number];

export const CONNECTION_LABELS: Readonly<Record<ConnectionKind, CatalogueKey>> = {
  ethernet: 'ethernet',
  wifi: 'wifi',
  lan: 'lan',
  public: 'public',
  starlink: 'starlink',
};

export function isConnectionKind(value: unknown): value is ConnectionKind {
  return typeof value === 'string' && (CONNECTION_KINDS as readonly string[]).includes(value);
}

export interface Connection {
  kind: ConnectionKind;
  /** Host name or IP address, no port. */
  address: string;
  latencyMs: number;
  reachable: boolean;
  /** Network interface name, absent when not given. */
  iface?: string;
}

/** "auto" or one connection kind. */
export type RoutePreference = 'auto' | ConnectionKind;

// ---- settings --------------------------------------------------------------------

/** One described setting of a drone, as the core's settings read answers it. */
export type SettingsSchema = unknown;

export type ConfigRead = 'ok' | 'locked' | 'unavailable';

// ---- the record --------------------------------------------------------------------

export interface LatLng {
  lat: number;
  lng: number;
}

export interface DroneRecord {
  /** Hardware key (32 hex characters), or "pending:" + address for a registered public address. */
  uuid: string;
  id: string;
  /** Generated name; the names store's entry takes precedence wherever a name is shown. */
  name: string;
  group: string;
  status: 'online' | 'offline';
  lastSeenMin: number;
  connections: readonly Connection[];
  access: RoutePreference;
  linkQuality: number;
  unpolled: boolean;
  modules: readonly ModuleId[];
  builds: Readonly<Partial<Record<ModuleId, string>>>;
  board: string;
  buildDate?: string;
  serial: string;
  sector: string;
  grid: string;
  battery: number | null;
  packAttached?: boolean;
  tempC: number | null;
  cpuPct: number | null;
  altitudeM: number | null;
  vspeedMs: number | null;
  rollDeg: number | null;
  pitchDeg: number | null;
  headingDeg: number | null;
  speedMs: number | null;
  voltageV: number | null;
  currentA: number | null;
  throttlePct: number | null;
  flightMin: number | null;
  mavlink: boolean;
  camera: boolean;
  cameraLive: boolean;
  cameraId?: string;
  password: boolean;
  uiUnlocked: boolean;
  sdLocked: boolean;
  pubAddr: string | null;
  /** Minutes until the public address closes; null when it does not expire. */
  pubExpiresMin: number | null;
  /** 0 and 0 mean no position. */
  lat: number;
  lng: number;
  noGps?: boolean;
  pred?: LatLng;
  /** Schematic position, 0 to 1. */
  pos: { x: number; y: number };
  config?: string;
  configRead?: ConfigRead;
  configValues?: Readonly<Record<string, string>>;
  configFields?: SettingsSchema;
  cameraOptions?: readonly string[];
  maps?: string;
}

export const PENDING_PREFIX = 'pending:';

export function isPending(uuid: string): boolean {
  return uuid.startsWith(PENDING_PREFIX);
}
