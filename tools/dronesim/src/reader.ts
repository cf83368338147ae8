// Strict reading of scenario JSON: every member is checked and a mistake is
// reported with its exact place (`drones[3].flight.speedMs: ...`), so a typo
// never turns into a silently different fleet. Shared by the scenario file and
// the control interface's changes.
import { canonicalIp } from "./address.js";

export class ScenarioError extends Error {}

export type Json = unknown;

export class Reader {
  constructor(readonly where: string) {}

  fail(message: string): never {
    throw new ScenarioError(`${this.where}: ${message}`);
  }

  object(value: Json, allowed: readonly string[]): Record<string, Json> {
    if (typeof value !== "object" || value === null || Array.isArray(value)) this.fail("must be an object");
    const record = value as Record<string, Json>;
    for (const key of Object.keys(record)) {
      if (!allowed.includes(key)) this.fail(`unknown member "${key}" (known: ${allowed.join(", ")})`);
    }
    return record;
  }

  at(member: string | number): Reader {
    return new Reader(typeof member === "number" ? `${this.where}[${member}]` : `${this.where}.${member}`);
  }
}

export function str(r: Reader, v: Json, fallback?: string): string {
  if (v === undefined && fallback !== undefined) return fallback;
  if (typeof v !== "string") r.fail("must be a string");
  return v;
}

export function oneOf<T extends string>(r: Reader, v: Json, options: readonly T[], fallback: T): T {
  if (v === undefined) return fallback;
  if (typeof v !== "string" || !options.includes(v as T)) r.fail(`must be one of ${options.join(", ")}`);
  return v as T;
}

export function int(r: Reader, v: Json, min: number, max: number, fallback?: number): number {
  if (v === undefined && fallback !== undefined) return fallback;
  if (typeof v !== "number" || !Number.isInteger(v) || v < min || v > max) r.fail(`must be a whole number from ${min} to ${max}`);
  return v;
}

export function optInt(r: Reader, v: Json, min: number, max: number): number | null {
  return v === undefined || v === null ? null : int(r, v, min, max);
}

export function num(r: Reader, v: Json, min: number, max: number, fallback?: number): number {
  if (v === undefined && fallback !== undefined) return fallback;
  if (typeof v !== "number" || !Number.isFinite(v) || v < min || v > max) r.fail(`must be a number from ${min} to ${max}`);
  return v;
}

export function bool(r: Reader, v: Json, fallback?: boolean): boolean {
  if (v === undefined && fallback !== undefined) return fallback;
  if (typeof v !== "boolean") r.fail("must be true or false");
  return v;
}

export function arr(r: Reader, v: Json, fallback?: Json[]): Json[] {
  if (v === undefined && fallback !== undefined) return fallback;
  if (!Array.isArray(v)) r.fail("must be an array");
  return v;
}

export function strings(r: Reader, v: Json, fallback?: string[]): string[] {
  if (v === undefined && fallback !== undefined) return [...fallback];
  return arr(r, v).map((s, i) => str(r.at(i), s));
}

export function ip(r: Reader, v: Json): string {
  const text = str(r, v);
  const canonical = canonicalIp(text);
  if (canonical === null) r.fail(`"${text}" is not an IP address`);
  return canonical;
}
