// How one answer of each per-drone read becomes changes to the drone record.

import type { DroneStatus, PubStatus } from './core_answers';
import type { RecordPatch } from './record_patch';

/** Changes from a `poll_drone` status record; empty for "unreachable". */
export function pollPatch(status: DroneStatus): RecordPatch {
  switch (status.kind) {
    case 'unreachable':
      return {};
    case 'needs_password':
      // The password page says nothing about telemetry: what was known stays.
      return { unpolled: false, password: true, uiUnlocked: false };
    case 'ok':
      break;
  }
  if (!status.reporting) return { unpolled: false, status: 'online' };
  const patch: RecordPatch = {
    unpolled: false,
    status: 'online',
    board: status.build_tag ?? '',
    packAttached: status.pack_attached ?? undefined,
    battery: status.battery_pct,
    voltageV: status.battery_v,
    currentA: status.current_a,
    tempC: status.temp_c,
    cpuPct: status.cpu_pct,
    altitudeM: status.altitude_m,
    vspeedMs: status.climb_ms,
    rollDeg: status.roll_deg,
    pitchDeg: status.pitch_deg,
    headingDeg: status.heading_deg,
    mavlink: status.mavlink,
    buildDate: status.build_date ?? undefined,
    camera: status.camera,
    cameraLive: status.camera_streaming,
    uiUnlocked: true,
  };
  if (status.camera_id !== null && status.camera_id !== '') patch.cameraId = status.camera_id;
  if (status.sd_locked !== null) patch.sdLocked = status.sd_locked;
  if (status.password_set !== null) patch.password = status.password_set;
  if (status.lat !== null && status.lng !== null) {
    patch.lat = status.lat;
    patch.lng = status.lng;
    patch.noGps = status.predicted;
    patch.pred = status.predicted ? { lat: status.lat, lng: status.lng } : undefined;
  }
  return patch;
}

/** Whether the poll answered the SD state itself (else the separate read may be due). */
export function pollGaveSdState(status: DroneStatus | null): boolean {
  return status?.kind === 'ok' && status.sd_locked !== null;
}

/** The record's public-address fields from a `pub_status` answer. */
export function pubStatusPatch(status: PubStatus): { pubAddr: string | null; pubExpiresMin: number | null } {
  if (!status.active) return { pubAddr: null, pubExpiresMin: null };
  const seconds = status.expires_in_s;
  return {
    pubAddr: status.host,
    pubExpiresMin: seconds === null || seconds === 0 ? null : Math.round(seconds / 60),
  };
}
