// Scenario files: the fleet, where each drone lives and how it misbehaves.
// Parsing checks every member and names the exact place of a mistake, so a
// typo in a scenario never turns into a silently different fleet.
import { readFileSync } from "node:fs";
import { familyOf } from "./address.js";
import { FAULT_MODES, isFaultKey, type Fault } from "./faults.js";
import { BODY_FORMS } from "./forms.js";
import { KEY_FORMS, KEY_PATTERN, keyFromId, type KeyForm } from "./identity.js";
import { IFCONFIG_FORMATS, type IfconfigStyle, type InterfaceView } from "./ifconfig.js";
import { defaultProfile, parseProfile, PROFILE_MEMBERS, type DroneProfile } from "./profile.js";
import { arr, bool, int, ip, oneOf, optInt, Reader, ScenarioError, str, strings, type Json } from "./reader.js";
import { DEFAULT_SERVICES, SERVICE_NAMES, type ServiceName } from "./services/names.js";

export { ScenarioError };

export const VANISH_MODES = ["silent", "refuse"] as const;
export type VanishMode = (typeof VANISH_MODES)[number];

export interface AddressConfig {
  ip: string;
  /** Prefix length the drone claims for this address in its listing. */
  prefix: number;
  iface: string;
  appearAtMs: number;
  vanishAtMs: number | null;
}

export interface DroneConfig {
  id: string;
  hkey: string;
  keyForm: KeyForm;
  addresses: AddressConfig[];
  services: ServiceName[];
  ifconfig: IfconfigStyle;
  extraInterfaces: InterfaceView[];
  faults: Record<string, Fault>;
  appearAtMs: number;
  vanishAtMs: number | null;
  vanishMode: VanishMode;
  /** Everything about the drone beyond its network presence. */
  profile: DroneProfile;
}

export interface Scenario {
  name: string;
  description: string;
  /** Which lab network layout the scenario is written for (read by lab/up). */
  topology: string;
  drones: DroneConfig[];
}

const IFACE_NAME = /^[A-Za-z][A-Za-z0-9_.-]{0,14}$/;
const DAY_MS = 24 * 3600 * 1000;
const MAX_BODY = 1024 * 1024;

function ifaceName(r: Reader, v: Json): string {
  const name = str(r, v);
  if (!IFACE_NAME.test(name)) r.fail(`"${name}" is not an interface name (a letter, then up to 14 letters, digits, "_", "." or "-")`);
  return name;
}

export function parseFault(r: Reader, value: Json): Fault {
  const o = r.object(value, ["delayMs", "mode", "effects", "status", "contentType", "body", "bodyBase64", "form", "members", "bodyMs", "count", "on"]);
  const fault: Fault = {
    delayMs: int(r.at("delayMs"), o.delayMs, 0, 600_000, 0),
    mode: oneOf(r.at("mode"), o.mode, FAULT_MODES, "answer"),
  };
  if (o.effects !== undefined) fault.effects = bool(r.at("effects"), o.effects);
  if (o.status !== undefined) fault.status = int(r.at("status"), o.status, 100, 599);
  if (o.contentType !== undefined) fault.contentType = str(r.at("contentType"), o.contentType);
  if (o.body !== undefined && o.bodyBase64 !== undefined) r.fail('give "body" or "bodyBase64", not both');
  if (o.body !== undefined) fault.body = Buffer.from(str(r.at("body"), o.body), "utf8");
  if (o.bodyBase64 !== undefined) {
    const text = str(r.at("bodyBase64"), o.bodyBase64);
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 !== 0) r.at("bodyBase64").fail("is not base64");
    fault.body = Buffer.from(text, "base64");
  }
  if (fault.body && fault.body.length > MAX_BODY) r.fail(`body is larger than ${MAX_BODY} bytes`);
  if (o.form !== undefined) {
    if (fault.body) r.fail('give "form" or a body, not both');
    fault.form = oneOf(r.at("form"), o.form, BODY_FORMS, "html");
  }
  if (o.members !== undefined) {
    if (!fault.form) r.at("members").fail('applies with "form" only');
    fault.members = strings(r.at("members"), o.members);
  }
  if (fault.effects === false && (fault.mode === "truncate" || fault.form)) {
    r.at("effects").fail(`cannot be false with ${fault.form ? '"form"' : 'mode "truncate"'}: both need the path's own answer`);
  }
  if (o.bodyMs !== undefined) fault.bodyMs = int(r.at("bodyMs"), o.bodyMs, 1, 600_000);
  if (o.count !== undefined) fault.count = int(r.at("count"), o.count, 1, 1_000_000);
  if (o.on !== undefined) fault.on = arr(r.at("on"), o.on).map((a, i) => ip(r.at("on").at(i), a));
  return fault;
}

export function parseFaults(r: Reader, value: Json): Record<string, Fault> {
  if (value === undefined) return {};
  if (typeof value !== "object" || value === null || Array.isArray(value)) r.fail("must be an object of path to fault");
  const o = value as Record<string, Json>;
  const faults: Record<string, Fault> = {};
  for (const [path, f] of Object.entries(o)) {
    if (!isFaultKey(path)) r.fail(`fault key "${path}" must be a path starting with "/", a path ending in "/*", or "*"`);
    faults[path] = parseFault(r.at(path), f);
  }
  return faults;
}

function parseIfconfig(r: Reader, value: Json): IfconfigStyle {
  if (value === undefined) return { format: "linux", wrap: "none", eol: "lf" };
  const o = r.object(value, ["format", "wrap", "eol"]);
  return {
    format: oneOf(r.at("format"), o.format, IFCONFIG_FORMATS, "linux"),
    wrap: oneOf(r.at("wrap"), o.wrap, ["none", "pre"] as const, "none"),
    eol: oneOf(r.at("eol"), o.eol, ["lf", "crlf"] as const, "lf"),
  };
}

function parseExtraInterface(r: Reader, value: Json): InterfaceView {
  const o = r.object(value, ["name", "inet", "prefix", "inet6", "prefix6", "down"]);
  const view: InterfaceView = { name: ifaceName(r.at("name"), o.name), inet: [], inet6: [] };
  if (o.inet !== undefined) {
    const a = ip(r.at("inet"), o.inet);
    if (familyOf(a) !== 4) r.at("inet").fail("must be an IPv4 address");
    view.inet.push({ ip: a, prefix: int(r.at("prefix"), o.prefix, 0, 32, 24) });
  }
  if (o.inet6 !== undefined) {
    const a = ip(r.at("inet6"), o.inet6);
    if (familyOf(a) !== 6) r.at("inet6").fail("must be an IPv6 address");
    view.inet6.push({ ip: a, prefix: int(r.at("prefix6"), o.prefix6, 0, 128, 64) });
  }
  if (o.down !== undefined) {
    if (typeof o.down !== "boolean") r.at("down").fail("must be true or false");
    view.down = o.down as boolean;
  }
  return view;
}

function timeline<T extends { appearAtMs: number; vanishAtMs: number | null }>(r: Reader, t: T): T {
  if (t.vanishAtMs !== null && t.vanishAtMs <= t.appearAtMs) r.at("vanishAtMs").fail("must be later than appearAtMs");
  return t;
}

function parseAddress(r: Reader, value: Json): AddressConfig {
  const o = r.object(value, ["ip", "prefix", "iface", "appearAtMs", "vanishAtMs"]);
  const a = ip(r.at("ip"), o.ip);
  const v4 = familyOf(a) === 4;
  return timeline(r, {
    ip: a,
    prefix: int(r.at("prefix"), o.prefix, 0, v4 ? 32 : 128, v4 ? 24 : 64),
    iface: ifaceName(r.at("iface"), o.iface),
    appearAtMs: int(r.at("appearAtMs"), o.appearAtMs, 0, DAY_MS, 0),
    vanishAtMs: optInt(r.at("vanishAtMs"), o.vanishAtMs, 0, DAY_MS),
  });
}

const ID_PATTERN = /^[a-z0-9][a-z0-9_-]{0,39}$/;

function parseDrone(r: Reader, value: Json): DroneConfig {
  const o = r.object(value, [
    "id", "hkey", "keyForm", "addresses", "services", "ifconfig", "extraInterfaces", "faults",
    "appearAtMs", "vanishAtMs", "vanishMode", "note", ...PROFILE_MEMBERS,
  ]);
  const id = str(r.at("id"), o.id);
  if (!ID_PATTERN.test(id)) r.at("id").fail(`"${id}" must be 1 to 40 of a-z, 0-9, "_" and "-", starting with a letter or digit`);
  let hkey = keyFromId(id);
  if (o.hkey !== undefined) {
    hkey = str(r.at("hkey"), o.hkey);
    // The true key is always well formed; faulty answers come from keyForm.
    if (!KEY_PATTERN.test(hkey)) r.at("hkey").fail('must be 32 lower-case hexadecimal characters (use "keyForm" for malformed answers)');
  }
  const addresses = arr(r.at("addresses"), o.addresses).map((a, i) => parseAddress(r.at("addresses").at(i), a));
  if (addresses.length === 0) r.at("addresses").fail("must hold at least one address");
  const services = arr(r.at("services"), o.services, [...DEFAULT_SERVICES]).map((s, i) =>
    oneOf(r.at("services").at(i), s, SERVICE_NAMES, "agent"),
  );
  return timeline(r, {
    id,
    hkey,
    keyForm: oneOf(r.at("keyForm"), o.keyForm, KEY_FORMS, "plain"),
    addresses,
    services: [...new Set(services)],
    ifconfig: parseIfconfig(r.at("ifconfig"), o.ifconfig),
    extraInterfaces: arr(r.at("extraInterfaces"), o.extraInterfaces, []).map((x, i) =>
      parseExtraInterface(r.at("extraInterfaces").at(i), x),
    ),
    faults: parseFaults(r.at("faults"), o.faults),
    appearAtMs: int(r.at("appearAtMs"), o.appearAtMs, 0, DAY_MS, 0),
    vanishAtMs: optInt(r.at("vanishAtMs"), o.vanishAtMs, 0, DAY_MS),
    vanishMode: oneOf(r.at("vanishMode"), o.vanishMode, VANISH_MODES, "silent"),
    profile: parseProfile(r, o, defaultProfile(id, hkey)),
  });
}

export function parseScenario(value: Json, source = "scenario"): Scenario {
  const r = new Reader(source);
  const o = r.object(value, ["name", "description", "topology", "drones"]);
  const drones = arr(r.at("drones"), o.drones).map((d, i) => parseDrone(r.at("drones").at(i), d));
  const ids = new Map<string, number>();
  const owners = new Map<string, string>();
  drones.forEach((d, i) => {
    if (ids.has(d.id)) r.at("drones").at(i).fail(`id "${d.id}" is already used by drones[${ids.get(d.id)}]`);
    ids.set(d.id, i);
    for (const a of d.addresses) {
      const owner = owners.get(a.ip);
      if (owner !== undefined) r.at("drones").at(i).fail(`address ${a.ip} is already owned by "${owner}"`);
      owners.set(a.ip, d.id);
    }
  });
  return {
    name: str(r.at("name"), o.name, "unnamed"),
    description: str(r.at("description"), o.description, ""),
    topology: str(r.at("topology"), o.topology, "standard"),
    drones,
  };
}

export function loadScenario(path: string): Scenario {
  let text: string;
  try {
    text = readFileSync(path, "utf8");
  } catch (e) {
    throw new ScenarioError(`${path}: cannot read: ${(e as Error).message}`);
  }
  let json: Json;
  try {
    json = JSON.parse(text);
  } catch (e) {
    throw new ScenarioError(`${path}: not JSON: ${(e as Error).message}`);
  }
  return parseScenario(json, path);
}

export { Reader as ScenarioReader };

