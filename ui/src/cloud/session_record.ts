// The signed-in session record in web storage: local storage when the user
// asked to be remembered, the per-run session storage otherwise, never both.

import { isObject } from './json_read';

export const SESSION_KEY = 'kalveron-link.session';
export const SESSION_DAYS_KEY = 'kalveron-link.session-days';
/** Raised on the document whenever the session record is written or removed. */
export const SESSION_CHANGE_EVENT = 'kalveron-link-session-change';

export const DAY_MS = 86_400_000;
const DEFAULT_SESSION_DAYS = 30;

export type SessionDays = 0 | 1 | 7 | 30;

export interface SessionRecord {
  /** The address as typed, trimmed, in the case typed. */
  email: string;
  org: string;
  role: string;
  /** Milliseconds since the epoch after which the record is void; null when it never expires. */
  expiresAt: number | null;
}

export interface StoredSession {
  record: SessionRecord;
  remembered: boolean;
}

/** The sign-in lifetime in days; anything but 1, 7, 30 or 0 counts as 30. */
export function readSessionDays(): SessionDays {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(SESSION_DAYS_KEY);
  } catch {
    // unreadable storage counts as no choice made
  }
  switch (stored) {
    case '0':
      return 0;
    case '1':
      return 1;
    case '7':
      return 7;
    default:
      return DEFAULT_SESSION_DAYS;
  }
}

export function writeSessionDays(days: SessionDays): void {
  localStorage.setItem(SESSION_DAYS_KEY, String(days));
}

/** Expiry of a record written now with this lifetime. */
export function expiryFor(days: SessionDays, now: number): number | null {
  return days === 0 ? null : now + days * DAY_MS;
}

function parseRecord(text: string): SessionRecord | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(value) || typeof value.email !== 'string' || value.email === '') return null;
  const { expiresAt } = value;
  if (expiresAt !== null && (typeof expiresAt !== 'number' || !Number.isFinite(expiresAt))) return null;
  return {
    email: value.email,
    org: typeof value.org === 'string' ? value.org : '',
    role: typeof value.role === 'string' ? value.role : '',
    expiresAt,
  };
}

function rawRecord(storage: () => Storage): string | null {
  try {
    return storage().getItem(SESSION_KEY);
  } catch {
    return null;
  }
}

/** The stored text of the record: local storage first, then session storage. */
export function storedSessionText(): { text: string; remembered: boolean } | null {
  const local = rawRecord(() => localStorage);
  if (local !== null) return { text: local, remembered: true };
  const session = rawRecord(() => sessionStorage);
  return session !== null ? { text: session, remembered: false } : null;
}

/** The stored record as it is, expired or not; unreadable content counts as none. */
export function readStoredSession(): StoredSession | null {
  const stored = storedSessionText();
  if (stored === null) return null;
  const record = parseRecord(stored.text);
  return record === null ? null : { record, remembered: stored.remembered };
}

export function isExpired(record: SessionRecord, now: number): boolean {
  return record.expiresAt !== null && now > record.expiresAt;
}

export function signalSessionChange(): void {
  document.dispatchEvent(new Event(SESSION_CHANGE_EVENT));
}

/** Writes the record to the storage "remember" picks, clears the other, and signals. */
export function writeSessionRecord(record: SessionRecord, remember: boolean): void {
  const [keep, drop] = remember ? [localStorage, sessionStorage] : [sessionStorage, localStorage];
  drop.removeItem(SESSION_KEY);
  keep.setItem(SESSION_KEY, JSON.stringify(record));
  signalSessionChange();
}

/** Removes the record from both storages (without signalling). */
export function removeSessionRecord(): void {
  for (const storage of [() => localStorage, () => sessionStorage]) {
    try {
      storage().removeItem(SESSION_KEY);
    } catch {
      // storage that cannot be reached holds nothing to remove
    }
  }
}
