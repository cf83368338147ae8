import { describe, expect, it } from 'vitest';
import type { FeedEvent } from '../../cloud/feed_event';
import { bellAlerts } from './bell_alerts';

const NOW = new Date(2026, 7, 13, 15, 0);

function event(id: string, level: FeedEvent['level'], date = 'Aug 13, 2026'): FeedEvent {
  return { id, kind: 'system', level, title: id, detail: '', tags: [], time: '09:00', date };
}

describe('bell alerts', () => {
  const events = [
    event('ok', 'ok'),
    event('info', 'info'),
    event('warn', 'warn'),
    event('crit', 'crit'),
    event('yesterday', 'crit', 'Aug 12, 2026'),
    event('tomorrow', 'crit', 'Aug 14, 2026'),
    event('undated', 'crit', '—'),
  ];

  it.each([
    ['none', []],
    ['critical', ['crit', 'tomorrow']],
    ['all', ['crit', 'tomorrow', 'warn', 'info']],
  ] as const)('level "%s" lets through %j, most severe first', (level, ids) => {
    expect(bellAlerts(events, level, NOW).map((e) => e.id)).toEqual(ids);
  });

  it('keeps the first 8', () => {
    const many = Array.from({ length: 11 }, (_, i) => event(`w${i}`, 'warn'));
    expect(bellAlerts(many, 'all', NOW).map((e) => e.id)).toEqual(many.slice(0, 8).map((e) => e.id));
  });
});
