// What a simulated drone is like beyond its network presence: its build, its
// password, SD card, settings and cameras, how it flies, its battery, public
// address, installer, power cycle and module service. A scenario gives these
// per drone; the control interface changes them at run time through the same
// checks, each given member merged over what the drone has now.
import { createHash } from "node:crypto";
import { macFor } from "./ifconfig.js";
import { bool, int, num, oneOf, Reader, str, strings, type Json } from "./reader.js";
import { isSettingKey } from "./settings.js";

export const FLIGHT_PATTERNS = ["orbit", "survey", "line", "grounded"] as const;
export type FlightPattern = (typeof FLIGHT_PATTERNS)[number];
export const GPS_MODES = ["fix", "vision", "none"] as const;
export type GpsMode = (typeof GPS_MODES)[number];
export const SETTINGS_TEXT_STYLES = ["plain", "spaced"] as const;
export type SettingsTextStyle = (typeof SETTINGS_TEXT_STYLES)[number];
export const INSTALL_FAIL_STAGES = ["download", "install"] as const;

export interface FlightConfig {
  pattern: FlightPattern;
  home: { lat: number; lon: number };
  radiusM: number;
  speedMs: number;
  altitudeM: number;
  /** fix: satellite position; vision: only the optical estimate; none: no position at all. */
  gps: GpsMode;
  lidar: boolean;
}

export interface BatteryConfig {
  /** false: no pack attached (the voltage reads near zero). */
  pack: boolean;
  cells: number;
  startPercent: number;
  /** Percent per minute; at 10 % the pack is swapped for a full one. */
  drainPctPerMin: number;
}

export interface CameraConfig {
  valid: boolean;
  width: number;
  height: number;
}

export interface MessagesConfig {
  errors: string[];
  warnings: string[];
  notes: string[];
}

export interface PubConfig {
  host: string;
  sshPort: number;
  /** How long a start stays "starting" before the address is active. */
  startMs: number;
  /** Open at start-up with this time to live in minutes (0: no limit); null: closed. */
  activeTtlMin: number | null;
}

export interface InstallFailure {
  stage: (typeof INSTALL_FAIL_STAGES)[number];
  /** Download stage only: the percentage at which the download fails. */
  atPct: number;
  /** The progress text from then on, verbatim. */
  text: string;
}

export interface InstallConfig {
  devices: string[];
  /** "Waiting for slot" this long before the download starts. */
  queueMs: number;
  downloadMs: number;
  installMs: number;
  /** "Restarting" is reported this long before the drone reboots. */
  restartMs: number;
  fail: InstallFailure | null;
  /** The build the drone reports after an install; null: made from the date and the package key. */
  build: string | null;
}

export interface PowerConfig {
  /** How long the drone answers nothing while it reboots. */
  rebootMs: number;
}

export interface ModuleConfig {
  status: string;
  version: string;
}

export interface DroneProfile {
  build: string;
  serial: string;
  /** MD5 hex digest of the web password; "" for none. */
  passwordHash: string;
  sdLocked: boolean;
  settings: Record<string, string>;
  settingsText: SettingsTextStyle;
  cameras: string[];
  camera: CameraConfig;
  flight: FlightConfig;
  battery: BatteryConfig;
  messages: MessagesConfig;
  mavlink: boolean;
  pubaddr: PubConfig;
  install: InstallConfig;
  power: PowerConfig;
  module: ModuleConfig;
}

export const PROFILE_MEMBERS = [
  "build", "serial", "password", "passwordHash", "sdLocked", "settings", "settingsText", "cameras", "camera", "flight",
  "battery", "messages", "mavlink", "pubaddr", "install", "power", "module",
] as const;

export const DEFAULT_CAMERAS = ["IMX219-77", "IMX219-120", "IMX477-BIG", "OV5647-160", "KURBAS640"];
const BASE_LAT = 50.4501;
const BASE_LON = 30.5234;

export function md5Hex(text: string): string {
  return createHash("md5").update(text, "utf8").digest("hex");
}

function seedOf(hkey: string, salt: string): number {
  return createHash("sha256").update(`${hkey}/${salt}`).digest().readUInt32BE(0) / 0x1_0000_0000;
}

/** The profile of a drone that a scenario says nothing more about. */
export function defaultProfile(id: string, hkey: string): DroneProfile {
  return {
    build: "Mar 13 2025 10:22:01 stable build",
    serial: `KV-${hkey.slice(0, 8).toUpperCase()}`,
    passwordHash: "",
    sdLocked: false,
    settings: {},
    settingsText: "plain",
    cameras: [...DEFAULT_CAMERAS],
    camera: { valid: true, width: 1280, height: 720 },
    flight: {
      pattern: "orbit",
      home: {
        lat: Math.round((BASE_LAT + (seedOf(hkey, "lat") - 0.5) * 0.08) * 1e6) / 1e6,
        lon: Math.round((BASE_LON + (seedOf(hkey, "lon") - 0.5) * 0.12) * 1e6) / 1e6,
      },
      radiusM: 120,
      speedMs: 9,
      altitudeM: 45,
      gps: "fix",
      lidar: true,
    },
    battery: { pack: true, cells: 6, startPercent: 97, drainPctPerMin: 1 },
    messages: { errors: [], warnings: [], notes: [] },
    mavlink: true,
    pubaddr: { host: `${id}.pub.kalveron.invalid`, sshPort: 22000 + Math.floor(seedOf(hkey, "ssh") * 1000), startMs: 1500, activeTtlMin: null },
    install: {
      devices: ["00:00:00:00:00:00", macFor(hkey, "eth0")],
      queueMs: 0,
      downloadMs: 8000,
      installMs: 4000,
      restartMs: 1500,
      fail: null,
      build: null,
    },
    power: { rebootMs: 6000 },
    module: { status: "running", version: "2.4.1" },
  };
}

const MD5_PATTERN = /^[0-9a-f]{32}$/;
const HOST_PATTERN = /^[A-Za-z0-9]([A-Za-z0-9.:-]{0,251}[A-Za-z0-9])?$/;

function text(r: Reader, v: Json, fallback: string, max = 200): string {
  const s = str(r, v, fallback);
  if (s.length > max) r.fail(`must be at most ${max} characters`);
  return s;
}

function parseFlight(r: Reader, v: Json, base: FlightConfig): FlightConfig {
  if (v === undefined) return base;
  const o = r.object(v, ["pattern", "home", "radiusM", "speedMs", "altitudeM", "gps", "lidar"]);
  let home = base.home;
  if (o.home !== undefined) {
    const h = r.at("home").object(o.home, ["lat", "lon"]);
    home = { lat: num(r.at("home").at("lat"), h.lat, -89, 89), lon: num(r.at("home").at("lon"), h.lon, -180, 180) };
  }
  return {
    pattern: oneOf(r.at("pattern"), o.pattern, FLIGHT_PATTERNS, base.pattern),
    home,
    radiusM: num(r.at("radiusM"), o.radiusM, 5, 20_000, base.radiusM),
    speedMs: num(r.at("speedMs"), o.speedMs, 0.5, 60, base.speedMs),
    altitudeM: num(r.at("altitudeM"), o.altitudeM, 3, 3000, base.altitudeM),
    gps: oneOf(r.at("gps"), o.gps, GPS_MODES, base.gps),
    lidar: bool(r.at("lidar"), o.lidar, base.lidar),
  };
}

function parseBattery(r: Reader, v: Json, base: BatteryConfig): BatteryConfig {
  if (v === undefined) return base;
  const o = r.object(v, ["pack", "cells", "startPercent", "drainPctPerMin"]);
  return {
    pack: bool(r.at("pack"), o.pack, base.pack),
    cells: int(r.at("cells"), o.cells, 1, 14, base.cells),
    startPercent: num(r.at("startPercent"), o.startPercent, 11, 100, base.startPercent),
    drainPctPerMin: num(r.at("drainPctPerMin"), o.drainPctPerMin, 0, 100, base.drainPctPerMin),
  };
}

function parseCamera(r: Reader, v: Json, base: CameraConfig): CameraConfig {
  if (v === undefined) return base;
  const o = r.object(v, ["valid", "width", "height"]);
  return {
    valid: bool(r.at("valid"), o.valid, base.valid),
    width: int(r.at("width"), o.width, 0, 8192, base.width),
    height: int(r.at("height"), o.height, 0, 8192, base.height),
  };
}

function parseMessages(r: Reader, v: Json, base: MessagesConfig): MessagesConfig {
  if (v === undefined) return base;
  const o = r.object(v, ["errors", "warnings", "notes"]);
  return {
    errors: strings(r.at("errors"), o.errors, base.errors),
    warnings: strings(r.at("warnings"), o.warnings, base.warnings),
    notes: strings(r.at("notes"), o.notes, base.notes),
  };
}

function parsePub(r: Reader, v: Json, base: PubConfig): PubConfig {
  if (v === undefined) return base;
  const o = r.object(v, ["host", "sshPort", "startMs", "activeTtlMin"]);
  const host = text(r.at("host"), o.host, base.host, 253);
  if (!HOST_PATTERN.test(host)) r.at("host").fail(`"${host}" is not a host name or address`);
  return {
    host,
    sshPort: int(r.at("sshPort"), o.sshPort, 1, 65535, base.sshPort),
    startMs: int(r.at("startMs"), o.startMs, 0, 600_000, base.startMs),
    activeTtlMin: o.activeTtlMin === undefined ? base.activeTtlMin : o.activeTtlMin === null ? null : int(r.at("activeTtlMin"), o.activeTtlMin, 0, 100_000),
  };
}

function parseInstall(r: Reader, v: Json, base: InstallConfig): InstallConfig {
  if (v === undefined) return base;
  const o = r.object(v, ["devices", "queueMs", "downloadMs", "installMs", "restartMs", "fail", "build"]);
  let fail = base.fail;
  if (o.fail === null) fail = null;
  else if (o.fail !== undefined) {
    const fr = r.at("fail");
    const f = fr.object(o.fail, ["stage", "atPct", "text"]);
    const stage = oneOf(fr.at("stage"), f.stage, INSTALL_FAIL_STAGES, "download");
    fail = {
      stage,
      atPct: int(fr.at("atPct"), f.atPct, 0, 99, 40),
      text: text(fr.at("text"), f.text, stage === "download" ? "Download failed: checksum mismatch" : "Install ERROR: disk full"),
    };
    if (f.atPct !== undefined && stage !== "download") fr.at("atPct").fail('applies to the "download" stage only');
  }
  const devices = strings(r.at("devices"), o.devices, base.devices);
  devices.forEach((d, i) => {
    if (d.length > 64 || /[\s"]/.test(d)) r.at("devices").at(i).fail("must be up to 64 characters without white space or quotes");
  });
  return {
    devices,
    queueMs: int(r.at("queueMs"), o.queueMs, 0, 600_000, base.queueMs),
    downloadMs: int(r.at("downloadMs"), o.downloadMs, 1, 600_000, base.downloadMs),
    installMs: int(r.at("installMs"), o.installMs, 1, 600_000, base.installMs),
    restartMs: int(r.at("restartMs"), o.restartMs, 0, 600_000, base.restartMs),
    fail,
    build: o.build === undefined ? base.build : o.build === null ? null : text(r.at("build"), o.build, ""),
  };
}

function parseSettings(r: Reader, v: Json, base: Record<string, string>, allowNull: boolean): Record<string, string> {
  if (v === undefined) return base;
  if (typeof v !== "object" || v === null || Array.isArray(v)) r.fail("must be an object of setting key to text");
  const out = { ...base };
  for (const [key, value] of Object.entries(v as Record<string, Json>)) {
    if (!isSettingKey(key)) r.fail(`"${key}" is not a setting key (section.name, of letters, digits, "_" and "-")`);
    if (key === "manage.hash") r.at(key).fail('is the password digest: use "password" or "passwordHash"');
    if (value === null && allowNull) delete out[key];
    else {
      const s = str(r.at(key), value);
      if (/[\r\n]/.test(s)) r.at(key).fail("must be one line");
      out[key] = s;
    }
  }
  return out;
}

/**
 * Reads the profile members of `o` over `base`. `patch` marks a change at run
 * time, where a setting may be removed with null.
 */
export function parseProfile(r: Reader, o: Record<string, Json>, base: DroneProfile, patch = false): DroneProfile {
  if (o.password !== undefined && o.passwordHash !== undefined) r.fail('give "password" or "passwordHash", not both');
  let passwordHash = base.passwordHash;
  if (o.password === null) passwordHash = "";
  else if (o.password !== undefined) {
    const p = str(r.at("password"), o.password);
    if (p === "") r.at("password").fail("must not be empty (null for none)");
    passwordHash = md5Hex(p);
  }
  if (o.passwordHash !== undefined) {
    passwordHash = str(r.at("passwordHash"), o.passwordHash);
    if (passwordHash !== "" && !MD5_PATTERN.test(passwordHash)) r.at("passwordHash").fail('must be 32 lower-case hexadecimal characters, or "" for none');
  }
  const cameras = strings(r.at("cameras"), o.cameras, base.cameras);
  cameras.forEach((c, i) => {
    if (c.trim() === "" || c.length > 64 || /[\r\n]/.test(c)) r.at("cameras").at(i).fail("must be a camera name of 1 to 64 characters on one line");
  });
  const settings = parseSettings(r.at("settings"), o.settings, base.settings, patch);
  const profile = settings["camera.profile"];
  if (profile !== undefined && !cameras.includes(profile)) {
    r.at("settings").at("camera.profile").fail(`"${profile}" is not one of the drone's cameras (${cameras.join(", ")})`);
  }
  const m = o.module === undefined ? undefined : r.at("module").object(o.module, ["status", "version"]);
  const p = o.power === undefined ? undefined : r.at("power").object(o.power, ["rebootMs"]);
  return {
    build: text(r.at("build"), o.build, base.build),
    serial: text(r.at("serial"), o.serial, base.serial, 64),
    passwordHash,
    sdLocked: bool(r.at("sdLocked"), o.sdLocked, base.sdLocked),
    settings,
    settingsText: oneOf(r.at("settingsText"), o.settingsText, SETTINGS_TEXT_STYLES, base.settingsText),
    cameras,
    camera: parseCamera(r.at("camera"), o.camera, base.camera),
    flight: parseFlight(r.at("flight"), o.flight, base.flight),
    battery: parseBattery(r.at("battery"), o.battery, base.battery),
    messages: parseMessages(r.at("messages"), o.messages, base.messages),
    mavlink: bool(r.at("mavlink"), o.mavlink, base.mavlink),
    pubaddr: parsePub(r.at("pubaddr"), o.pubaddr, base.pubaddr),
    install: parseInstall(r.at("install"), o.install, base.install),
    power: p ? { rebootMs: int(r.at("power").at("rebootMs"), p.rebootMs, 0, 600_000, base.power.rebootMs) } : base.power,
    module: m
      ? { status: text(r.at("module").at("status"), m.status, base.module.status, 64), version: text(r.at("module").at("version"), m.version, base.module.version, 64) }
      : base.module,
  };
}
