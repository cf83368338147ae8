import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { defaultProfile } from "../src/profile.js";
import { batteryState, flightState, telemetry, type TelemetryInput } from "../src/telemetry.js";

// Every member the core reads from /cpujson, with its JSON type.
const MEMBERS: Record<string, "string" | "number" | "boolean" | "strings"> = {
  build: "string", cpu_usage: "number", cpu_temp: "number", fc_temperature: "number", free_space_gb: "number",
  free_memory_mb: "number", battery_voltage: "number", battery_percent: "number", battery_current: "number",
  gps_present: "boolean", gps_lat: "number", gps_lon: "number", gps_alt: "number", vis_lat: "number", vis_lon: "number",
  baro_height: "number", lidar_height: "number", lidar_active: "boolean", climb_rate: "number", roll: "number",
  pitch: "number", yaw: "number", flight_mode: "string", mavlink_live: "boolean", compass: "boolean", locked: "boolean",
  camera_valid: "boolean", camera_id: "string", camera_fov: "number", camera_fps: "number", camera_width: "number",
  camera_height: "number", errors: "strings", warnings: "strings", notes: "strings",
};

const base = defaultProfile("t1", "0123456789abcdef0123456789abcdef");

function input(change: Partial<TelemetryInput> = {}): TelemetryInput {
  return {
    flight: { ...base.flight, altitudeM: 30 },
    battery: base.battery,
    camera: base.camera,
    messages: base.messages,
    mavlink: true,
    build: "Mar 13 2025 10:22:01 stable build",
    sdLocked: false,
    cameraId: "IMX219-77",
    cameraFov: 95,
    cameraFps: 30,
    busy: false,
    ...change,
  };
}

/** Metres between two positions (small distances). */
function metres(a: { lat: number; lon: number }, b: { lat: number; lon: number }): number {
  const dy = (b.lat - a.lat) * 111_320;
  const dx = (b.lon - a.lon) * 111_320 * Math.cos((a.lat * Math.PI) / 180);
  return Math.hypot(dx, dy);
}

describe("telemetry document", () => {
  it("has the 35 members, each of its JSON type, and survives JSON", () => {
    const doc = JSON.parse(JSON.stringify(telemetry(input(), 42)));
    assert.deepEqual(Object.keys(doc).sort(), Object.keys(MEMBERS).sort());
    for (const [name, type] of Object.entries(MEMBERS)) {
      const v = doc[name];
      if (type === "strings") assert.ok(Array.isArray(v) && v.every((s: unknown) => typeof s === "string"), name);
      else assert.equal(typeof v, type, `${name}: ${JSON.stringify(v)}`);
    }
  });

  const cases: Array<[string, Partial<TelemetryInput>, (d: Record<string, unknown>) => void]> = [
    ["satellite fix: GPS position, present", {}, (d) => {
      assert.equal(d.gps_present, true);
      assert.ok(Math.abs(d.gps_lat as number) > 1 && Math.abs(d.vis_lat as number) > 1);
    }],
    ["vision only: no GPS, an optical estimate", { flight: { ...base.flight, gps: "vision" } }, (d) => {
      assert.deepEqual([d.gps_present, d.gps_lat, d.gps_lon], [false, 0, 0]);
      assert.ok(Math.abs(d.vis_lat as number) > 1 && Math.abs(d.vis_lon as number) > 1);
    }],
    ["no position at all", { flight: { ...base.flight, gps: "none" } }, (d) => {
      assert.deepEqual([d.gps_present, d.gps_lat, d.vis_lat, d.vis_lon], [false, 0, 0, 0]);
    }],
    ["no pack: the voltage reads at most 1 V", { battery: { ...base.battery, pack: false } }, (d) => {
      assert.ok((d.battery_voltage as number) <= 1);
      assert.equal(d.battery_percent, 0);
    }],
    ["pack: a 6-cell voltage", {}, (d) => assert.ok((d.battery_voltage as number) > 20 && (d.battery_voltage as number) < 26)],
    ["low on the lidar's range: lidar active", {}, (d) => assert.equal(d.lidar_active, true)],
    ["high above the lidar's range: baro only", { flight: { ...base.flight, altitudeM: 120 } }, (d) => assert.equal(d.lidar_active, false)],
    ["no lidar: no lidar height", { flight: { ...base.flight, lidar: false } }, (d) => {
      assert.equal("lidar_height" in d, false);
      assert.equal(d.lidar_active, false);
    }],
    ["no camera: not valid, no picture size", { camera: { valid: false, width: 1280, height: 720 } }, (d) => {
      assert.deepEqual([d.camera_valid, d.camera_width, d.camera_height], [false, 0, 0]);
    }],
    ["SD card locked and flight controller lost", { sdLocked: true, mavlink: false }, (d) => assert.deepEqual([d.locked, d.mavlink_live], [true, false])],
    ["on the ground", { flight: { ...base.flight, pattern: "grounded" } }, (d) => {
      assert.equal(d.baro_height, 0);
      assert.equal(d.climb_rate, 0);
      assert.equal(d.flight_mode, "STABILIZE");
    }],
    ["scenario messages pass through", { messages: { errors: ["E1"], warnings: ["W1"], notes: ["N1"] } }, (d) => {
      assert.deepEqual([d.errors, d.warnings, d.notes], [["E1"], ["W1"], ["N1"]]);
    }],
    ["a low battery warns", { battery: { ...base.battery, startPercent: 20, drainPctPerMin: 0 } }, (d) => assert.deepEqual(d.warnings, ["Battery low"])],
  ];
  for (const [name, change, check] of cases) it(name, () => check(telemetry(input(change), 100)));
});

describe("flight", () => {
  it("an orbit keeps its radius, moves at its speed and heads where it goes", () => {
    const f = { ...base.flight, pattern: "orbit" as const, radiusM: 150, speedMs: 10 };
    for (const t of [0, 13, 77, 400]) {
      const a = flightState(f, t);
      const b = flightState(f, t + 0.5);
      assert.ok(Math.abs(metres(f.home, a) - 150) < 1, `radius at ${t}`);
      assert.ok(Math.abs(metres(a, b) - 5) < 0.1, `speed at ${t}`);
      const bearing = (Math.atan2((b.lon - a.lon) * Math.cos((a.lat * Math.PI) / 180), b.lat - a.lat) * 180) / Math.PI;
      const diff = Math.abs((((bearing - a.headingDeg) % 360) + 540) % 360 - 180);
      assert.ok(diff < 2, `heading ${a.headingDeg} vs bearing ${bearing} at ${t}`);
      assert.ok(a.rollDeg > 1, "banked into the turn");
    }
  });

  it("a survey stays inside its square and keeps moving", () => {
    const f = { ...base.flight, pattern: "survey" as const, radiusM: 100, speedMs: 8 };
    let moved = 0;
    for (let t = 0; t < 300; t += 5) {
      const p = flightState(f, t);
      assert.ok(metres(f.home, p) <= 100 * Math.SQRT2 + 1);
      moved += metres(p, flightState(f, t + 5));
    }
    assert.ok(moved > 300 * 8 * 0.9, `moved ${moved} m`);
  });

  it("on the ground nothing moves", () => {
    const f = { ...base.flight, pattern: "grounded" as const };
    assert.equal(metres(flightState(f, 0), flightState(f, 500)), 0);
  });
});

describe("battery", () => {
  it("drains at its rate and gets a fresh pack at 10 %", () => {
    const b = { pack: true, cells: 6, startPercent: 90, drainPctPerMin: 2 };
    assert.equal(batteryState(b, 0, true)!.percent, 90);
    assert.ok(Math.abs(batteryState(b, 600, true)!.percent - 70) < 1e-9);
    assert.ok(batteryState(b, 600, true)!.voltage < batteryState(b, 0, true)!.voltage);
    // 80 points at 2 per minute last 40 minutes; a minute later the pack is fresh.
    assert.ok(Math.abs(batteryState(b, 41 * 60, true)!.percent - 88) < 1e-9);
    assert.equal(batteryState({ ...b, pack: false }, 10, true), null);
  });
});
