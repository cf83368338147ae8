// The telemetry document a drone serves at /cpujson, as a pure function of
// its profile, its state and the time: the drone flies its pattern around
// home, the battery drains (a fresh pack at 10 %), attitude follows the path.
import type { BatteryConfig, CameraConfig, FlightConfig, MessagesConfig } from "./profile.js";

const G = 9.81;
const M_PER_DEG_LAT = 111_320;
const LIDAR_RANGE_M = 40;
const HOME_ASL_M = 182;

export interface FlightState {
  lat: number;
  lon: number;
  altitudeM: number;
  climbMs: number;
  rollDeg: number;
  pitchDeg: number;
  headingDeg: number;
  speedMs: number;
  flying: boolean;
}

type Point = readonly [number, number];

/** Closed path in metres east and north of home. */
function polyline(f: FlightConfig): Point[] {
  const r = f.radiusM;
  if (f.pattern === "line") return [[-r, 0], [r, 0]];
  // Survey: five legs back and forth across a square, then back to the first leg.
  const legs = 5;
  const points: Point[] = [];
  for (let i = 0; i < legs; i++) {
    const y = -r + (2 * r * i) / (legs - 1);
    points.push(...(i % 2 === 0 ? [[-r, y], [r, y]] : [[r, y], [-r, y]]) as Point[]);
  }
  return points;
}

function alongPolyline(points: Point[], s: number): { x: number; y: number; dx: number; dy: number } {
  const segs = points.map((p, i) => [p, points[(i + 1) % points.length]!] as const);
  const lengths = segs.map(([a, b]) => Math.hypot(b[0] - a[0], b[1] - a[1]));
  const total = lengths.reduce((a, b) => a + b, 0);
  let d = ((s % total) + total) % total;
  for (let i = 0; i < segs.length; i++) {
    const len = lengths[i]!;
    if (d <= len || i === segs.length - 1) {
      const [a, b] = segs[i]!;
      const k = len === 0 ? 0 : d / len;
      return { x: a[0] + (b[0] - a[0]) * k, y: a[1] + (b[1] - a[1]) * k, dx: (b[0] - a[0]) / (len || 1), dy: (b[1] - a[1]) / (len || 1) };
    }
    d -= len;
  }
  return { x: 0, y: 0, dx: 0, dy: 1 };
}

const deg = (rad: number) => (rad * 180) / Math.PI;

export function flightState(f: FlightConfig, t: number): FlightState {
  if (f.pattern === "grounded") {
    return {
      lat: f.home.lat, lon: f.home.lon, altitudeM: 0, climbMs: 0,
      rollDeg: 0.3 * Math.sin(t / 9), pitchDeg: -0.4 + 0.2 * Math.sin(t / 13), headingDeg: 37,
      speedMs: 0, flying: false,
    };
  }
  const v = f.speedMs;
  let x: number, y: number, heading: number, bank: number;
  if (f.pattern === "orbit") {
    const theta = (v / f.radiusM) * t;
    x = f.radiusM * Math.sin(theta);
    y = f.radiusM * Math.cos(theta);
    heading = deg(theta) + 90; // clockwise seen from above
    bank = deg(Math.atan((v * v) / (G * f.radiusM)));
  } else {
    const p = alongPolyline(polyline(f), v * t);
    x = p.x;
    y = p.y;
    heading = deg(Math.atan2(p.dx, p.dy));
    bank = 0;
  }
  const wave = 2.5;
  const altitude = f.altitudeM + wave * Math.sin(t / 17);
  return {
    lat: f.home.lat + y / M_PER_DEG_LAT,
    lon: f.home.lon + x / (M_PER_DEG_LAT * Math.cos((f.home.lat * Math.PI) / 180)),
    altitudeM: altitude,
    climbMs: (wave / 17) * Math.cos(t / 17),
    rollDeg: bank + 0.6 * Math.sin(t / 1.7),
    pitchDeg: -(2 + 0.35 * v) + 0.8 * Math.sin(t / 2.3),
    headingDeg: ((heading % 360) + 360) % 360,
    speedMs: v,
    flying: true,
  };
}

export interface BatteryState {
  percent: number;
  voltage: number;
  current: number;
}

export function batteryState(b: BatteryConfig, t: number, flying: boolean): BatteryState | null {
  if (!b.pack) return null;
  const minutes = t / 60;
  const cycle = b.drainPctPerMin > 0 ? (b.startPercent - 10) / b.drainPctPerMin : Infinity;
  const percent = b.startPercent - b.drainPctPerMin * (cycle === Infinity ? 0 : minutes % cycle);
  const current = flying ? 16 + 3 * Math.sin(t / 4) : 0.8;
  return { percent, voltage: b.cells * (3.45 + (0.75 * percent) / 100) - 0.012 * current, current };
}

export interface TelemetryInput {
  flight: FlightConfig;
  battery: BatteryConfig;
  camera: CameraConfig;
  messages: MessagesConfig;
  mavlink: boolean;
  build: string;
  sdLocked: boolean;
  cameraId: string;
  cameraFov: number | null;
  cameraFps: number | null;
  /** An install is running: the CPU works harder. */
  busy: boolean;
}

const round = (x: number, digits: number) => {
  const f = 10 ** digits;
  return Math.round(x * f) / f;
};

const MODES: Record<FlightConfig["pattern"], string> = { orbit: "LOITER", survey: "AUTO", line: "GUIDED", grounded: "STABILIZE" };

/** The /cpujson document at time t (seconds), members in the drone's order. */
export function telemetry(input: TelemetryInput, t: number): Record<string, unknown> {
  const f = flightState(input.flight, t);
  const battery = batteryState(input.battery, t, f.flying);
  const gps = input.flight.gps;
  // The optical estimate drifts a few metres around the true position.
  const drift = 3 / M_PER_DEG_LAT;
  const visLat = gps === "none" ? 0 : f.lat + drift * Math.sin(t / 23);
  const visLon = gps === "none" ? 0 : f.lon + drift * Math.cos(t / 29);
  const terrain = f.flying ? 1.2 * Math.sin(t / 11) : 0;
  const lidarActive = input.flight.lidar && f.altitudeM <= LIDAR_RANGE_M;
  const warnings = [...input.messages.warnings];
  if (battery && battery.percent < 25) warnings.push("Battery low");
  const cam = input.camera;
  const doc: Record<string, unknown> = {
    build: input.build,
    cpu_usage: round(28 + 9 * Math.sin(t / 6.1) + (input.busy ? 45 : 0), 1),
    cpu_temp: round(54 + 4 * Math.sin(t / 37) + (input.busy ? 8 : 0), 1),
    fc_temperature: round(43 + 2 * Math.sin(t / 53), 1),
    free_space_gb: round(Math.max(0.5, 23.6 - (t / 3600) * 0.5), 2),
    free_memory_mb: Math.round(298 + 24 * Math.sin(t / 11)),
    battery_voltage: battery ? round(battery.voltage, 2) : 0.4,
    battery_percent: battery ? Math.round(battery.percent) : 0,
    battery_current: battery ? round(battery.current, 1) : 0,
    gps_present: gps === "fix",
    gps_lat: gps === "fix" ? round(f.lat, 7) : 0,
    gps_lon: gps === "fix" ? round(f.lon, 7) : 0,
    gps_alt: gps === "fix" ? round(HOME_ASL_M + f.altitudeM, 1) : 0,
    vis_lat: round(visLat, 7),
    vis_lon: round(visLon, 7),
    baro_height: round(f.altitudeM + (f.flying ? 0.3 * Math.sin(t / 5) : 0), 2),
    ...(input.flight.lidar ? { lidar_height: round(lidarActive ? Math.max(0, f.altitudeM - terrain) : LIDAR_RANGE_M, 2) } : {}),
    lidar_active: lidarActive,
    climb_rate: round(f.climbMs, 2),
    roll: round(f.rollDeg, 1),
    pitch: round(f.pitchDeg, 1),
    yaw: round(f.headingDeg, 1),
    flight_mode: MODES[input.flight.pattern],
    mavlink_live: input.mavlink,
    compass: true,
    locked: input.sdLocked,
    camera_valid: cam.valid,
    camera_id: input.cameraId,
    camera_fov: input.cameraFov,
    camera_fps: input.cameraFps,
    camera_width: cam.valid ? cam.width : 0,
    camera_height: cam.valid ? cam.height : 0,
    errors: [...input.messages.errors],
    warnings,
    notes: [...input.messages.notes],
  };
  return doc;
}
