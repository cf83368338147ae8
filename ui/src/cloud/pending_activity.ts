// Activity records the service has not taken yet, kept per account so that
// what the user did while the service was out of reach is sent later.

import type { ActivityRecord } from './cloud_api';
import { CloudError } from './cloud_errors';
import { isObject } from './json_read';

export const PENDING_KEY_PREFIX = 'kalveron.korvane.activity.pending.';
export const PENDING_LIMIT = 100;

export function pendingKey(identity: string): string {
  return PENDING_KEY_PREFIX + encodeURIComponent(identity);
}

function isRecord(value: unknown): value is ActivityRecord {
  return (
    isObject(value) &&
    typeof value.kind === 'string' &&
    typeof value.level === 'string' &&
    typeof value.title === 'string' &&
    typeof value.detail === 'string' &&
    Array.isArray(value.tags) &&
    typeof value.workspace === 'string' &&
    typeof value.by === 'string'
  );
}

export function readPending(identity: string): ActivityRecord[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(pendingKey(identity)) ?? '[]');
    return Array.isArray(value) ? value.filter(isRecord) : [];
  } catch {
    return [];
  }
}

function writePending(identity: string, records: readonly ActivityRecord[]): void {
  try {
    localStorage.setItem(pendingKey(identity), JSON.stringify(records.slice(-PENDING_LIMIT)));
  } catch {
    // Full or unreachable storage: the records wait in nothing but this run's calls.
  }
}

/** Appends a record; the list keeps only its most recent entries. */
export function queuePending(identity: string, record: ActivityRecord): void {
  writePending(identity, [...readPending(identity), record]);
}

/**
 * Whether a send ended the record's life: taken (2xx) or refused for good
 * (4xx). No answer, a 5xx or anything else keeps it for a later try.
 */
export async function delivered(send: () => Promise<unknown>): Promise<boolean> {
  try {
    await send();
    return true;
  } catch (error) {
    const status = error instanceof CloudError ? error.status : null;
    return status !== null && status >= 400 && status < 500;
  }
}

/**
 * Sends every waiting record in order. Records that went stay out of the
 * list; those that did not stay in order, and records queued while this ran
 * are kept too.
 */
export async function deliverPending(identity: string, send: (record: ActivityRecord) => Promise<unknown>): Promise<void> {
  const waiting = readPending(identity);
  if (waiting.length === 0) return;
  const gone: string[] = [];
  for (const record of waiting) {
    if (await delivered(() => send(record))) gone.push(JSON.stringify(record));
  }
  if (gone.length === 0) return;
  const remaining: ActivityRecord[] = [];
  for (const record of readPending(identity)) {
    const at = gone.indexOf(JSON.stringify(record));
    if (at >= 0) gone.splice(at, 1);
    else remaining.push(record);
  }
  writePending(identity, remaining);
}
