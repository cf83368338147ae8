// How many days back a feed date ("Aug 13, 2026", local calendar) lies:
// 0 today, 1 yesterday, negative in the future.

import { MONTH_ABBREVIATIONS } from './feed_time';

const FEED_DATE = /^([A-Z][a-z]{2}) (\d{1,2}), (\d{4})$/;
const DAY_MS = 86_400_000;

/** Whole days from the date's midnight to today's local midnight; NaN for text that is no date. */
export function daysAgo(date: string, now: Date = new Date()): number {
  const match = FEED_DATE.exec(date.trim());
  if (match === null) return Number.NaN;
  const month = (MONTH_ABBREVIATIONS as readonly string[]).indexOf(match[1] ?? '');
  if (month < 0) return Number.NaN;
  const then = new Date(Number(match[3]), month, Number(match[2]));
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  // Rounded, so that a day made 23 or 25 hours long by a clock change still counts as one.
  return Math.round((today.getTime() - then.getTime()) / DAY_MS);
}
