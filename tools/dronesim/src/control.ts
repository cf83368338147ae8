// The control interface: tests and people look at the fleet and steer it
// here. It listens on a Unix socket or on loopback only, never on a drone
// network, so nothing the core scans can stumble on it.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { existsSync, unlinkSync } from "node:fs";
import type { Drone, AddressState } from "./drone.js";
import { isFaultKey, type Fault } from "./faults.js";
import { FleetError, type Fleet } from "./fleet.js";
import { KEY_FORMS, type KeyForm } from "./identity.js";
import type { RequestLog } from "./request_log.js";
import { parseProfile, PROFILE_MEMBERS, type DroneProfile } from "./profile.js";
import { parseFault, ScenarioError, ScenarioReader, VANISH_MODES } from "./scenario.js";

export type ControlAddress = { kind: "unix"; path: string } | { kind: "tcp"; host: string; port: number };

export function parseControlAddress(text: string): ControlAddress {
  if (text.startsWith("unix:")) {
    const path = text.slice(5);
    if (path === "") throw new Error("--control unix: needs a socket path");
    return { kind: "unix", path };
  }
  const m = text.match(/^(127\.\d{1,3}\.\d{1,3}\.\d{1,3}|localhost|\[::1\]):(\d{1,5})$/);
  if (!m || Number(m[2]) > 65535) {
    throw new Error(`--control ${text}: give unix:PATH or a loopback HOST:PORT such as 127.0.0.1:7070`);
  }
  return { kind: "tcp", host: m[1] === "[::1]" ? "::1" : m[1]!, port: Number(m[2]) };
}

class HttpError extends Error {
  constructor(readonly status: number, message: string) {
    super(message);
  }
}

function faultView(f: Fault & { usesLeft?: number }): Record<string, unknown> {
  const { body, ...rest } = f;
  return body === undefined ? rest : { ...rest, bodyBase64: body.toString("base64") };
}

export function droneView(d: Drone): Record<string, unknown> {
  return {
    id: d.id,
    hkey: d.hkey,
    keyForm: d.keyForm,
    served: d.hkeyBody(),
    keyValid: d.keyValid(),
    present: d.present(),
    services: d.config.services,
    addresses: d.config.addresses.map((a) => ({ ip: a.ip, iface: a.iface, prefix: a.prefix, state: d.addressState.get(a.ip) })),
    faults: Object.fromEntries(Object.entries(d.currentFaults()).map(([p, f]) => [p, faultView(f)])),
    requests: Object.fromEntries(d.requestCounts),
    connections: Object.fromEntries(d.connectionCounts),
    state: d.summary(),
  };
}

/** Applies a checked change (`next`, read from `o`) of a drone's on-board state and profile. */
function applyProfileChange(d: Drone, o: Record<string, unknown>, next: DroneProfile): void {
  d.profile = next;
  if (o.password !== undefined || o.passwordHash !== undefined) d.setPassword(next.passwordHash, null, "control");
  if (o.sdLocked !== undefined) {
    d.sdLocked = next.sdLocked;
    d.sdPending = null;
  }
  if (o.build !== undefined) d.build = next.build;
  if (o.serial !== undefined) d.settings.set("manage.serial", next.serial);
  if (o.settings !== undefined) {
    for (const [k, v] of Object.entries(o.settings as Record<string, unknown>)) {
      if (v === null) d.settings.delete(k);
      else d.settings.set(k, v as string);
    }
    d.settingsRev++;
  }
  const pub = (o.pubaddr ?? {}) as Record<string, unknown>;
  if (pub.activeTtlMin === null) d.pub.stop();
  else if (pub.activeTtlMin !== undefined) d.pub.start(next.pubaddr.activeTtlMin!, next.pubaddr, true);
}

function droneTsv(d: Drone): string {
  const addrs = d.config.addresses.map((a) => `${a.ip}@${a.iface}:${d.addressState.get(a.ip)}`).join(",");
  return [d.id, d.present() ? "present" : "absent", d.hkey, d.keyValid() ? "valid" : "invalid", d.keyForm, addrs].join("\t");
}

function readJson(req: IncomingMessage): Promise<unknown> {
  return new Promise((resolve, reject) => {
    let text = "";
    req.setEncoding("utf8");
    req.on("data", (c: string) => {
      text += c;
      if (text.length > 1024 * 1024) reject(new HttpError(413, "body too large"));
    });
    req.on("end", () => {
      if (text.trim() === "") return resolve({});
      try {
        resolve(JSON.parse(text));
      } catch {
        reject(new HttpError(400, "body is not JSON"));
      }
    });
    req.on("error", reject);
  });
}

function send(res: ServerResponse, status: number, value: unknown): void {
  const body = typeof value === "string" ? value : JSON.stringify(value, null, 1) + "\n";
  res.writeHead(status, { "content-type": typeof value === "string" ? "text/plain; charset=utf-8" : "application/json" });
  res.end(body);
}

export class Control {
  private server: Server | null = null;

  constructor(private readonly fleet: Fleet, private readonly log: RequestLog, private readonly started = performance.now()) {}

  async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? "/", "http://control");
    const method = req.method ?? "GET";
    const parts = url.pathname.split("/").filter(Boolean).map(decodeURIComponent);
    const route = `${method} /${parts.map((p, i) => (parts[0] === "drones" && i === 1 ? ":id" : p)).join("/")}`;
    const q = url.searchParams;

    switch (route) {
      case "GET /status":
        return send(res, 200, {
          ready: this.fleet.ready,
          scenario: this.fleet.scenario.name,
          topology: this.fleet.scenario.topology,
          uptime_ms: Math.round(performance.now() - this.started),
          drones: this.fleet.drones.size,
          present: [...this.fleet.drones.values()].filter((d) => d.present()).length,
          listening: this.fleet.listeningCount(),
          last_seq: this.log.lastSeq(),
        });
      case "GET /drones":
        return send(res, 200, [...this.fleet.drones.values()].map(droneView));
      case "GET /drones.tsv":
        return send(res, 200, [...this.fleet.drones.values()].map(droneTsv).join("\n") + "\n");
      case "GET /drones/:id":
        return send(res, 200, droneView(this.fleet.get(parts[1]!)));
      case "GET /drones/:id/state":
        return send(res, 200, this.fleet.get(parts[1]!).stateView());
      case "POST /drones/:id/reboot":
      case "POST /drones/:id/shutdown": {
        const drone = this.fleet.get(parts[1]!);
        if (drone.power !== "on") throw new HttpError(409, `drone "${drone.id}" is ${drone.power === "off" ? "switched off" : "rebooting"}`);
        if (parts[2] === "reboot") drone.reboot("control");
        else drone.shutdown("control");
        return send(res, 200, { power: drone.power });
      }
      case "DELETE /drones/:id/unlocked": {
        const drone = this.fleet.get(parts[1]!);
        drone.unlocked.clear();
        return send(res, 200, { unlocked: [] });
      }
      case "POST /drones/:id/vanish":
      case "POST /drones/:id/appear":
      case "POST /drones/:id/refuse": {
        const verb = parts[2] as "vanish" | "appear" | "refuse";
        let state: AddressState = verb === "appear" ? "up" : verb === "refuse" ? "refusing" : "gone";
        const mode = q.get("mode");
        if (verb === "vanish" && mode !== null) {
          if (!(VANISH_MODES as readonly string[]).includes(mode)) throw new HttpError(400, `mode must be one of ${VANISH_MODES.join(", ")}`);
          state = mode === "refuse" ? "refusing" : "gone";
        }
        const address = q.get("address");
        await this.fleet.setState(parts[1]!, address === null ? null : [address], state);
        return send(res, 200, droneView(this.fleet.get(parts[1]!)));
      }
      case "PATCH /drones/:id": {
        const drone = this.fleet.get(parts[1]!);
        const body = await readJson(req);
        const r = new ScenarioReader(`PATCH ${parts[1]}`);
        const o = r.object(body, ["keyForm", "faults", ...PROFILE_MEMBERS]);
        let keyForm: KeyForm | undefined;
        if (o.keyForm !== undefined) {
          if (!(KEY_FORMS as readonly unknown[]).includes(o.keyForm)) r.at("keyForm").fail(`must be one of ${KEY_FORMS.join(", ")}`);
          keyForm = o.keyForm as KeyForm;
        }
        const faults: Record<string, Fault | null> = {};
        if (o.faults !== undefined) {
          const fr = r.at("faults");
          if (typeof o.faults !== "object" || o.faults === null || Array.isArray(o.faults)) fr.fail("must be an object of path to fault or null");
          for (const [path, f] of Object.entries(o.faults as Record<string, unknown>)) {
            if (!isFaultKey(path)) fr.fail(`fault key "${path}" must be a path starting with "/", a path ending in "/*", or "*"`);
            faults[path] = f === null ? null : parseFault(fr.at(path), f);
          }
        }
        // Everything is checked before anything changes.
        const profileMembers = Object.fromEntries(Object.entries(o).filter(([k]) => k !== "keyForm" && k !== "faults"));
        const next = parseProfile(r, profileMembers, drone.profile, true);
        if (keyForm !== undefined) drone.keyForm = keyForm;
        drone.setFaults(faults);
        applyProfileChange(drone, profileMembers, next);
        return send(res, 200, droneView(drone));
      }
      case "GET /requests": {
        const since = q.get("since");
        if (since !== null && !/^\d+$/.test(since)) throw new HttpError(400, "since must be a whole number");
        const entries = this.log.entries({
          since: since === null ? undefined : Number(since),
          drone: q.get("drone") ?? undefined,
          event: q.get("event") ?? undefined,
          path: q.get("path") ?? undefined,
        });
        return send(res, 200, { last_seq: this.log.lastSeq(), entries });
      }
      case "DELETE /requests":
        this.log.clear();
        return send(res, 200, { last_seq: this.log.lastSeq() });
      default:
        throw new HttpError(404, `no control endpoint ${method} ${url.pathname}`);
    }
  }

  async listen(address: ControlAddress): Promise<void> {
    const server = createServer((req, res) => {
      this.handle(req, res).catch((e: Error) => {
        const status = e instanceof HttpError ? e.status : e instanceof ScenarioError ? 400 : e instanceof FleetError ? 404 : 500;
        send(res, status, { error: e.message });
      });
    });
    this.server = server;
    if (address.kind === "unix" && existsSync(address.path)) unlinkSync(address.path);
    await new Promise<void>((resolve, reject) => {
      server.once("error", reject);
      if (address.kind === "unix") server.listen(address.path, resolve);
      else server.listen({ host: address.host, port: address.port }, resolve);
    });
  }

  port(): number | null {
    const a = this.server?.address();
    return a && typeof a === "object" ? a.port : null;
  }

  async close(): Promise<void> {
    const server = this.server;
    if (!server) return;
    await new Promise<void>((resolve) => {
      server.close(() => resolve());
      server.closeAllConnections();
    });
  }
}
