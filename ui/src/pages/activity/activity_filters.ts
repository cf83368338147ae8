// What the activity page lists and counts: the subject, search and range
// filters, the link that widens the range, and the summary cards' figures.

import { daysAgo } from '../../cloud/days_ago';
import { EVENT_KINDS, type EventKind, type FeedEvent } from '../../cloud/feed_event';
import { feedTime } from '../../cloud/feed_time';
import type { CatalogueKey } from '../../i18n/catalogue_en';
import { NOTIFICATIONS_TAB } from '../../app/page_links';

export const ACTIVITY_RANGES = ['today', 'week', 'all'] as const;
export type ActivityRange = (typeof ACTIVITY_RANGES)[number];
export const DEFAULT_RANGE: ActivityRange = 'week';

export const RANGE_LABELS: Readonly<Record<ActivityRange, CatalogueKey>> = {
  today: 'rangeToday',
  week: 'rangeWeek',
  all: 'rangeAll',
};

export type ActivitySubject = 'all' | typeof NOTIFICATIONS_TAB | EventKind;
export const ACTIVITY_SUBJECTS: readonly ActivitySubject[] = ['all', NOTIFICATIONS_TAB, ...EVENT_KINDS];

// The oldest days-ago value each limited range still holds.
const RANGE_DAYS: Readonly<Record<Exclude<ActivityRange, 'all'>, number>> = { today: 0, week: 6 };

export interface ActivityFilter {
  query: string;
  subject: ActivitySubject;
  range: ActivityRange;
}

/** The subject named by the address's `tab`; missing or unknown means all. */
export function parseSubject(tab: string | null): ActivitySubject {
  return ACTIVITY_SUBJECTS.find((subject) => subject === tab) ?? 'all';
}

/** A remembered range read back; anything else is the default. */
export function parseRange(value: string): ActivityRange {
  return ACTIVITY_RANGES.find((range) => range === value) ?? DEFAULT_RANGE;
}

export function matchesSearch(entry: FeedEvent, query: string): boolean {
  const needle = query.trim().toLowerCase();
  if (needle === '') return true;
  return [entry.title, entry.detail, ...entry.tags].join(' ').toLowerCase().includes(needle);
}

export function matchesSubject(entry: FeedEvent, subject: ActivitySubject): boolean {
  if (subject === 'all') return true;
  if (subject === NOTIFICATIONS_TAB) return entry.notice === true;
  return entry.kind === subject;
}

/** Dates in the future count as inside every range; an entry without a date only in "all". */
export function inRange(entry: FeedEvent, range: ActivityRange, now: Date): boolean {
  if (range === 'all') return true;
  return daysAgo(entry.date, now) <= RANGE_DAYS[range];
}

export function filterActivity(entries: readonly FeedEvent[], filter: ActivityFilter, now: Date): FeedEvent[] {
  return entries.filter(
    (entry) => matchesSearch(entry, filter.query) && matchesSubject(entry, filter.subject) && inRange(entry, filter.range, now),
  );
}

export function nextRange(range: ActivityRange): ActivityRange | null {
  if (range === 'today') return 'week';
  if (range === 'week') return 'all';
  return null;
}

export interface Widening {
  range: ActivityRange;
  /** Entries the wider range would add. */
  count: number;
  label: CatalogueKey;
}

/**
 * The offer to widen the range: how many entries pass the search and subject
 * but fall outside the current range and inside the next; null with none.
 */
export function widening(entries: readonly FeedEvent[], filter: ActivityFilter, now: Date): Widening | null {
  const range = nextRange(filter.range);
  if (range === null) return null;
  const count = entries.filter(
    (entry) =>
      matchesSearch(entry, filter.query) &&
      matchesSubject(entry, filter.subject) &&
      !inRange(entry, filter.range, now) &&
      inRange(entry, range, now),
  ).length;
  if (count === 0) return null;
  return { range, count, label: range === 'week' ? 'showRangeWeek' : 'showRangeAll' };
}

export interface ActivitySummary {
  /** The day counted: the first entry's date, or today's with no entries. */
  day: string;
  alerts: number;
  critical: number;
  notifications: number;
  events: number;
  builds: number;
  /** The first entry's time, or null with no entries. */
  lastAt: string | null;
}

/**
 * The summary cards' figures over the day of the list's first entry (a
 * notice when there are any, else the newest event), so that a quiet
 * morning still shows what the last busy day held.
 */
export function activitySummary(entries: readonly FeedEvent[], now: Date): ActivitySummary {
  const first = entries[0];
  const day = first?.date ?? feedTime(now.toISOString()).date;
  const ofDay = entries.filter((entry) => entry.date === day);
  const count = (test: (entry: FeedEvent) => boolean) => ofDay.filter(test).length;
  return {
    day,
    alerts: count((entry) => entry.level === 'crit' || entry.level === 'warn'),
    critical: count((entry) => entry.level === 'crit'),
    notifications: count((entry) => entry.level !== 'ok'),
    events: ofDay.length,
    builds: count((entry) => entry.kind === 'build'),
    lastAt: first?.time ?? null,
  };
}

export type AlertTone = 'red' | 'amber' | 'green';

export function alertTone(summary: Pick<ActivitySummary, 'alerts' | 'critical'>): AlertTone {
  if (summary.critical > 0) return 'red';
  return summary.alerts > 0 ? 'amber' : 'green';
}
