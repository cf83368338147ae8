// Making drone addresses exist. In the lab the simulator runs as root inside
// its own namespace and adds or removes each address on the link of its
// network, so a drone that vanishes stops answering entirely. Outside the lab
// (tests on loopback) addresses already exist and nothing is changed.
import { spawn } from "node:child_process";
import { contains, familyOf, parseNetwork, type Network } from "./address.js";

export interface Link {
  dev: string;
  networks: Network[];
}

export interface Provisioner {
  /** Addresses this provisioner cannot place, with the reason, for a clear start-up error. */
  problems(ips: string[]): string[];
  add(ips: string[]): Promise<void>;
  remove(ips: string[]): Promise<void>;
}

export class NoProvisioner implements Provisioner {
  problems(): string[] {
    return [];
  }
  async add(): Promise<void> {}
  async remove(): Promise<void> {}
}

/** Parses "DEV=CIDR[,CIDR...]" as given to --link. */
export function parseLink(text: string): Link {
  const eq = text.indexOf("=");
  const dev = eq > 0 ? text.slice(0, eq) : "";
  if (!/^[A-Za-z0-9_.-]{1,15}$/.test(dev)) throw new Error(`--link ${text}: expected DEV=CIDR[,CIDR...] with a device name of up to 15 characters`);
  const networks = text
    .slice(eq + 1)
    .split(",")
    .map((part) => {
      const n = parseNetwork(part.trim());
      if (!n) throw new Error(`--link ${text}: "${part}" is not a network such as 10.0.5.0/24`);
      return n;
    });
  return { dev, networks };
}

function runIpBatch(lines: string[], force: boolean): Promise<{ code: number; stderr: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn("ip", [...(force ? ["-force"] : []), "-batch", "-"], { stdio: ["pipe", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d: Buffer) => (stderr += d.toString()));
    child.on("error", reject);
    child.on("close", (code) => resolve({ code: code ?? 1, stderr }));
    child.stdin.end(lines.join("\n") + "\n");
  });
}

export class IpProvisioner implements Provisioner {
  constructor(private readonly links: Link[]) {}

  private place(ip: string): { dev: string; prefix: number } | null {
    for (const link of this.links) {
      for (const n of link.networks) if (contains(n, ip)) return { dev: link.dev, prefix: n.prefix };
    }
    return null;
  }

  problems(ips: string[]): string[] {
    return ips.filter((ip) => this.place(ip) === null).map((ip) => `${ip} is on none of the lab's networks (--link)`);
  }

  private line(verb: "replace" | "del", ip: string): string {
    const at = this.place(ip);
    if (!at) throw new Error(`${ip} is on none of the lab's networks`);
    // IPv6 addresses skip duplicate detection so they can be bound at once.
    const extra = verb === "replace" && familyOf(ip) === 6 ? " nodad" : "";
    return `address ${verb} ${ip}/${at.prefix} dev ${at.dev}${extra}`;
  }

  async add(ips: string[]): Promise<void> {
    if (ips.length === 0) return;
    const { code, stderr } = await runIpBatch(ips.map((ip) => this.line("replace", ip)), false);
    if (code !== 0) throw new Error(`adding addresses failed: ${stderr.trim()}`);
  }

  async remove(ips: string[]): Promise<void> {
    if (ips.length === 0) return;
    // An address already gone is fine; -force goes on past it.
    await runIpBatch(ips.map((ip) => this.line("del", ip)), true);
  }
}
