import { describe, expect, it } from 'vitest';
import type { FeedEvent } from '../../cloud/feed_event';
import { MONTH_ABBREVIATIONS } from '../../cloud/feed_time';
import {
  activitySummary,
  alertTone,
  filterActivity,
  parseRange,
  parseSubject,
  widening,
  type ActivityFilter,
} from './activity_filters';

// Noon, so that no day boundary lies within a few hours of "now".
const NOW = new Date(2026, 7, 13, 12, 0);

function dayBack(days: number): string {
  const day = new Date(NOW.getFullYear(), NOW.getMonth(), NOW.getDate() - days);
  return `${MONTH_ABBREVIATIONS[day.getMonth()]} ${String(day.getDate()).padStart(2, '0')}, ${day.getFullYear()}`;
}

function entry(id: string, fields: Partial<FeedEvent> & { daysBack?: number }): FeedEvent {
  const { daysBack = 0, ...rest } = fields;
  return { id, kind: 'system', level: 'ok', title: id, detail: '', tags: [], time: '10:00', date: dayBack(daysBack), ...rest };
}

// The page's list: notices first, then the workspace's events, newest first.
const NOTICE = entry('notice', { notice: true, level: 'warn', title: 'Helmor 2.6.1 is out', tags: ['Recon Division'], daysBack: 1, time: '09:15' });
const INSTALLED = entry('installed', { kind: 'build', title: 'Helmor 2.6.1 → AB12CD34', tags: ['AB12CD34', 'Helmor 2.6.1'], time: '11:40' });
const LOW_BATTERY = entry('battery', { kind: 'battery', level: 'crit', title: 'Low battery', detail: '18 % at landing', tags: ['C40F8B23'] });
const NO_LINK = entry('device', { kind: 'device', level: 'warn', title: 'No flight controller link', daysBack: 1 });
const SAVED = entry('config', { kind: 'config', title: 'Configuration saved', daysBack: 6 });
const OPENED = entry('link', { kind: 'link', level: 'info', title: 'Public address opened', daysBack: 7 });
const AHEAD = entry('ahead', { title: 'Clock ahead', daysBack: -2 });
const UNDATED = entry('undated', { title: 'Undated', date: '—', time: '—' });
const LIST = [NOTICE, INSTALLED, LOW_BATTERY, NO_LINK, SAVED, OPENED, AHEAD, UNDATED];

const ALL: ActivityFilter = { query: '', subject: 'all', range: 'all' };
const ids = (list: readonly FeedEvent[]) => list.map((e) => e.id);

describe('filter', () => {
  it.each<[string, Partial<ActivityFilter>, string[]]>([
    ['nothing set lists everything', {}, ids(LIST)],
    ['a drone id carried only as a tag', { query: 'c40f8b23' }, ['battery']],
    ['the detail, ignoring case', { query: 'AT LANDING' }, ['battery']],
    ['title, detail and tags joined by spaces', { query: 'landing c40f' }, ['battery']],
    ['a title word in a notice and an event', { query: 'helmor' }, ['notice', 'installed']],
    ['spaces alone search nothing', { query: '   ' }, ids(LIST)],
    ['a text found nowhere', { query: 'zeppelin' }, []],
    ['notifications: the notices only', { subject: 'notifications' }, ['notice']],
    ['a kind: that kind, notices of it included', { subject: 'system' }, ['notice', 'ahead', 'undated']],
    ['another kind', { subject: 'build' }, ['installed']],
    ['today, with a future date inside', { range: 'today' }, ['installed', 'battery', 'ahead']],
    ['the week reaches six days back', { range: 'week' }, ['notice', 'installed', 'battery', 'device', 'config', 'ahead']],
    ['all three at once', { query: 'helmor', subject: 'notifications', range: 'week' }, ['notice']],
  ])('%s', (_name, filter, expected) => {
    expect(ids(filterActivity(LIST, { ...ALL, ...filter }, NOW))).toEqual(expected);
  });

  it.each([
    [null, 'all'],
    ['notifications', 'notifications'],
    ['starlink', 'starlink'],
    ['Starlink', 'all'],
    ['everything', 'all'],
  ])('the address tab %j means the subject %s', (tab, subject) => {
    expect(parseSubject(tab)).toBe(subject);
  });

  it.each([
    ['today', 'today'],
    ['all', 'all'],
    ['month', 'week'],
    ['', 'week'],
  ])('a remembered range %j reads as %s', (stored, range) => {
    expect(parseRange(stored)).toBe(range);
  });
});

describe('widening link', () => {
  it.each<[string, Partial<ActivityFilter>, { range: string; count: number; label: string } | null]>([
    ['today offers the week with what it adds', { range: 'today' }, { range: 'week', count: 3, label: 'showRangeWeek' }],
    ['the week offers all time, undated entries included', { range: 'week' }, { range: 'all', count: 2, label: 'showRangeAll' }],
    ['all time offers nothing', { range: 'all' }, null],
    ['only what passes the search counts', { range: 'today', query: 'helmor' }, { range: 'week', count: 1, label: 'showRangeWeek' }],
    ['only what passes the subject counts', { range: 'week', subject: 'link' }, { range: 'all', count: 1, label: 'showRangeAll' }],
    ['nothing more to show, no link', { range: 'today', subject: 'battery' }, null],
  ])('%s', (_name, filter, expected) => {
    expect(widening(LIST, { ...ALL, ...filter }, NOW)).toEqual(expected);
  });
});

describe('summary cards', () => {
  it.each<[string, FeedEvent[], ReturnType<typeof activitySummary>, string]>([
    [
      // The notice dated yesterday makes yesterday the day, although today has events.
      'a notice dated yesterday counts yesterday',
      LIST,
      { day: dayBack(1), alerts: 2, critical: 0, notifications: 2, events: 2, builds: 0, lastAt: '09:15' },
      'amber',
    ],
    [
      'without notices the newest event gives the day',
      LIST.slice(1),
      { day: dayBack(0), alerts: 1, critical: 1, notifications: 1, events: 2, builds: 1, lastAt: '11:40' },
      'red',
    ],
    [
      'a quiet day is green',
      [SAVED, OPENED],
      { day: dayBack(6), alerts: 0, critical: 0, notifications: 0, events: 1, builds: 0, lastAt: '10:00' },
      'green',
    ],
    [
      'an empty list counts today, with no last time',
      [],
      { day: dayBack(0), alerts: 0, critical: 0, notifications: 0, events: 0, builds: 0, lastAt: null },
      'green',
    ],
  ])('%s', (_name, list, expected, tone) => {
    const summary = activitySummary(list, NOW);
    expect(summary).toEqual(expected);
    expect(alertTone(summary)).toBe(tone);
  });
});
