// The fleet: every drone of a scenario, the sockets each one listens on and the
// timeline of drones appearing and vanishing. State changes run one at a time
// so a timer and a control request never race over the same address.
import type { Server } from "node:http";
import { Drone, type AddressState } from "./drone.js";
import { createDroneServer } from "./http_server.js";
import type { Provisioner } from "./provision.js";
import type { RequestLog } from "./request_log.js";
import type { Scenario } from "./scenario.js";
import { SERVICES, type ServiceName } from "./services/index.js";

export interface FleetOptions {
  ports: Record<ServiceName, number>;
  provisioner: Provisioner;
  log: RequestLog;
}

export class FleetError extends Error {}

function listen(server: Server, host: string, port: number): Promise<void> {
  return new Promise((resolve, reject) => {
    const onError = (e: Error) => reject(e);
    server.once("error", onError);
    server.listen({ host, port, exclusive: true }, () => {
      server.off("error", onError);
      resolve();
    });
  });
}

function close(server: Server): Promise<void> {
  return new Promise((resolve) => {
    server.close(() => resolve());
    // Hanging and endless requests would keep the socket alive otherwise.
    server.closeAllConnections();
  });
}

export class Fleet {
  readonly drones = new Map<string, Drone>();
  private readonly servers = new Map<string, Server[]>();
  private readonly timers: NodeJS.Timeout[] = [];
  private queue: Promise<unknown> = Promise.resolve();
  private started = false;
  ready = false;

  /** Addresses a drone had up when it went down for a reboot or shutdown, to bring back. */
  private readonly downAddresses = new Map<string, string[]>();

  constructor(readonly scenario: Scenario, private readonly opts: FleetOptions) {
    for (const config of scenario.drones) {
      const drone = new Drone(config);
      drone.hooks = { down: (d) => this.powerDown(d), up: (d) => this.powerUp(d) };
      this.drones.set(config.id, drone);
    }
  }

  private powerDown(drone: Drone): void {
    const ips = [...drone.addressState].filter(([, s]) => s === "up").map(([ip]) => ip);
    this.downAddresses.set(drone.id, ips);
    this.setState(drone.id, ips, "gone").catch((e: Error) => this.opts.log.write("error", { drone: drone.id, message: e.message }));
  }

  private powerUp(drone: Drone): void {
    const ips = this.downAddresses.get(drone.id) ?? [];
    this.downAddresses.delete(drone.id);
    this.setState(drone.id, ips, "up").catch((e: Error) => this.opts.log.write("error", { drone: drone.id, message: e.message }));
  }

  get(id: string): Drone {
    const d = this.drones.get(id);
    if (!d) throw new FleetError(`no drone "${id}"`);
    return d;
  }

  /** Brings up the drones present from the start, then runs the timeline. */
  async start(): Promise<void> {
    if (this.started) throw new FleetError("fleet already started");
    this.started = true;
    const everyIp = this.scenario.drones.flatMap((d) => d.addresses.map((a) => a.ip));
    const problems = this.opts.provisioner.problems(everyIp);
    if (problems.length > 0) throw new FleetError(problems.join("; "));

    const initial = new Map<Drone, string[]>();
    const timeline: Array<[number, Drone, string, AddressState]> = [];
    for (const drone of this.drones.values()) {
      for (const a of drone.config.addresses) {
        const appear = Math.max(drone.config.appearAtMs, a.appearAtMs);
        const vanishes = [drone.config.vanishAtMs, a.vanishAtMs].filter((v): v is number => v !== null);
        const vanish = vanishes.length ? Math.min(...vanishes) : null;
        if (appear === 0 && (vanish === null || vanish > 0)) initial.set(drone, [...(initial.get(drone) ?? []), a.ip]);
        else if (vanish === null || vanish > appear) timeline.push([appear, drone, a.ip, "up"]);
        if (vanish !== null && vanish > appear) {
          timeline.push([vanish, drone, a.ip, drone.config.vanishMode === "refuse" ? "refusing" : "gone"]);
        }
      }
    }
    await this.opts.provisioner.add([...initial.values()].flat());
    await Promise.all([...initial].map(([drone, ips]) => this.transition(drone, ips, "up", true)));
    this.ready = true;
    this.opts.log.write("ready", { drones: this.drones.size, addresses: this.servers.size });
    // The timeline counts from the moment the fleet is ready.
    for (const [at, drone, ip, state] of timeline) this.schedule(at, drone, ip, state);
  }

  private schedule(atMs: number, drone: Drone, ip: string, state: AddressState): void {
    const timer = setTimeout(() => {
      this.setState(drone.id, [ip], state).catch((e: Error) =>
        this.opts.log.write("error", { drone: drone.id, address: ip, message: e.message }),
      );
    }, atMs);
    this.timers.push(timer);
  }

  /** Changes the state of some (or, with null, all) of a drone's addresses. */
  setState(id: string, ips: string[] | null, state: AddressState): Promise<void> {
    const drone = this.get(id);
    const targets = ips ?? drone.config.addresses.map((a) => a.ip);
    for (const ip of targets) {
      if (!drone.addressState.has(ip)) throw new FleetError(`drone "${id}" has no address ${ip}`);
    }
    // Bringing a switched-off drone's address up switches it on.
    if (state === "up") drone.powerOn();
    const run = this.queue.then(() => this.transition(drone, targets, state, false));
    this.queue = run.catch(() => undefined);
    return run;
  }

  private async transition(drone: Drone, ips: string[], state: AddressState, initial: boolean): Promise<void> {
    const toAdd: string[] = [];
    const toRemove: string[] = [];
    const toListen: string[] = [];
    const toClose: string[] = [];
    for (const ip of ips) {
      const from = initial ? "gone" : drone.addressState.get(ip)!;
      if (from === state) continue;
      if (from === "gone" && !initial) toAdd.push(ip);
      if (state === "gone") toRemove.push(ip);
      if (state === "up") toListen.push(ip);
      if (from === "up") toClose.push(ip);
    }
    await Promise.all(toClose.map((ip) => this.unbind(ip)));
    await this.opts.provisioner.remove(toRemove);
    await this.opts.provisioner.add(toAdd);
    for (const ip of ips) drone.addressState.set(ip, state === "up" && toListen.includes(ip) ? "refusing" : state);
    const bound = await Promise.allSettled(toListen.map((ip) => this.bind(drone, ip)));
    toListen.forEach((ip, i) => {
      if (bound[i]!.status === "fulfilled") drone.addressState.set(ip, "up");
    });
    for (const ip of ips) this.opts.log.write("state", { drone: drone.id, address: ip, state: drone.addressState.get(ip) });
    const failure = bound.find((b): b is PromiseRejectedResult => b.status === "rejected");
    if (failure) throw failure.reason;
  }

  private async bind(drone: Drone, ip: string): Promise<void> {
    const servers: Server[] = [];
    try {
      for (const name of drone.config.services) {
        const server = createDroneServer(drone, ip, SERVICES[name], this.opts.log);
        await listen(server, ip, this.opts.ports[name]);
        servers.push(server);
      }
    } catch (e) {
      await Promise.all(servers.map(close));
      const err = e as NodeJS.ErrnoException;
      const hint = err.code === "EADDRNOTAVAIL" ? " (the address does not exist here: run inside the lab, or use --provision ip)" : "";
      throw new FleetError(`drone "${drone.id}" cannot listen on ${ip}: ${err.code ?? err.message}${hint}`);
    }
    this.servers.set(ip, servers);
  }

  private async unbind(ip: string): Promise<void> {
    const servers = this.servers.get(ip) ?? [];
    this.servers.delete(ip);
    await Promise.all(servers.map(close));
  }

  listeningCount(): number {
    return [...this.servers.values()].reduce((n, s) => n + s.length, 0);
  }

  async stop(): Promise<void> {
    for (const t of this.timers) clearTimeout(t);
    for (const d of this.drones.values()) d.dispose();
    await this.queue;
    await Promise.all([...this.servers.keys()].map((ip) => this.unbind(ip)));
  }
}
