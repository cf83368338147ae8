// Settings files an operator drops on the dialogs: JSON, YAML-like sections
// or key=value lines, read into a flat map of setting values.

import { isHeldKey, isSafeKey, isSafeValue, valueAsText, type SettingValues } from './setting_values';

export const ACCEPTED_EXTENSIONS = ['.json', '.yaml', '.yml', '.cfg', '.korvane', '.txt'] as const;

/** The file chooser's filter. */
export const ACCEPT_ATTRIBUTE = ACCEPTED_EXTENSIONS.join(',');

export function acceptedFileName(name: string): boolean {
  const lower = name.toLowerCase();
  return ACCEPTED_EXTENSIONS.some((extension) => lower.endsWith(extension));
}

/** The file's name without its last extension. */
export function fileStem(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(0, dot);
}

function isObject(value: unknown): value is Readonly<Record<string, unknown>> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Drops quotes around a value once; nothing inside is unescaped. */
export function unquote(raw: string): string {
  const text = raw.trim();
  if (text.length >= 2) {
    const first = text[0];
    if ((first === '"' || first === "'") && text.endsWith(first)) return text.slice(1, -1);
  }
  return text;
}

function flatten(object: Readonly<Record<string, unknown>>, prefix: string, into: Map<string, string>): void {
  for (const [name, member] of Object.entries(object)) {
    if (member === null || member === undefined) continue;
    const key = prefix === '' ? name : `${prefix}.${name}`;
    if (isObject(member)) flatten(member, key, into);
    else {
      // A later member with the same flattened key wins, in its own place.
      into.delete(key);
      into.set(key, valueAsText(member));
    }
  }
}

/** The settings of a JSON text, or null when it is not a JSON object. */
function readJson(text: string): Map<string, string> | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(parsed)) return null;
  const root = isObject(parsed.settings) ? parsed.settings : isObject(parsed.values) ? parsed.values : parsed;
  const values = new Map<string, string>();
  flatten(root, '', values);
  return values;
}

function store(values: Map<string, string>, key: string, value: string): void {
  values.delete(key);
  values.set(key, value);
}

function readKeyValueLines(lines: readonly string[]): Map<string, string> {
  const values = new Map<string, string>();
  for (const line of lines) {
    const text = line.trim();
    if (text === '' || text.startsWith('#') || text.startsWith('//') || text.startsWith(';')) continue;
    const at = text.indexOf('=');
    if (at <= 0) continue;
    const key = text.slice(0, at).trim();
    if (!isSafeKey(key)) continue;
    store(values, key, unquote(text.slice(at + 1)));
  }
  return values;
}

function readSections(lines: readonly string[]): Map<string, string> {
  const values = new Map<string, string>();
  let section = '';
  for (const line of lines) {
    const text = line.trim();
    if (text === '' || text.startsWith('#')) continue;
    const indented = /^\s/.test(line);
    const at = text.indexOf(':');
    if (at <= 0) continue;
    const key = text.slice(0, at).trim();
    const raw = text.slice(at + 1).trim();
    if (!isSafeKey(key)) continue;
    if (indented) store(values, section === '' ? key : `${section}.${key}`, unquote(raw));
    else if (raw === '') section = key;
    else {
      section = '';
      store(values, key, unquote(raw));
    }
  }
  return values;
}

const SECTION_LINE = /^\s*[A-Za-z0-9_.-]+\s*:\s*$/;

/**
 * The settings a file holds: held keys never, and only entries a drone can
 * take as one "key=value" line (a key of letters, digits, "_", "." and "-",
 * a value without line breaks or other control characters).
 */
export function readSettingsFile(content: string, fileName: string): SettingValues {
  const text = content.replace(/^\uFEFF/, '').trim();
  if (text === '') return {};
  let values: Map<string, string> | null = null;
  if (text.startsWith('{') || text.startsWith('[')) values = readJson(text);
  if (values === null) {
    const lines = text.split('\n').map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line));
    const yamlName = /\.ya?ml$/i.test(fileName);
    values = yamlName || lines.some((line) => SECTION_LINE.test(line)) ? readSections(lines) : readKeyValueLines(lines);
  }
  return Object.fromEntries([...values].filter(([key, value]) => !isHeldKey(key) && isSafeKey(key) && isSafeValue(value)));
}
