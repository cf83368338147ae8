// One simulated drone: its identity, its addresses and their state, its fault
// switches and what it has been asked; and its on-board state: web password
// and the computers it has let in, SD card lock, settings and camera choice,
// build, public address, installer and power. The services read and change
// this state; the control interface shows all of it.
import { createHash } from "node:crypto";
import { familyOf } from "./address.js";
import { faultKeysFor, type Fault } from "./faults.js";
import { hkeyBody, isValidKeyBody, type KeyForm } from "./identity.js";
import type { InterfaceView } from "./ifconfig.js";
import { Install, type InstallRequest, type StartResult } from "./install.js";
import type { DroneProfile } from "./profile.js";
import { PubAddress } from "./pubaddr.js";
import type { DroneConfig } from "./scenario.js";
import { initialValues, renderLocals, renderSchema } from "./settings.js";
import { flightState, telemetry, type FlightState } from "./telemetry.js";

/**
 * up: the address exists and the drone's services listen on it;
 * refusing: the address exists but nothing listens (connections are refused);
 * gone: the address does not exist (nothing answers at all).
 */
export type AddressState = "up" | "refusing" | "gone";

/** on; rebooting (answers nothing for a while, then comes back); off (until switched on from the control interface). */
export type PowerState = "on" | "rebooting" | "off";

/** What the fleet does when a drone goes down and comes back: its addresses vanish and return. */
export interface PowerHooks {
  down(drone: Drone): void;
  up(drone: Drone): void;
}

/** Time between a power request's answer and the drone going silent. */
export const DOWN_AFTER_MS = 100;
const HISTORY = 100;

function push<T>(list: T[], item: T): void {
  list.push(item);
  if (list.length > HISTORY) list.shift();
}

export class Drone {
  readonly id: string;
  readonly hkey: string;
  keyForm: KeyForm;
  private faults: Record<string, Fault>;
  /** Uses left of faults limited by `count`, by path. */
  private faultUsesLeft = new Map<string, number>();
  readonly addressState = new Map<string, AddressState>();
  readonly requestCounts = new Map<string, number>();
  readonly connectionCounts = new Map<string, number>();
  private readonly bornAt: number;
  /** Where in its flight the drone is at start-up, so a fleet does not fly in formation. */
  private readonly phaseS: number;

  profile: DroneProfile;
  build: string;
  passwordHash: string;
  /** Computers (by address) that gave the password. Kept across reboots. */
  readonly unlocked = new Set<string>();
  sdLocked: boolean;
  /** The SD state a /lock or /unlock asked for, taken on at the next reboot. */
  sdPending: boolean | null = null;
  readonly settings: Map<string, string>;
  settingsRev = 1;
  readonly install: Install;
  readonly pub: PubAddress;
  power: PowerState = "on";
  hooks: PowerHooks | null = null;

  readonly passwordEvents: Array<{ at_ms: number; event: string; remote: string; ok: boolean }> = [];
  readonly settingsWrites: Array<{ at_ms: number; remote: string; body: string; changed: string[] }> = [];
  readonly cameraSelections: Array<{ at_ms: number; remote: string; segment: string; profile: string | null; accepted: boolean }> = [];
  readonly powerEvents: Array<{ at_ms: number; event: string; cause: string }> = [];
  readonly sdRequests: Array<{ at_ms: number; locked: boolean; remote: string }> = [];

  private readonly timers = new Set<NodeJS.Timeout>();
  private installTimer: NodeJS.Timeout | null = null;

  constructor(readonly config: DroneConfig, private readonly clock: () => number = () => performance.now()) {
    this.id = config.id;
    this.hkey = config.hkey;
    this.keyForm = config.keyForm;
    this.faults = {};
    this.setFaults(config.faults);
    for (const a of config.addresses) this.addressState.set(a.ip, "gone");
    this.bornAt = clock();
    this.phaseS = createHash("sha256").update(`${config.hkey}/phase`).digest().readUInt16BE(0) % 600;
    this.profile = config.profile;
    this.build = config.profile.build;
    this.passwordHash = config.profile.passwordHash;
    this.sdLocked = config.profile.sdLocked;
    const home = config.profile.flight.home;
    this.settings = initialValues(config.profile.settings, {
      "manage.hash": this.passwordHash,
      "manage.serial": config.profile.serial,
      "manage.uuid": this.uuid(),
      "vision_gps.start_latitude": home.lat.toFixed(7),
      "vision_gps.start_longitude": home.lon.toFixed(7),
    });
    this.install = new Install(clock);
    this.pub = new PubAddress(clock);
    if (config.profile.pubaddr.activeTtlMin !== null) this.pub.start(config.profile.pubaddr.activeTtlMin, config.profile.pubaddr, true);
  }

  uptimeS(): number {
    return (this.clock() - this.bornAt) / 1000;
  }

  /** Milliseconds since the drone was made, for its records. */
  nowMs(): number {
    return Math.round(this.clock() - this.bornAt);
  }

  private uuid(): string {
    const k = this.hkey;
    return `${k.slice(0, 8)}-${k.slice(8, 12)}-${k.slice(12, 16)}-${k.slice(16, 20)}-${k.slice(20, 32)}`;
  }

  // --- faults -------------------------------------------------------------------

  /** Replaces faults by path; a null value removes that path's fault. */
  setFaults(changes: Record<string, Fault | null>): void {
    for (const [path, fault] of Object.entries(changes)) {
      if (fault === null) {
        delete this.faults[path];
        this.faultUsesLeft.delete(path);
      } else {
        this.faults[path] = fault;
        if (fault.count !== undefined) this.faultUsesLeft.set(path, fault.count);
        else this.faultUsesLeft.delete(path);
      }
    }
  }

  currentFaults(): Record<string, Fault & { usesLeft?: number }> {
    const out: Record<string, Fault & { usesLeft?: number }> = {};
    for (const [path, f] of Object.entries(this.faults)) {
      const left = this.faultUsesLeft.get(path);
      out[path] = left === undefined ? { ...f } : { ...f, usesLeft: left };
    }
    return out;
  }

  /** The fault that applies to this request, if any, the most specific key first; counted faults are used up. */
  takeFault(path: string, address: string): Fault | null {
    for (const key of faultKeysFor(path)) {
      const fault = this.faults[key];
      if (!fault) continue;
      if (fault.on && !fault.on.includes(address)) continue;
      const left = this.faultUsesLeft.get(key);
      if (left !== undefined) {
        if (left <= 0) continue;
        this.faultUsesLeft.set(key, left - 1);
      }
      return fault;
    }
    return null;
  }

  noteRequest(path: string): void {
    this.requestCounts.set(path, (this.requestCounts.get(path) ?? 0) + 1);
  }

  noteConnection(address: string): void {
    this.connectionCounts.set(address, (this.connectionCounts.get(address) ?? 0) + 1);
  }

  // --- identity and interfaces ------------------------------------------------

  hkeyBody(): string {
    return hkeyBody(this.hkey, this.keyForm);
  }

  keyValid(): boolean {
    return isValidKeyBody(this.hkeyBody());
  }

  /** Interfaces as the drone lists them: its addresses by interface, then the extra ones. */
  interfaces(): InterfaceView[] {
    const byName = new Map<string, InterfaceView>();
    for (const a of this.config.addresses) {
      let view = byName.get(a.iface);
      if (!view) {
        view = { name: a.iface, inet: [], inet6: [] };
        byName.set(a.iface, view);
      }
      (familyOf(a.ip) === 4 ? view.inet : view.inet6).push({ ip: a.ip, prefix: a.prefix });
    }
    for (const extra of this.config.extraInterfaces) {
      const view = byName.get(extra.name);
      if (view) {
        view.inet.push(...extra.inet);
        view.inet6.push(...extra.inet6);
      } else {
        byName.set(extra.name, { ...extra, inet: [...extra.inet], inet6: [...extra.inet6] });
      }
    }
    return [...byName.values()];
  }

  present(): boolean {
    return [...this.addressState.values()].some((s) => s === "up");
  }

  // --- password -----------------------------------------------------------------

  /** Whether this computer may use the protected pages. */
  allows(remote: string): boolean {
    return this.passwordHash === "" || this.unlocked.has(remote);
  }

  /** /pass/{digest}: lets the computer in when the digest is the password's. */
  unlock(remote: string, digest: string): boolean {
    const ok = this.passwordHash === "" || digest === this.passwordHash;
    if (ok && this.passwordHash !== "") this.unlocked.add(remote);
    push(this.passwordEvents, { at_ms: this.nowMs(), event: "pass", remote, ok });
    return ok;
  }

  /** A new password: every other computer has to give it again. */
  setPassword(digest: string, remote: string | null, event = "setpass"): void {
    this.passwordHash = digest;
    this.settings.set("manage.hash", digest);
    this.unlocked.clear();
    if (remote !== null && digest !== "") this.unlocked.add(remote);
    push(this.passwordEvents, { at_ms: this.nowMs(), event, remote: remote ?? "", ok: true });
  }

  // --- settings and camera ---------------------------------------------------------

  localsText(): string {
    return renderLocals(this.settings, this.settingsRev, this.profile.settingsText);
  }

  schemaText(): string {
    return renderSchema(this.settings, this.profile.cameras);
  }

  cameraProfile(): string {
    return this.settings.get("camera.profile") ?? "";
  }

  camState(): Record<string, unknown> {
    const camera = this.cameraProfile();
    return { camera: camera === "" ? null : camera, cameras: [...this.profile.cameras], locked: this.sdLocked, streaming: this.profile.camera.valid };
  }

  /** Applies a /setlocals write; a new manage.hash is a new password, as on the drone's own file. */
  writeSettings(entries: Array<[string, string]>, remote: string, body: string): string[] {
    const changed: string[] = [];
    for (const [k, v] of entries) {
      if (this.settings.get(k) === v) continue;
      changed.push(k);
      if (k === "manage.hash") this.setPassword(v, null, "setlocals");
      else this.settings.set(k, v);
    }
    if (changed.length > 0) this.settingsRev++;
    push(this.settingsWrites, { at_ms: this.nowMs(), remote, body: body.length > 16_384 ? body.slice(0, 16_384) + "…" : body, changed });
    return changed;
  }

  /** /setcamid/{segment}: only a camera the drone knows can be selected. */
  selectCamera(segment: string, remote: string): { status: number; body: string } {
    let name: string | null;
    try {
      name = decodeURIComponent(segment);
    } catch {
      name = null;
    }
    const accepted = name !== null && this.profile.cameras.includes(name);
    push(this.cameraSelections, { at_ms: this.nowMs(), remote, segment, profile: name, accepted });
    if (name === null) return { status: 400, body: "bad camera name\n" };
    if (!accepted) return { status: 404, body: `unknown camera profile ${name}\n` };
    if (this.settings.get("camera.profile") !== name) {
      this.settings.set("camera.profile", name);
      this.settingsRev++;
    }
    return { status: 200, body: "ok\n" };
  }

  // --- telemetry ------------------------------------------------------------------

  private telemetryTime(): number {
    return this.uptimeS() + this.phaseS;
  }

  flight(): FlightState {
    return flightState(this.profile.flight, this.telemetryTime());
  }

  cpuJson(): Record<string, unknown> {
    const numberOf = (key: string) => {
      const n = Number(this.settings.get(key));
      return this.settings.get(key)?.trim() && Number.isFinite(n) ? n : null;
    };
    return telemetry(
      {
        flight: this.profile.flight,
        battery: this.profile.battery,
        camera: this.profile.camera,
        messages: this.profile.messages,
        mavlink: this.profile.mavlink,
        build: this.build,
        sdLocked: this.sdLocked,
        cameraId: this.cameraProfile(),
        cameraFov: numberOf("camera.diagonal_fov"),
        cameraFps: numberOf("camera.framerate"),
        busy: this.install.running(),
      },
      this.telemetryTime(),
    );
  }

  // --- SD card, power, install ----------------------------------------------------

  /** /lock or /unlock: the card takes the new state when the drone reboots, which it does at once. */
  requestSdLock(locked: boolean, remote: string): void {
    this.sdPending = locked;
    push(this.sdRequests, { at_ms: this.nowMs(), locked, remote });
  }

  private later(fn: () => void, ms: number): NodeJS.Timeout {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      fn();
    }, ms);
    this.timers.add(timer);
    return timer;
  }

  /** Reboots: answers nothing for `power.rebootMs`, then comes back with the pending SD state. */
  reboot(cause: string): void {
    if (this.power !== "on") return;
    this.power = "rebooting";
    push(this.powerEvents, { at_ms: this.nowMs(), event: "reboot", cause });
    this.later(() => {
      this.goDown(cause);
      this.later(() => this.comeUp(), this.profile.power.rebootMs);
    }, DOWN_AFTER_MS);
  }

  shutdown(cause: string): void {
    if (this.power !== "on") return;
    this.power = "off";
    push(this.powerEvents, { at_ms: this.nowMs(), event: "shutdown", cause });
    this.later(() => this.goDown(cause), DOWN_AFTER_MS);
  }

  /** Switched on again after a shutdown (the control interface brought an address up). */
  powerOn(): void {
    if (this.power !== "off") return;
    this.power = "on";
    push(this.powerEvents, { at_ms: this.nowMs(), event: "power-on", cause: "control" });
    this.boot();
  }

  private goDown(cause: string): void {
    if (this.sdPending !== null) {
      this.sdLocked = this.sdPending;
      this.sdPending = null;
    }
    if (cause === "install") {
      // The new build is what comes back up; until then the installer says it is restarting.
      const build = this.install.finish();
      if (build !== null) this.build = build;
    } else {
      this.install.abort();
      this.clearInstallTimer();
    }
    this.pub.stop();
    this.hooks?.down(this);
  }

  private comeUp(): void {
    this.power = "on";
    push(this.powerEvents, { at_ms: this.nowMs(), event: "up", cause: "reboot" });
    this.boot();
    this.hooks?.up(this);
  }

  private boot(): void {
    const pub = this.profile.pubaddr;
    if (pub.activeTtlMin !== null) this.pub.start(pub.activeTtlMin, pub, true);
  }

  private clearInstallTimer(): void {
    if (this.installTimer) {
      clearTimeout(this.installTimer);
      this.timers.delete(this.installTimer);
      this.installTimer = null;
    }
  }

  /** /download/: starts an install; when it gets to its restart, the drone reboots into the new build. */
  startInstall(req: InstallRequest): StartResult {
    const result = this.install.start(req, this.profile.install, this.nowMs());
    if (result.restartInMs !== undefined) {
      this.clearInstallTimer();
      this.installTimer = this.later(() => {
        this.installTimer = null;
        if (this.install.running()) this.reboot("install");
      }, result.restartInMs);
    }
    return result;
  }

  /** Stops every timer (the fleet is stopping). */
  dispose(): void {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    this.installTimer = null;
  }

  /** Everything the drone holds now, for the control interface. */
  stateView(): Record<string, unknown> {
    const pubConfig = this.profile.pubaddr;
    return {
      power: this.power,
      build: this.build,
      password: { set: this.passwordHash !== "", hash: this.passwordHash, unlocked: [...this.unlocked], events: this.passwordEvents },
      sd: { locked: this.sdLocked, pending: this.sdPending, requests: this.sdRequests },
      camera: {
        profile: this.cameraProfile(),
        cameras: this.profile.cameras,
        valid: this.profile.camera.valid,
        selections: this.cameraSelections,
      },
      settings: { rev: this.settingsRev, values: Object.fromEntries(this.settings), writes: this.settingsWrites },
      pubaddr: { ...this.pub.status(pubConfig), history: this.pub.history },
      install: { ...this.install.view(), devices: this.profile.install.devices, history: this.install.history },
      powerEvents: this.powerEvents,
      module: this.config.services.includes("module") ? this.profile.module : null,
      telemetry: this.cpuJson(),
    };
  }

  /** A short summary for the fleet listing. */
  summary(): Record<string, unknown> {
    const install = this.install.view();
    return {
      power: this.power,
      build: this.build,
      passwordSet: this.passwordHash !== "",
      sdLocked: this.sdLocked,
      camera: this.cameraProfile(),
      pubaddr: this.pub.state(this.profile.pubaddr),
      install: install.stage,
    };
  }
}
