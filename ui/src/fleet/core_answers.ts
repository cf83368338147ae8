// What the core's drone commands answer, as the interface reads them.

export type { DiscoveredDrone, DroneRoute, FleetScan, Medium } from '../core/discovery';

/** Answer of `poll_drone`. */
export type DroneStatus = { kind: 'needs_password' } | { kind: 'unreachable' } | ({ kind: 'ok' } & StatusFields);

export interface StatusFields {
  reporting: boolean;
  build: string | null;
  build_tag: string | null;
  pack_attached: boolean | null;
  battery_pct: number | null;
  battery_v: number | null;
  current_a: number | null;
  cpu_pct: number | null;
  temp_c: number | null;
  free_gb: number | null;
  altitude_m: number | null;
  climb_ms: number | null;
  roll_deg: number | null;
  pitch_deg: number | null;
  heading_deg: number | null;
  flight_mode: string | null;
  build_date: string | null;
  mavlink: boolean;
  sd_locked: boolean | null;
  password_set: boolean | null;
  camera: boolean;
  camera_streaming: boolean;
  camera_id: string | null;
  lat: number | null;
  lng: number | null;
  predicted: boolean;
  errors: string[];
  warnings: string[];
  notes: string[];
}

/** Answer of `probe_modules`. */
export interface ModuleProbe {
  ids: string[];
  probed: boolean;
}

/** Answer of `read_settings` (`schema` absent from `read_setting_values`). */
export interface SettingsAnswer {
  values?: Record<string, string>;
  schema?: unknown;
  cameras?: string[];
  fingerprint?: string;
}

/** Answer of `pub_status`. */
export interface PubStatus {
  active: boolean;
  host: string;
  expires_in_s: number | null;
  ssh_port: number | null;
}

/** Answer of `copy_settings`. */
export interface CopyResult {
  results: { address: string; ok: boolean; error: string }[];
  copied: number;
  held: string[];
}

/** Answer of `install_progress`. */
export type InstallProgress =
  | { stage: 'idle' }
  | { stage: 'downloading'; pct: number | null }
  | { stage: 'installing' }
  | { stage: 'restarting' }
  | { stage: 'done' }
  | { stage: 'failed'; message: string }
  | { stage: 'unreachable' }
  | { stage: 'other'; line: string };

export const DRONE_OPS = [
  'passwordUnlock',
  'passwordSet',
  'passwordClear',
  'pubOpen',
  'pubClose',
  'sdLock',
  'sdUnlock',
  'reboot',
  'shutdown',
] as const;

export type DroneOp = (typeof DRONE_OPS)[number];

/** Outcome of `run_op` as the pages use it. */
export type OpResult = { kind: 'done' } | { kind: 'needsPassword' } | { kind: 'failed'; detail: string };
