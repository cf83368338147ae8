// IP address helpers: canonical text, network membership and mask forms.
import { isIP } from "node:net";

export type Family = 4 | 6;

export interface Network {
  family: Family;
  /** Network address, host bits cleared, canonical text. */
  base: string;
  prefix: number;
}

/** Canonical text of an address (IPv6 compressed, lower case), or null when it is none. */
export function canonicalIp(text: string): string | null {
  const family = isIP(text);
  if (family === 4) return text.split(".").map((o) => String(Number(o))).join(".");
  if (family === 6) {
    if (text.includes("%")) return null; // zones mean nothing to a drone's own address
    return new URL(`http://[${text}]/`).hostname.slice(1, -1);
  }
  return null;
}

export function familyOf(ip: string): Family {
  return isIP(ip) === 6 ? 6 : 4;
}

function v4ToBig(ip: string): bigint {
  return ip.split(".").reduce((acc, o) => (acc << 8n) | BigInt(Number(o)), 0n);
}

function v6ToBig(ip: string): bigint {
  const [head, tail] = ip.includes("::") ? ip.split("::") : [ip, null];
  const parse = (s: string) => (s === "" ? [] : s.split(":").map((g) => parseInt(g, 16)));
  const left = parse(head!);
  const right = tail === null ? [] : parse(tail);
  const groups = tail === null ? left : [...left, ...new Array(8 - left.length - right.length).fill(0), ...right];
  return groups.reduce((acc, g) => (acc << 16n) | BigInt(g), 0n);
}

function toBig(ip: string): bigint {
  return familyOf(ip) === 4 ? v4ToBig(ip) : v6ToBig(ip);
}

function bigToV4(n: bigint): string {
  return [24n, 16n, 8n, 0n].map((s) => String((n >> s) & 255n)).join(".");
}

function bigToV6(n: bigint): string {
  const groups: string[] = [];
  for (let s = 112n; s >= 0n; s -= 16n) groups.push(((n >> s) & 0xffffn).toString(16));
  return canonicalIp(groups.join(":"))!;
}

function bits(family: Family): bigint {
  return family === 4 ? 32n : 128n;
}

function maskBig(family: Family, prefix: number): bigint {
  const width = bits(family);
  return ((1n << width) - 1n) ^ ((1n << (width - BigInt(prefix))) - 1n);
}

/** Parses "10.0.5.0/24" or "fd00:5::/64" (host bits are cleared). */
export function parseNetwork(text: string): Network | null {
  const slash = text.indexOf("/");
  if (slash < 0) return null;
  const ip = canonicalIp(text.slice(0, slash));
  const prefixText = text.slice(slash + 1);
  if (ip === null || !/^\d{1,3}$/.test(prefixText)) return null;
  const family = familyOf(ip);
  const prefix = Number(prefixText);
  if (prefix > Number(bits(family))) return null;
  const base = toBig(ip) & maskBig(family, prefix);
  return { family, base: family === 4 ? bigToV4(base) : bigToV6(base), prefix };
}

export function networkText(n: Network): string {
  return `${n.base}/${n.prefix}`;
}

export function contains(n: Network, ip: string): boolean {
  if (familyOf(ip) !== n.family) return false;
  const mask = maskBig(n.family, n.prefix);
  return (toBig(ip) & mask) === toBig(n.base);
}

export function dottedMask(prefix: number): string {
  return bigToV4(maskBig(4, prefix));
}

export function hexMask(prefix: number): string {
  return "0x" + maskBig(4, prefix).toString(16).padStart(8, "0");
}

export function broadcastOf(ip: string, prefix: number): string {
  const host = (1n << (32n - BigInt(prefix))) - 1n;
  return bigToV4(v4ToBig(ip) | host);
}
