import { useCallback, useRef, useState } from 'react';

// Remembered view state (filter texts, toggles) that outlives a restart, kept
// as JSON text in local storage.

export const UI_MEMORY_PREFIX = 'kalveron-link.ui.';

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/**
 * The remembered value read back: a missing item, unparsable text, or a value
 * of another shape than the default gives the default.
 */
export function parseUiMemory<T extends Json>(stored: string | null, fallback: T): T {
  if (stored === null) return fallback;
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return fallback;
  }
  if (fallback !== null) {
    if (value === null || typeof value !== typeof fallback) return fallback;
    if (Array.isArray(value) !== Array.isArray(fallback)) return fallback;
  }
  return value as T;
}

export function readUiMemory<T extends Json>(name: string, fallback: T): T {
  let stored: string | null = null;
  try {
    stored = window.localStorage.getItem(UI_MEMORY_PREFIX + name);
  } catch {
    // unreadable storage: the default stands
  }
  return parseUiMemory(stored, fallback);
}

export function writeUiMemory(name: string, value: Json): void {
  try {
    window.localStorage.setItem(UI_MEMORY_PREFIX + name, JSON.stringify(value));
  } catch {
    // losing a remembered filter is harmless
  }
}

export type UiMemorySetter<T> = (next: T | ((previous: T) => T)) => void;

/** The type of an item given its default: `''` stands for any text, `false` for any boolean. */
export type Widened<T> = T extends string ? string : T extends number ? number : T extends boolean ? boolean : T;

/** A remembered item: its value and a setter that stores at once. */
export function useUiMemory<D extends Json>(name: string, fallback: D): [Widened<D>, UiMemorySetter<Widened<D>>] {
  type T = Widened<D>;
  const read = (item: string): T => readUiMemory<Json>(item, fallback) as T;
  const [held, setHeld] = useState(() => ({ name, value: read(name) }));
  // A different item name reads that item afresh, in the same render.
  let current = held;
  if (held.name !== name) {
    current = { name, value: read(name) };
    setHeld(current);
  }
  const latest = useRef(current);
  latest.current = current;

  const setValue = useCallback<UiMemorySetter<T>>((next) => {
    const { name: itemName, value: previous } = latest.current;
    const value = typeof next === 'function' ? (next as (previous: T) => T)(previous) : next;
    latest.current = { name: itemName, value };
    writeUiMemory(itemName, value as Json);
    setHeld({ name: itemName, value });
  }, []);

  return [current.value, setValue];
}
