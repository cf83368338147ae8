// What the settings editor shows: this program's own description of the
// common settings, merged with the descriptions the drones deliver, and how
// a field's value is offered (choices, table rows).

import { isHeldKey, valueAsText } from './setting_values';

export type FieldType = 'select' | 'int01' | 'number' | 'table' | 'text';

export interface Choice {
  value: string;
  label: string;
}

export interface SettingField {
  key: string;
  group: string;
  label: string;
  description?: string;
  origin: 'device' | 'link';
  type: FieldType;
  /** Default value text (a device field: the drone's current value as described). */
  value: string;
  /** Value and label pairs of a drone's select. */
  variantList?: readonly Choice[];
  /** Texts of this program's own selects. */
  variants?: readonly string[];
  columns?: readonly string[];
  unit?: string;
}

export interface SettingSection {
  id: string;
  label: string;
  fields: readonly SettingField[];
  collapsed: boolean;
}

export const CAMERA_PROFILES: readonly string[] = [
  'IMX219-77', 'IMX219-120', 'IMX219-160', 'IMX290-83', 'IMX462-99-ZERO', 'IMX477-BIG', 'IMX708-B0310',
  'OV5647-72-ZERO', 'OV5647-120-ZERO', 'OV5647-160', 'OV5647-160-FISH', 'OV5647-130-FISH', 'CADDX_256CA-65',
  'CADDX_256CA-84', 'CADDXFPV_INFRA', 'KURBAS256', 'KURBAS640', 'KURBAS640-DIFF', 'DW2-THERMAL256-DIFF',
  'USB-CADDX256CA-FLAT-DIFF', 'USB-CADDX640-FISH-DIFF', 'USB-SEEKUAV256-4MM-DIFF', 'USB-SEEKUAV256-9MM-DIFF',
  'USB-SEEKUAV640-9MM-DIFF', 'VIDEO0-FLAT-65', 'VIDEO0-FISH-85',
];

export const STICKS: readonly string[] = [
  'No stick',
  ...Array.from({ length: 18 }, (_, index) => `CH${String(index + 1).padStart(2, '0')}`),
];

const NO_SECONDARY = 'No secondary camera';
const SPEED_COLUMNS = ['Height (m)', 'Speed (m/s)'];

type LinkRow = [key: string, label: string, type: FieldType, value: string, extra?: Partial<SettingField>];

// The common settings, by section; labels are fixed English texts in every language.
const LINK_DESCRIPTION: readonly (readonly [section: string, rows: readonly LinkRow[]])[] = [
  [
    'Camera',
    [
      ['camera.profile', 'Camera', 'select', 'IMX219-77', { variants: CAMERA_PROFILES }],
      ['camera.diagonal_fov', 'Diagonal field of view', 'number', '95', { unit: '°' }],
      ['camera.rotation', 'Rotation', 'number', '0', { unit: '°' }],
      ['camera.fisheye', 'Fisheye lens', 'int01', '0'],
      ['camera.cam_latency_ms', 'Camera latency', 'number', '0', { unit: 'ms' }],
      ['camera.framerate', 'Framerate', 'number', '30', { unit: 'fps' }],
      ['camera.secondary_camera', 'Fallback camera', 'select', NO_SECONDARY, { variants: [NO_SECONDARY, ...CAMERA_PROFILES] }],
      ['camera.thermal_denoiser', 'Thermal denoiser', 'int01', '0'],
      ['camera.restart_OS_if_camera_failed', 'Reboot if the camera fails', 'int01', '1'],
    ],
  ],
  [
    'Basic',
    [
      ['vision_gps.use_vfr_alt', 'Altitude source', 'select', '0', {
        variants: ['Baro+Vision', 'FC+Vision', 'FC+Lidar', 'Dynamic+Vision', 'Dynamic', 'Lidar+Baro'],
      }],
      ['composite.preferred_output', 'Video output', 'select', '1', {
        variants: ['Composite (NTSC)', 'Composite (PAL)', 'HDMI', 'None'],
      }],
      ['mavlink.exit_and_shutdown_RC_channel', 'Exit and shutdown RC channel', 'number', '0'],
    ],
  ],
  [
    'Flight',
    [
      ['flight.manual_control_max_tilt', 'Maximum tilt at full stick', 'number', '30', { unit: '°' }],
      ['flight.altitude_cap', 'Altitude cap', 'number', '2500', { unit: 'm' }],
      ['flight.fly_up_speed_profile', 'Climb speed by height', 'table', '0:1.2, 3:2.0, 5:2.5, 10:3.0', { columns: SPEED_COLUMNS }],
      ['flight.fly_down_speed_profile', 'Descent speed by height', 'table', '0:1.0, 3:1.0, 6:1.0, 8:1.5, 15:2.2, 20:2.5, 40:3.0', {
        columns: SPEED_COLUMNS,
      }],
    ],
  ],
  [
    'Failsafe',
    [
      ['failsafe.RC_timeout_to_start_autopilot', 'No RC for this long → autopilot', 'number', '0.0', { unit: 's' }],
      ['failsafe.voltage_to_start_landing', 'Start landing below', 'number', '19.0', { unit: 'V' }],
      ['failsafe.no_more_100m_if_voltage_below', 'Come down to 100 m below', 'number', '20.0', { unit: 'V' }],
      ['failsafe.no_more_50m_if_voltage_below', 'Come down to 50 m below', 'number', '19.5', { unit: 'V' }],
      ['failsafe.throttle_down_shift_to_land', 'Extra throttle-down to land', 'number', '0.3'],
    ],
  ],
  [
    'Zoom',
    [
      ['zoom.middle', 'Middle zoom', 'number', '1.75', { unit: '×' }],
      ['zoom.maximal', 'Maximum zoom', 'number', '3.0', { unit: '×' }],
      ['zoom.zoom_stick', 'Zoom stick', 'select', '0', { variants: STICKS }],
    ],
  ],
  [
    'Recording',
    [
      ['recorder.record_disarmed', 'Record while disarmed', 'int01', '0'],
      ['recorder.required_free_gb', 'Delete old records below', 'number', '8', { unit: 'GB' }],
      ['recorder.recording_start_stick', 'Stick that starts recording', 'select', '0', { variants: STICKS }],
    ],
  ],
  [
    'Network',
    [
      ['wifi.ssid', 'Wi-Fi network', 'text', ''],
      ['wifi.password', 'Wi-Fi password', 'text', ''],
      ['manage.heigh_to_turn_off_network', 'Turn the network off above', 'number', '0', { unit: 'm' }],
    ],
  ],
  [
    'Navigation',
    [
      ['vision_gps.optical_yaw_correction', 'Optical compass', 'int01', '1'],
      ['vision_gps.use_exact_positioning', 'Land projection', 'int01', '1'],
      ['damper.enabled', 'Damper', 'int01', '1'],
      ['physical_filter.enabled', 'Advanced physical correction', 'int01', '0'],
    ],
  ],
];

export const LINK_SECTION_PREFIX = 'link:';
/** The one section open when the editor opens. */
export const FIRST_OPEN_SECTION = 'link:Camera';

export const LINK_SECTIONS: readonly SettingSection[] = LINK_DESCRIPTION.map(([name, rows]) => ({
  id: LINK_SECTION_PREFIX + name,
  label: name,
  collapsed: name !== 'Camera',
  fields: rows.map(([key, label, type, value, extra]) => ({ key, group: name, label, origin: 'link', type, value, ...extra })),
}));

const LINK_KEYS = new Set(LINK_SECTIONS.flatMap((section) => section.fields.map((field) => field.key)));

// ---- one drone's description --------------------------------------------------------

function isObject(value: unknown): value is Readonly<Record<string, unknown>> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function trimmedText(value: unknown): string | null {
  return typeof value === 'string' ? value.trim() : null;
}

/** The named entries of a description: pairs of name and entry, or an object's members, in order. */
function namedEntries(description: unknown): [string, unknown][] {
  if (Array.isArray(description)) {
    return description.flatMap((pair): [string, unknown][] =>
      Array.isArray(pair) && pair.length >= 2 && typeof pair[0] === 'string' ? [[pair[0], pair[1]]] : [],
    );
  }
  return isObject(description) ? Object.entries(description) : [];
}

function choicesOf(entry: Readonly<Record<string, unknown>>): Choice[] {
  if (Array.isArray(entry.variant_list)) {
    return entry.variant_list.flatMap((pair): Choice[] =>
      Array.isArray(pair) && pair.length >= 2 ? [{ value: valueAsText(pair[0]), label: valueAsText(pair[1]) }] : [],
    );
  }
  if (isObject(entry.variants)) {
    return Object.entries(entry.variants).map(([value, label]) => ({ value, label: valueAsText(label) }));
  }
  return [];
}

function deviceField(key: string, group: string, entry: Readonly<Record<string, unknown>>): SettingField {
  const label = trimmedText(entry.label);
  const description = trimmedText(entry.description);
  const field: SettingField = {
    key,
    group,
    label: label === null || label === '' ? key : label,
    origin: 'device',
    type: 'text',
    value: valueAsText(entry.value),
    ...(description === null || description === '' ? {} : { description }),
  };
  const choices = choicesOf(entry);
  if (choices.length > 0) return { ...field, type: 'select', variantList: choices };
  switch (typeof entry.value_type === 'string' ? entry.value_type : 'string') {
    case 'int01':
      return { ...field, type: 'int01', value: field.value === '' ? '0' : field.value };
    case 'int':
    case 'float':
    case 'gps':
      return { ...field, type: 'number' };
    case 'table': {
      const columns = Array.isArray(entry.columns) ? entry.columns.map(valueAsText) : ['Key', 'Value'];
      return { ...field, type: 'table', columns };
    }
    default:
      return field;
  }
}

/** The sections one drone describes, in its order; held settings left out. */
export function droneSections(description: unknown): SettingSection[] {
  const sections: { id: string; label: string; collapsed: boolean; fields: SettingField[] }[] = [];
  let current: (typeof sections)[number] | null = null;
  for (const [name, entry] of namedEntries(description)) {
    if (!isObject(entry)) continue;
    if (!Object.hasOwn(entry, 'reference')) {
      const label = trimmedText(entry.label) ?? trimmedText(entry.lablel) ?? name.trim();
      current = { id: name, label, collapsed: entry.default_state === 'collapsed', fields: [] };
      sections.push(current);
      continue;
    }
    const key = valueAsText(entry.reference);
    if (key === '' || isHeldKey(key)) continue;
    if (current === null) {
      current = { id: 'general', label: 'General', collapsed: false, fields: [] };
      sections.push(current);
    }
    current.fields.push(deviceField(key, current.label, entry));
  }
  return sections.filter((section) => section.fields.length > 0);
}

/**
 * What the editor shows: this program's sections first (a drone's own field
 * for the same key lends them its type, choices, columns, description and
 * value), then the drones' other sections, merged by id. A key is taken from
 * the first drone and section that has it.
 */
export function mergedSections(descriptions: readonly unknown[]): SettingSection[] {
  const device: { id: string; label: string; collapsed: boolean; fields: SettingField[] }[] = [];
  const seen = new Map<string, SettingField>();
  for (const description of descriptions) {
    for (const section of droneSections(description)) {
      let target = device.find((known) => known.id === section.id);
      if (target === undefined) {
        target = { id: section.id, label: section.label, collapsed: section.collapsed, fields: [] };
        device.push(target);
      }
      for (const field of section.fields) {
        if (seen.has(field.key)) continue;
        seen.set(field.key, field);
        target.fields.push(field);
      }
    }
  }
  const link = LINK_SECTIONS.map((section) => ({
    ...section,
    fields: section.fields.map((field): SettingField => {
      const own = seen.get(field.key);
      if (own === undefined) return field;
      return {
        ...field,
        type: own.type,
        ...(own.variantList === undefined ? {} : { variantList: own.variantList }),
        ...(own.columns === undefined ? {} : { columns: own.columns }),
        ...(own.description === undefined ? {} : { description: own.description }),
        ...(own.value === '' ? {} : { value: own.value }),
      };
    }),
  }));
  const rest = device
    .map((section) => ({ ...section, fields: section.fields.filter((field) => !LINK_KEYS.has(field.key)) }))
    .filter((section) => section.fields.length > 0);
  return [...link, ...rest];
}

// ---- values of a field ------------------------------------------------------------------

/**
 * The choices a select offers. `current` is the configuration's value, when
 * set; `cameras` the camera names the drones offer (camera profile only).
 */
export function selectChoices(field: SettingField, current: string | undefined, cameras: readonly string[] = []): Choice[] {
  const value = current ?? '';
  if (field.variantList !== undefined && field.variantList.length > 0) {
    const choices = [...field.variantList];
    if (value !== '' && !choices.some((choice) => choice.value === value)) choices.push({ value, label: value });
    return choices;
  }
  if (field.variants !== undefined && !field.key.startsWith('camera.')) {
    const choices = field.variants.map((label, index) => ({ value: String(index), label }));
    // A value outside the list still shows as itself.
    if (value !== '' && !choices.some((choice) => choice.value === value)) choices.push({ value, label: value });
    return choices;
  }
  const texts: string[] = [];
  const add = (text: string) => {
    if (text !== '' && !texts.includes(text)) texts.push(text);
  };
  for (const text of field.variants ?? []) add(text);
  if (field.key === 'camera.profile') for (const camera of cameras) add(camera);
  add(value);
  return texts.map((text) => ({ value: text, label: text }));
}

/** A table value as rows of exactly `columns` cells. */
export function tableRows(value: string, columns: number): string[][] {
  return value
    .split(',')
    .map((row) => row.trim())
    .filter((row) => row !== '')
    .map((row) => {
      const cells = row.split(':').map((cell) => cell.trim());
      return Array.from({ length: columns }, (_, index) => cells[index] ?? '');
    });
}

export function tableText(rows: readonly (readonly string[])[]): string {
  return rows.map((row) => row.join(':')).join(', ');
}

/** The value with one cell changed. */
export function withTableCell(value: string, columns: number, row: number, column: number, text: string): string {
  const rows = tableRows(value, columns);
  const target = rows[row];
  if (target === undefined || column < 0 || column >= columns) return value;
  target[column] = text;
  return tableText(rows);
}
