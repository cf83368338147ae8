// The /ifconfig listing a drone's agent serves: interface blocks in the style
// of the classic tool. Linux style writes masks dotted (255.255.255.0), BSD
// style in hexadecimal (0xffffff00); some agents wrap the text in <pre> or end
// lines with CR LF.
import { createHash } from "node:crypto";
import { broadcastOf, dottedMask, hexMask } from "./address.js";

export const IFCONFIG_FORMATS = ["linux", "bsd"] as const;
export type IfconfigFormat = (typeof IFCONFIG_FORMATS)[number];

export interface IfconfigStyle {
  format: IfconfigFormat;
  wrap: "none" | "pre";
  eol: "lf" | "crlf";
}

export interface InterfaceAddress {
  ip: string;
  prefix: number;
}

export interface InterfaceView {
  name: string;
  inet: InterfaceAddress[];
  inet6: InterfaceAddress[];
  /** An interface that exists but is down and holds no address. */
  down?: boolean;
  /** A further address of an interface, listed in a block of its own. */
  alias?: boolean;
}

type Kind = "loopback" | "tunnel" | "ethernet";

function kindOf(name: string): Kind {
  if (/^lo\d*$/.test(name)) return "loopback";
  if (/^(tailscale|tun|utun|wg|zt|ppp)/.test(name)) return "tunnel";
  return "ethernet";
}

function digest(seed: string): Buffer {
  return createHash("sha256").update(seed).digest();
}

/** A locally administered MAC address, stable for one drone and interface. */
export function macFor(seed: string, name: string): string {
  const d = digest(`${seed}/${name}`);
  return ["02", ...[0, 1, 2, 3, 4].map((i) => d[i]!.toString(16).padStart(2, "0"))].join(":");
}

function linkLocal(mac: string): string {
  const b = mac.split(":").map((h) => parseInt(h, 16));
  b[0] = b[0]! ^ 0x02;
  const words = [(b[0]! << 8) | b[1]!, (b[2]! << 8) | 0xff, (0xfe << 8) | b[3]!, (b[4]! << 8) | b[5]!];
  return "fe80::" + words.map((w) => w.toString(16)).join(":");
}

function humanBytes(n: number): string {
  if (n >= 1024 ** 3) return `${(n / 1024 ** 3).toFixed(1)} GiB`;
  if (n >= 1024 ** 2) return `${(n / 1024 ** 2).toFixed(1)} MiB`;
  if (n >= 1024) return `${(n / 1024).toFixed(1)} KiB`;
  return `${n}.0 B`;
}

function counters(seed: string, name: string, uptimeS: number) {
  const d = digest(`${seed}/${name}/counters`);
  const rxRate = 20 + (d[0]! % 200);
  const txRate = 10 + (d[1]! % 100);
  const rxPackets = d.readUInt16BE(2) + Math.floor(uptimeS * rxRate);
  const txPackets = d.readUInt16BE(4) + Math.floor(uptimeS * txRate);
  return { rxPackets, rxBytes: rxPackets * 412, txPackets, txBytes: txPackets * 236 };
}

function linuxBlock(seed: string, iface: InterfaceView, uptimeS: number): string[] {
  const kind = kindOf(iface.name);
  const pad = "        ";
  const lines: string[] = [];
  const mac = macFor(seed, iface.name);
  if (kind === "loopback") {
    lines.push(`${iface.name}: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536`);
  } else if (kind === "tunnel") {
    lines.push(`${iface.name}: flags=4305<UP,POINTOPOINT,RUNNING,NOARP,MULTICAST>  mtu 1280`);
  } else if (iface.down) {
    lines.push(`${iface.name}: flags=4098<BROADCAST,MULTICAST>  mtu 1500`);
  } else {
    lines.push(`${iface.name}: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500`);
  }
  for (const a of iface.inet) {
    const mask = dottedMask(a.prefix);
    if (kind === "tunnel") lines.push(`${pad}inet ${a.ip}  netmask ${mask}  destination ${a.ip}`);
    else if (kind === "loopback" || a.prefix >= 31) lines.push(`${pad}inet ${a.ip}  netmask ${mask}`);
    else lines.push(`${pad}inet ${a.ip}  netmask ${mask}  broadcast ${broadcastOf(a.ip, a.prefix)}`);
  }
  if (iface.alias) {
    lines.push(`${pad}ether ${macFor(seed, iface.name.split(":")[0]!)}  txqueuelen 1000  (Ethernet)`, "");
    return lines;
  }
  if (kind === "loopback") {
    lines.push(`${pad}inet6 ::1  prefixlen 128  scopeid 0x10<host>`);
    lines.push(`${pad}loop  txqueuelen 1000  (Local Loopback)`);
  } else if (!iface.down) {
    lines.push(`${pad}inet6 ${linkLocal(mac)}  prefixlen 64  scopeid 0x20<link>`);
  }
  for (const a of iface.inet6) lines.push(`${pad}inet6 ${a.ip}  prefixlen ${a.prefix}  scopeid 0x0<global>`);
  if (kind === "tunnel") {
    lines.push(`${pad}unspec 00-00-00-00-00-00-00-00-00-00-00-00-00-00-00-00  txqueuelen 500  (UNSPEC)`);
  } else if (kind === "ethernet") {
    lines.push(`${pad}ether ${mac}  txqueuelen 1000  (Ethernet)`);
  }
  const c = iface.down ? { rxPackets: 0, rxBytes: 0, txPackets: 0, txBytes: 0 } : counters(seed, iface.name, uptimeS);
  lines.push(`${pad}RX packets ${c.rxPackets}  bytes ${c.rxBytes} (${humanBytes(c.rxBytes)})`);
  lines.push(`${pad}RX errors 0  dropped 0  overruns 0  frame 0`);
  lines.push(`${pad}TX packets ${c.txPackets}  bytes ${c.txBytes} (${humanBytes(c.txBytes)})`);
  lines.push(`${pad}TX errors 0  dropped 0 overruns 0  carrier 0  collisions 0`);
  lines.push("");
  return lines;
}

// The classic Linux tool shows one IPv4 address per interface; further ones
// appear as aliases named eth0:1, eth0:2, ...
function linuxAliases(iface: InterfaceView): InterfaceView[] {
  if (iface.inet.length <= 1 || kindOf(iface.name) === "loopback") return [iface];
  const [first, ...rest] = iface.inet;
  return [
    { ...iface, inet: [first!] },
    ...rest.map((a, i) => ({ name: `${iface.name}:${i + 1}`, inet: [a], inet6: [], alias: true })),
  ];
}

function bsdBlock(seed: string, iface: InterfaceView): string[] {
  const kind = kindOf(iface.name);
  const tab = "\t";
  const lines: string[] = [];
  const mac = macFor(seed, iface.name);
  if (kind === "loopback") {
    lines.push(`${iface.name}: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384`);
    lines.push(`${tab}options=1203<RXCSUM,TXCSUM,TXSTATUS,SW_TIMESTAMP>`);
  } else if (kind === "tunnel") {
    lines.push(`${iface.name}: flags=8051<UP,POINTOPOINT,RUNNING,MULTICAST> mtu 1280`);
  } else {
    const flags = iface.down ? "8822<BROADCAST,SMART,SIMPLEX,MULTICAST>" : "8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST>";
    lines.push(`${iface.name}: flags=${flags} mtu 1500`);
    lines.push(`${tab}ether ${mac}`);
  }
  for (const a of iface.inet) {
    const mask = hexMask(a.prefix);
    if (kind === "tunnel") lines.push(`${tab}inet ${a.ip} --> ${a.ip} netmask ${mask}`);
    else if (kind === "loopback" || a.prefix >= 31) lines.push(`${tab}inet ${a.ip} netmask ${mask}`);
    else lines.push(`${tab}inet ${a.ip} netmask ${mask} broadcast ${broadcastOf(a.ip, a.prefix)}`);
  }
  if (kind === "loopback") lines.push(`${tab}inet6 ::1 prefixlen 128`);
  if (!iface.down) lines.push(`${tab}inet6 ${linkLocal(mac)}%${iface.name} prefixlen 64 scopeid 0x4`);
  for (const a of iface.inet6) lines.push(`${tab}inet6 ${a.ip} prefixlen ${a.prefix}`);
  if (kind === "ethernet") {
    lines.push(`${tab}media: autoselect`);
    lines.push(`${tab}status: ${iface.down ? "inactive" : "active"}`);
  }
  return lines;
}

/**
 * Renders the listing. `seed` (the drone's key) keeps MAC addresses and
 * counters stable per drone; counters grow with `uptimeS`.
 */
export function renderIfconfig(seed: string, interfaces: InterfaceView[], style: IfconfigStyle, uptimeS = 0): string {
  const loopbackName = style.format === "bsd" ? "lo0" : "lo";
  const all = interfaces.some((i) => kindOf(i.name) === "loopback")
    ? [...interfaces]
    : [...interfaces, { name: loopbackName, inet: [{ ip: "127.0.0.1", prefix: 8 }], inet6: [] }];
  // The classic tool lists interfaces by name.
  all.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const lines = all.flatMap((i) => (style.format === "bsd" ? bsdBlock(seed, i) : linuxAliases(i).flatMap((a) => linuxBlock(seed, a, uptimeS))));
  let text = lines.join(style.eol === "crlf" ? "\r\n" : "\n");
  if (!text.endsWith("\n")) text += style.eol === "crlf" ? "\r\n" : "\n";
  return style.wrap === "pre" ? `<pre>${text}</pre>\n` : text;
}
