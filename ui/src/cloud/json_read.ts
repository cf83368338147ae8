// Tolerant readers for the cloud service's JSON answers: the service is
// outside this program, so a missing or mistyped member reads as its default
// instead of breaking the page that shows it.

export type JsonObject = Readonly<Record<string, unknown>>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The member as an object, or an empty one. */
export function objectAt(value: unknown, name: string): JsonObject {
  const member = isObject(value) ? value[name] : undefined;
  return isObject(member) ? member : {};
}

/** The member as a list, or an empty one. */
export function listAt(value: unknown, name: string): readonly unknown[] {
  const member = isObject(value) ? value[name] : undefined;
  return Array.isArray(member) ? member : [];
}

/** The member as text (numbers written out), or null. */
export function textAt(value: unknown, name: string): string | null {
  const member = isObject(value) ? value[name] : undefined;
  if (typeof member === 'string') return member;
  if (typeof member === 'number' && Number.isFinite(member)) return String(member);
  return null;
}

export function numberAt(value: unknown, name: string): number | null {
  const member = isObject(value) ? value[name] : undefined;
  return typeof member === 'number' && Number.isFinite(member) ? member : null;
}

export function booleanAt(value: unknown, name: string): boolean | null {
  const member = isObject(value) ? value[name] : undefined;
  return typeof member === 'boolean' ? member : null;
}

/** A list of texts; other items are left out. */
export function textsAt(value: unknown, name: string): string[] {
  return listAt(value, name).filter((item): item is string => typeof item === 'string');
}
