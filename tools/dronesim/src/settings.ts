// A drone's on-board settings: flat "section.name" keys with text values, the
// form description it publishes at /localsettings (sections, typed settings,
// choice lists, tables) and the text forms of /locals and /setlocals.
//
// The description is written in the drone's own member order, which is not
// sorted: choice lists keep numeric-looking values in their listed order and
// some labels are numbers, as real firmware writes them.

export type ValueType = "string" | "int" | "float" | "int01" | "table" | "gps";

export interface SettingDef {
  key: string;
  label: string;
  type: ValueType;
  value: string;
  description?: string;
  /** Choice value to label; "cameras" lists the drone's cameras. */
  variants?: ReadonlyArray<readonly [string, string | number]> | "cameras" | "secondary-cameras";
  columns?: readonly string[];
}

export interface SectionDef {
  name: string;
  label: string;
  /** Some firmware spells the section's label member "lablel". */
  labelMember?: "label" | "lablel";
  collapsed?: boolean;
  settings: SettingDef[];
}

const STICKS: Array<readonly [string, string]> = [
  ["0", "No stick"],
  ...Array.from({ length: 18 }, (_, i) => [String(i + 1), `CH${String(i + 1).padStart(2, "0")}`] as const),
];

export const HELD_KEYS = ["manage.hash", "manage.serial", "manage.uuid", "vision_gps.start_latitude", "vision_gps.start_longitude"];

export const CATALOGUE: readonly SectionDef[] = [
  {
    name: "camera",
    label: "Camera",
    settings: [
      { key: "camera.profile", label: "Camera", type: "string", value: "IMX219-77", variants: "cameras", description: "Sensor and lens profile" },
      { key: "camera.diagonal_fov", label: "Diagonal FOV", type: "float", value: "95" },
      { key: "camera.rotation", label: "Rotation", type: "int", value: "0", variants: [["0", "0°"], ["90", "90°"], ["180", "180°"], ["270", "270°"]] },
      { key: "camera.fisheye", label: "Fisheye", type: "int01", value: "0" },
      { key: "camera.cam_latency_ms", label: "Latency", type: "int", value: "0", description: "Frame latency in milliseconds" },
      { key: "camera.framerate", label: "Framerate", type: "int", value: "30", variants: [["30", 30], ["60", 60], ["90", 90]] },
      { key: "camera.secondary_camera", label: "Secondary camera", type: "string", value: "No secondary camera", variants: "secondary-cameras" },
      { key: "camera.thermal_denoiser", label: "Thermal denoiser", type: "int01", value: "0" },
      { key: "camera.restart_OS_if_camera_failed", label: "Restart OS on camera failure", type: "int01", value: "1" },
    ],
  },
  {
    name: "basic",
    label: "Basic",
    settings: [
      {
        key: "vision_gps.use_vfr_alt", label: "Altitude source", type: "int", value: "0",
        variants: [["0", "Baro+Vision"], ["1", "FC+Vision"], ["2", "FC+Lidar"], ["3", "Dynamic+Vision"], ["4", "Dynamic"], ["5", "Lidar+Baro"]],
      },
      {
        key: "composite.preferred_output", label: "Video output", type: "int", value: "1",
        variants: [["0", "Composite (NTSC)"], ["1", "Composite (PAL)"], ["2", "HDMI"], ["3", "None"]],
      },
      { key: "mavlink.exit_and_shutdown_RC_channel", label: "Exit and shutdown channel", type: "int", value: "0" },
      { key: "mavlink.baudrate", label: "Flight controller baud rate", type: "int", value: "921600", variants: [["921600", "921600 (default)"], ["57600", 57600], ["115200", 115200]] },
    ],
  },
  {
    name: "flight",
    label: "Flight",
    settings: [
      { key: "flight.manual_control_max_tilt", label: "Max tilt", type: "int", value: "30" },
      { key: "flight.altitude_cap", label: "Altitude cap", type: "int", value: "2500" },
      { key: "flight.fly_up_speed_profile", label: "Climb speed", type: "table", value: "0:1.2, 3:2.0, 5:2.5, 10:3.0", columns: ["Height (m)", "Speed (m/s)"] },
      { key: "flight.fly_down_speed_profile", label: "Descent speed", type: "table", value: "0:1.0, 3:1.0, 6:1.0, 8:1.5, 15:2.2, 20:2.5, 40:3.0", columns: ["Height (m)", "Speed (m/s)"] },
    ],
  },
  {
    name: "failsafe",
    label: "Failsafe",
    collapsed: true,
    settings: [
      { key: "failsafe.RC_timeout_to_start_autopilot", label: "RC timeout", type: "float", value: "0.0" },
      { key: "failsafe.voltage_to_start_landing", label: "Landing voltage", type: "float", value: "19.0" },
      { key: "failsafe.no_more_100m_if_voltage_below", label: "100 m cap below", type: "float", value: "20.0" },
      { key: "failsafe.no_more_50m_if_voltage_below", label: "50 m cap below", type: "float", value: "19.5" },
      { key: "failsafe.throttle_down_shift_to_land", label: "Throttle-down shift", type: "float", value: "0.3" },
    ],
  },
  {
    name: "zoom",
    label: "Zoom",
    labelMember: "lablel",
    settings: [
      { key: "zoom.middle", label: "Middle zoom", type: "float", value: "1.75" },
      { key: "zoom.maximal", label: "Maximal zoom", type: "float", value: "3.0" },
      { key: "zoom.zoom_stick", label: "Zoom stick", type: "int", value: "0", variants: STICKS },
    ],
  },
  {
    name: "recorder",
    label: "Recording",
    settings: [
      { key: "recorder.record_disarmed", label: "Record disarmed", type: "int01", value: "0" },
      { key: "recorder.required_free_gb", label: "Required free space", type: "int", value: "8", description: "Oldest records are deleted below this, in GB" },
      { key: "recorder.recording_start_stick", label: "Recording stick", type: "int", value: "0", variants: STICKS },
    ],
  },
  {
    name: "network",
    label: "Network",
    settings: [
      { key: "wifi.ssid", label: "Wi-Fi SSID", type: "string", value: "" },
      { key: "wifi.password", label: "Wi-Fi password", type: "string", value: "" },
      { key: "wifi.channel", label: "Wi-Fi channel", type: "int", value: "6", variants: [["1", 1], ["6", 6], ["11", 11], ["36", 36], ["149", 149]] },
      { key: "manage.heigh_to_turn_off_network", label: "Network off above", type: "int", value: "0" },
    ],
  },
  {
    name: "navigation",
    label: "Navigation",
    settings: [
      { key: "vision_gps.optical_yaw_correction", label: "Optical yaw correction", type: "int01", value: "1" },
      { key: "vision_gps.use_exact_positioning", label: "Exact positioning", type: "int01", value: "1" },
      { key: "damper.enabled", label: "Damper", type: "int01", value: "1" },
      { key: "physical_filter.enabled", label: "Physical filter", type: "int01", value: "0" },
      { key: "vision_gps.start_latitude", label: "Start latitude", type: "gps", value: "0" },
      { key: "vision_gps.start_longitude", label: "Start longitude", type: "gps", value: "0" },
    ],
  },
  {
    name: "osd",
    label: "On-screen display",
    collapsed: true,
    settings: [
      { key: "osd.enabled", label: "OSD", type: "int01", value: "1" },
      { key: "osd.units", label: "Units", type: "string", value: "metric", variants: [["metric", "Metric"], ["imperial", "Imperial"]] },
      { key: "osd.crosshair", label: "Crosshair", type: "int01", value: "1" },
    ],
  },
  {
    name: "manage",
    label: "Airframe",
    collapsed: true,
    settings: [
      { key: "manage.serial", label: "Serial number", type: "string", value: "", description: "Set at the factory" },
      { key: "manage.uuid", label: "Airframe id", type: "string", value: "" },
    ],
  },
];

const SETTING_KEY = /^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)+$/;

export function isSettingKey(key: string): boolean {
  return SETTING_KEY.test(key) && key.length <= 128;
}

export function isHeld(key: string): boolean {
  return HELD_KEYS.some((h) => key === h || key.startsWith(h + "."));
}

const DEFS = new Map(CATALOGUE.flatMap((s) => s.settings.map((d) => [d.key, d] as const)));

export function definitionOf(key: string): SettingDef | undefined {
  return DEFS.get(key);
}

/** The values a drone starts with: the catalogue defaults in catalogue order, then the given ones. */
export function initialValues(overrides: Record<string, string>, held: Record<string, string>): Map<string, string> {
  const values = new Map<string, string>();
  for (const section of CATALOGUE) for (const d of section.settings) values.set(d.key, d.value);
  values.set("manage.hash", "");
  for (const [k, v] of Object.entries(held)) values.set(k, v);
  for (const [k, v] of Object.entries(overrides)) values.set(k, v);
  return values;
}

// --- /locals ----------------------------------------------------------------

/**
 * The /locals text. "plain": key=value lines with string values in double
 * quotes; "spaced": CR LF line ends, "key = value", a comment per section.
 */
export function renderLocals(values: Map<string, string>, rev: number, style: "plain" | "spaced"): string {
  const eol = style === "spaced" ? "\r\n" : "\n";
  const eq = style === "spaced" ? " = " : "=";
  const line = (k: string, v: string) => {
    const quoted = definitionOf(k)?.type === "string" || k === "manage.hash";
    return `${k}${eq}${quoted ? `"${v}"` : v}${eol}`;
  };
  let out = `# local settings, revision ${rev}${eol}`;
  const written = new Set<string>();
  for (const section of CATALOGUE) {
    if (style === "spaced") out += `${eol}# ${section.label}${eol}`;
    const keys = section.settings.map((d) => d.key);
    if (section.name === "manage") keys.unshift("manage.hash");
    for (const k of keys) {
      const v = values.get(k);
      if (v === undefined) continue;
      out += line(k, v);
      written.add(k);
    }
  }
  const rest = [...values.keys()].filter((k) => !written.has(k));
  if (rest.length > 0 && style === "spaced") out += `${eol}# other${eol}`;
  for (const k of rest) out += line(k, values.get(k)!);
  return out;
}

// --- /setlocals ---------------------------------------------------------------

export type Assignments = { entries: Array<[string, string]> } | { error: string };

/** Reads a /setlocals body: lines key=value, each ended by a line feed. A bad line refuses the whole body. */
export function parseAssignments(body: string): Assignments {
  const entries: Array<[string, string]> = [];
  const lines = body.split("\n");
  if (lines[lines.length - 1] === "") lines.pop();
  for (let i = 0; i < lines.length; i++) {
    const raw = lines[i]!.replace(/\r$/, "");
    if (raw.trim() === "") continue;
    const eq = raw.indexOf("=");
    if (eq < 0) return { error: `line ${i + 1}: no "=" in ${JSON.stringify(raw.slice(0, 80))}` };
    const key = raw.slice(0, eq).trim();
    if (!isSettingKey(key)) return { error: `line ${i + 1}: ${JSON.stringify(key.slice(0, 80))} is not a setting key` };
    entries.push([key, raw.slice(eq + 1)]);
  }
  if (entries.length === 0) return { error: "no settings in the body" };
  return { entries };
}

// --- /localsettings ------------------------------------------------------------

/** A JSON object whose members are written in the given order, numeric-looking names included. */
export class Ordered {
  constructor(readonly entries: Array<[string, unknown]>) {}
}

export function orderedJson(value: unknown): string {
  if (value instanceof Ordered) return `{${value.entries.map(([k, v]) => `${JSON.stringify(k)}:${orderedJson(v)}`).join(",")}}`;
  if (Array.isArray(value)) return `[${value.map(orderedJson).join(",")}]`;
  return JSON.stringify(value);
}

const NUMBER = /^-?\d+(\.\d+)?$/;

/** A value text as the description writes it: numbers for numeric types, rows of cells for tables. */
export function typedValue(type: ValueType, text: string): unknown {
  switch (type) {
    case "int":
    case "int01":
    case "float":
    case "gps":
      return NUMBER.test(text.trim()) ? Number(text) : text;
    case "table":
      return text
        .split(",")
        .map((row) => row.trim())
        .filter((row) => row !== "")
        .map((row) => row.split(":").map((cell) => (NUMBER.test(cell.trim()) ? Number(cell) : cell.trim())));
    case "string":
      return text;
  }
}

/** The /localsettings document for the current values and cameras. */
export function renderSchema(values: Map<string, string>, cameras: string[]): string {
  const entries: Array<[string, unknown]> = [];
  for (const section of CATALOGUE) {
    const head: Array<[string, unknown]> = [[section.labelMember ?? "label", section.label]];
    if (section.collapsed) head.push(["default_state", "collapsed"]);
    entries.push([section.name, new Ordered(head)]);
    for (const d of section.settings) {
      const e: Array<[string, unknown]> = [["reference", d.key], ["label", d.label]];
      if (d.description) e.push(["description", d.description]);
      e.push(["value_type", d.type]);
      e.push(["value", typedValue(d.type, values.get(d.key) ?? d.value)]);
      let variants: ReadonlyArray<readonly [string, unknown]> | undefined;
      if (d.variants === "cameras") variants = cameras.map((c) => [c, c]);
      else if (d.variants === "secondary-cameras") variants = [["No secondary camera", "No secondary camera"], ...cameras.map((c) => [c, c] as const)];
      else if (d.variants) variants = d.variants;
      if (variants) e.push(["variants", new Ordered(variants.map(([k, v]) => [k, v]))]);
      if (d.columns) e.push(["columns", [...d.columns]]);
      entries.push([d.key, new Ordered(e)]);
    }
  }
  return orderedJson(new Ordered(entries)) + "\n";
}
