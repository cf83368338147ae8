import { daysAgo } from '../../cloud/days_ago';
import type { EventLevel, FeedEvent } from '../../cloud/feed_event';
import type { AlertLevel } from '../preferences';

export const BELL_ALERT_LIMIT = 8;

const LEVEL_ORDER: Readonly<Record<EventLevel, number>> = { crit: 0, warn: 1, info: 2, ok: 3 };

/**
 * Today's events that reach the bell at the chosen alert level, most severe
 * first: "critical" lets crit through, "all" everything but ok, "none" nothing.
 */
export function bellAlerts(events: readonly FeedEvent[], level: AlertLevel, now: Date = new Date()): FeedEvent[] {
  if (level === 'none') return [];
  const qualifies = (event: FeedEvent) =>
    daysAgo(event.date, now) <= 0 && (level === 'critical' ? event.level === 'crit' : event.level !== 'ok');
  return events
    .filter(qualifies)
    .sort((a, b) => LEVEL_ORDER[a.level] - LEVEL_ORDER[b.level])
    .slice(0, BELL_ALERT_LIMIT);
}

/** A notice counts as unread until marked: unread ones carry the warn level. */
export function isUnreadNotice(notice: FeedEvent): boolean {
  return notice.level === 'warn';
}

/** The number on the bell: alerts plus unread notices, none when that is 0. */
export function bellBadge(alerts: number, unread: number): number | null {
  const total = alerts + unread;
  return total > 0 ? total : null;
}
