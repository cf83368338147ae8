// Setting values as the interface keeps them: a flat map from dotted key to
// text. Keys come from drones and files, so they are never assigned with
// `map[key] = …` (a key such as "__proto__" would reach the prototype), and
// every lookup asks for an own member.

export type SettingValues = Readonly<Record<string, string>>;

/** Settings that belong to one airframe: never written, copied, compared or read from a file. */
export const HELD_KEYS = [
  'manage.hash',
  'manage.serial',
  'manage.uuid',
  'vision_gps.start_latitude',
  'vision_gps.start_longitude',
] as const;

export function isHeldKey(key: string): boolean {
  return HELD_KEYS.some((held) => key === held || key.startsWith(`${held}.`));
}

/** The value of `key`, or undefined when the map has none of its own. */
export function valueOf(values: SettingValues, key: string): string | undefined {
  return Object.hasOwn(values, key) ? values[key] : undefined;
}

export function hasValue(values: SettingValues, key: string): boolean {
  return Object.hasOwn(values, key);
}

/** A copy with `key` set (an own member, whatever its name). */
export function withValue(values: SettingValues, key: string, value: string): SettingValues {
  return Object.fromEntries([...Object.entries(values).filter(([name]) => name !== key), [key, value]]);
}

export function withoutValue(values: SettingValues, key: string): SettingValues {
  return Object.fromEntries(Object.entries(values).filter(([name]) => name !== key));
}

export function withoutHeld(values: SettingValues | undefined): SettingValues {
  return Object.fromEntries(Object.entries(values ?? {}).filter(([key]) => !isHeldKey(key)));
}

/** The same keys with the same texts. */
export function sameValues(a: SettingValues, b: SettingValues): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => valueOf(b, key) === a[key]);
}

export function isEmpty(values: SettingValues | undefined): boolean {
  return values === undefined || Object.keys(values).length === 0;
}

/**
 * A value in text form: nothing gives empty text, a list its items joined by
 * ", " (a pair's parts joined by ":"), true and false "1" and "0", a number
 * its shortest exact decimal form (19.0 gives "19").
 */
export function valueAsText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (Array.isArray(value)) {
    return value.map((item) => (Array.isArray(item) ? item.map(scalarText).join(':') : scalarText(item))).join(', ');
  }
  return scalarText(value);
}

function scalarText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'boolean') return value ? '1' : '0';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
  if (typeof value === 'string') return value;
  if (Array.isArray(value)) return valueAsText(value);
  return JSON.stringify(value);
}

// A drone reads its settings as "key=value" lines: a key of these characters
// only, and no control character in a value (a tab aside), or one value
// could carry a second setting.
const SAFE_KEY = /^[A-Za-z0-9_.-]+$/;
// C0 controls but the tab, DEL, and the C1 controls.
const CONTROL = /[\u0000-\u0008\u000A-\u001F\u007F-\u009F]/;

export function isSafeKey(key: string): boolean {
  return SAFE_KEY.test(key);
}

export function isSafeValue(value: string): boolean {
  return !CONTROL.test(value);
}
