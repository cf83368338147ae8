// A drone's public address as a workspace registers it: every member's
// program polls it, so it must name a drone reachable from anywhere, and mean
// the address it shows. Host names are taken as they are (no lookups here).
import { isIPv6 } from "node:net";

export const ADDRESS_FORMAT = "address must be a host name or an IP address, optionally with :port";

/** Why an address is no public drone's; "private" ranges are reachable inside one site only. */
export type Refusal = "thisMachine" | "shorthand" | "unspecified" | "linkLocal" | "private" | "special";

export interface DroneAddress {
  /** As stored: lower case, an IPv6 address in its shortest form (in brackets when a port follows). */
  address: string;
  /** Null when a drone may be registered under it. */
  refusal: Refusal | null;
}

const HOST = /^[a-z0-9.-]{1,253}$/;
const PORT = /^\d{1,5}$/;
// The URL parser reads a host whose last label is a number as an IPv4 address.
const NUMERIC_LABEL = /^(\d+|0x[0-9a-f]*)$/;

/** The address typed, split and checked; null when it is not a host with an optional port. */
export function parseDroneAddress(text: string): DroneAddress | null {
  const typed = text.trim().toLowerCase();
  const bracketed = /^\[([^\]]+)\](?::(\d+))?$/.exec(typed);
  if (bracketed) return ipv6(bracketed[1]!, bracketed[2]);
  if (typed.split(":").length > 2) return ipv6(typed, undefined);
  const [host, port, ...rest] = typed.split(":");
  if (rest.length || !HOST.test(host!) || (port !== undefined && !PORT.test(port))) return null;
  const labels = host!.replace(/\.$/, "").split(".");
  if (labels.includes("")) return null;
  if (NUMERIC_LABEL.test(labels[labels.length - 1]!)) {
    const canonical = urlHost(host!);
    if (canonical === null) return null;
    // 2130706433, 0x7f.1, 127.1 or 10.0.0.010 would be contacted as another address than the one shown.
    return { address: typed, refusal: canonical === host ? ipv4Refusal(canonical) : "shorthand" };
  }
  const name = host!.replace(/\.$/, "");
  return { address: typed, refusal: name === "localhost" || name.endsWith(".localhost") ? "thisMachine" : null };
}

/** Whether a drone may be registered under the address; private ranges only where the service allows them. */
export function isPublicDrone(a: DroneAddress, allowPrivate: boolean): boolean {
  return a.refusal === null || (allowPrivate && a.refusal === "private");
}

function urlHost(host: string): string | null {
  try {
    return new URL(`http://${host}/`).hostname;
  } catch {
    return null;
  }
}

function ipv6(host: string, port: string | undefined): DroneAddress | null {
  if (!isIPv6(host) || (port !== undefined && !PORT.test(port))) return null;
  const canonical = urlHost(`[${host}]`)?.slice(1, -1);
  if (canonical === undefined) return null;
  return { address: port === undefined ? canonical : `[${canonical}]:${port}`, refusal: ipv6Refusal(groups(canonical)) };
}

function ipv4Refusal(dotted: string): Refusal | null {
  const [a, b] = dotted.split(".").map(Number) as [number, number];
  if (a === 127) return "thisMachine";
  if (a === 0) return "unspecified";
  if (a === 169 && b === 254) return "linkLocal";
  if (a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168) || (a === 100 && b >= 64 && b <= 127)) return "private";
  // Multicast, reserved and the broadcast address.
  if (a >= 224) return "special";
  return null;
}

/** The eight 16-bit groups of an IPv6 address in the URL parser's form (hex groups, at most one "::"). */
function groups(canonical: string): number[] {
  const [head, tail] = canonical.split("::") as [string, string | undefined];
  const part = (s: string | undefined) => (s ? s.split(":").map((g) => parseInt(g, 16)) : []);
  const left = part(head);
  const right = part(tail);
  return [...left, ...Array<number>(8 - left.length - right.length).fill(0), ...right];
}

function ipv6Refusal(g: number[]): Refusal | null {
  const first = g[0]!;
  if (g.slice(0, 5).every((x) => x === 0)) {
    // ::, ::1, and IPv4 addresses written as IPv6 (::ffff:a.b.c.d, ::a.b.c.d): given as IPv4 or not at all.
    if (g[5] === 0 && g[6] === 0 && g[7] === 0) return "unspecified";
    if (g[5] === 0 && g[6] === 0 && g[7] === 1) return "thisMachine";
    if (g[5] === 0 || g[5] === 0xffff) return "shorthand";
  }
  if ((first & 0xffc0) === 0xfe80) return "linkLocal";
  if ((first & 0xfe00) === 0xfc00) return "private";
  // Multicast and the retired site-local range.
  if ((first & 0xff00) === 0xff00 || (first & 0xffc0) === 0xfec0) return "special";
  return null;
}
