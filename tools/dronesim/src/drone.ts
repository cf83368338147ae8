// One simulated drone: its identity, its addresses and their state, its fault
// switches and what it has been asked. Stateful drone features (password, SD
// lock, installs, settings, telemetry) live here as further members, each
// owned by the service file that serves it.
import { familyOf } from "./address.js";
import type { Fault } from "./faults.js";
import { hkeyBody, isValidKeyBody, type KeyForm } from "./identity.js";
import type { InterfaceView } from "./ifconfig.js";
import type { DroneConfig } from "./scenario.js";

/**
 * up: the address exists and the drone's services listen on it;
 * refusing: the address exists but nothing listens (connections are refused);
 * gone: the address does not exist (nothing answers at all).
 */
export type AddressState = "up" | "refusing" | "gone";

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

  constructor(readonly config: DroneConfig, private readonly clock: () => number = () => performance.now()) {
    this.id = config.id;
    this.hkey = config.hkey;
    this.keyForm = config.keyForm;
    this.faults = {};
    this.setFaults(config.faults);
    for (const a of config.addresses) this.addressState.set(a.ip, "gone");
    this.bornAt = clock();
  }

  uptimeS(): number {
    return (this.clock() - this.bornAt) / 1000;
  }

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

  /** The fault that applies to this request, if any; counted faults are used up. */
  takeFault(path: string, address: string): Fault | null {
    for (const key of [path, "*"]) {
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
}
