import { describe, expect, it } from 'vitest';
import type { DroneStatus, StatusFields } from './core_answers';
import { DEMO_FLEET } from './demo_fleet';
import type { DroneRecord } from './drone_record';
import { pollGaveSdState, pollPatch, pubStatusPatch } from './poll_mapping';
import { applyPatch } from './record_patch';

const known = DEMO_FLEET[0] as DroneRecord;

const ok = (fields: Partial<StatusFields> = {}): DroneStatus => ({
  kind: 'ok',
  reporting: true,
  build: null,
  build_tag: null,
  pack_attached: null,
  battery_pct: null,
  battery_v: null,
  current_a: null,
  cpu_pct: null,
  temp_c: null,
  free_gb: null,
  altitude_m: null,
  climb_ms: null,
  roll_deg: null,
  pitch_deg: null,
  heading_deg: null,
  flight_mode: null,
  build_date: null,
  mavlink: false,
  sd_locked: null,
  password_set: null,
  camera: false,
  camera_streaming: false,
  camera_id: null,
  lat: null,
  lng: null,
  predicted: false,
  errors: [],
  warnings: [],
  notes: [],
  ...fields,
});

const after = (status: DroneStatus, record: DroneRecord = { ...known, unpolled: true }) => applyPatch(record, pollPatch(status));

describe('poll mapping', () => {
  it('the password page keeps the telemetry and marks the drone locked', () => {
    const record = after({ kind: 'needs_password' }, { ...known, unpolled: true, password: false, uiUnlocked: true });
    expect(record).toEqual({ ...known, unpolled: false, password: true, uiUnlocked: false });
  });

  it('an unreachable drone changes nothing', () => {
    const record = { ...known, unpolled: true };
    expect(after({ kind: 'unreachable' }, record)).toBe(record);
  });

  it('an empty telemetry document only says the drone is online', () => {
    const record = { ...known, unpolled: true, status: 'offline' as const };
    expect(after(ok({ reporting: false, battery_pct: 50 }), record)).toEqual({ ...record, unpolled: false, status: 'online' });
  });

  it('telemetry fills the live fields', () => {
    const record = after(
      ok({
        build_tag: 'HELMOR-3.2.0',
        build_date: '2026-07-01',
        pack_attached: true,
        battery_pct: 55,
        battery_v: 24.1,
        current_a: 11.6,
        temp_c: 48,
        cpu_pct: 12,
        altitude_m: 30,
        climb_ms: 0.5,
        roll_deg: 1,
        pitch_deg: 2,
        heading_deg: 270,
        mavlink: true,
        sd_locked: false,
        password_set: false,
        camera: true,
        camera_streaming: true,
        camera_id: 'front',
        lat: 50.1,
        lng: 30.2,
        predicted: true,
      }),
    );
    expect(record).toMatchObject({
      unpolled: false,
      status: 'online',
      board: 'HELMOR-3.2.0',
      buildDate: '2026-07-01',
      packAttached: true,
      battery: 55,
      voltageV: 24.1,
      currentA: 11.6,
      tempC: 48,
      cpuPct: 12,
      altitudeM: 30,
      vspeedMs: 0.5,
      rollDeg: 1,
      pitchDeg: 2,
      headingDeg: 270,
      mavlink: true,
      sdLocked: false,
      password: false,
      camera: true,
      cameraLive: true,
      cameraId: 'front',
      uiUnlocked: true,
      lat: 50.1,
      lng: 30.2,
      noGps: true,
      pred: { lat: 50.1, lng: 30.2 },
    });
  });

  it('nulls leave what they cannot say alone, and clear what telemetry no longer reports', () => {
    const before = { ...known, sdLocked: true, password: true, cameraId: 'rear', noGps: true, pred: { lat: 1, lng: 2 }, voltageV: 24, currentA: 11 };
    const record = after(ok({ lat: null, lng: 30.2, camera_id: '' }), before);
    // Not given: kept.
    expect(record).toMatchObject({ sdLocked: true, password: true, cameraId: 'rear', lat: known.lat, noGps: true });
    // Reported as missing: gone or empty.
    expect(record.board).toBe('');
    expect(record).not.toHaveProperty('packAttached');
    expect(record).not.toHaveProperty('buildDate');
    expect(record.battery).toBeNull();
    expect([record.voltageV, record.currentA]).toEqual([null, null]);
    // A satellite position drops the vision estimate.
    const located = after(ok({ lat: 50, lng: 30, predicted: false }), before);
    expect(located.noGps).toBe(false);
    expect(located).not.toHaveProperty('pred');
  });

  it.each([
    [ok({ sd_locked: null }), false],
    [ok({ sd_locked: true }), true],
    [ok({ reporting: false }), false],
    [{ kind: 'needs_password' } as DroneStatus, false],
    [null, false],
  ])('the poll answered the SD state: %j → %s', (status, gave) => {
    expect(pollGaveSdState(status)).toBe(gave);
  });
});

describe('public-address state', () => {
  it.each([
    [{ active: true, host: 'relay.example', expires_in_s: 1770, ssh_port: 22 }, { pubAddr: 'relay.example', pubExpiresMin: 30 }],
    [{ active: true, host: 'relay.example', expires_in_s: 0, ssh_port: null }, { pubAddr: 'relay.example', pubExpiresMin: null }],
    [{ active: true, host: 'relay.example', expires_in_s: null, ssh_port: null }, { pubAddr: 'relay.example', pubExpiresMin: null }],
    [{ active: false, host: 'relay.example', expires_in_s: 60, ssh_port: null }, { pubAddr: null, pubExpiresMin: null }],
  ])('%j', (status, fields) => {
    expect(pubStatusPatch(status)).toEqual(fields);
  });
});
