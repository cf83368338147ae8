import { describe, expect, it } from 'vitest';
import type { ActivityItem, DownloadEvent, NoticeRecord } from './cloud_api';
import { activityToFeedEvent, downloadToFeedEvent, noticeToFeedEvent } from './feed_event';

const at = new Date(2026, 7, 3, 9, 5).toISOString();

const item = (over: Partial<ActivityItem>): ActivityItem => ({
  id: '7',
  at,
  kind: 'config',
  level: 'warn',
  title: 'Settings copied',
  detail: 'to 3 drones',
  by: null,
  tags: [],
  ...over,
});

describe('activity items', () => {
  it.each<[string, Partial<ActivityItem>, Partial<ReturnType<typeof activityToFeedEvent>>]>([
    ['kept as sent', {}, { id: 'ws:7', kind: 'config', level: 'warn', detail: 'to 3 drones' }],
    ['kind flight shows as system', { kind: 'flight' }, { kind: 'system' }],
    ['an unknown kind shows as system', { kind: 'weather' }, { kind: 'system' }],
    ['level fatal shows as ok', { level: 'fatal' }, { level: 'ok' }],
    ['no level shows as ok', { level: null }, { level: 'ok' }],
    ['the author joins the detail', { by: 'a@b.io' }, { detail: 'to 3 drones · by a@b.io' }],
    ['the author alone', { by: 'a@b.io', detail: '' }, { detail: 'by a@b.io' }],
    ['local time and date', {}, { time: '09:05', date: 'Aug 03, 2026' }],
    ['no moment', { at: null }, { time: '—', date: '—' }],
    ['an unreadable moment', { at: 'yesterday' }, { time: '—', date: '—' }],
  ])('%s', (_name, over, expected) => {
    expect(activityToFeedEvent(item(over))).toMatchObject(expected);
  });
});

describe('download events', () => {
  const bare: DownloadEvent = {
    id: 'd1',
    at: null,
    build: null,
    hardware: null,
    ip: null,
    city: null,
    country: null,
    workspace: null,
  };

  it('with nothing known', () => {
    expect(downloadToFeedEvent(bare)).toEqual({
      id: 'dl:d1',
      kind: 'build',
      level: 'ok',
      title: 'A build downloaded by unknown hardware',
      detail: '',
      tags: [],
      time: '—',
      date: '—',
    });
  });

  it('with everything known', () => {
    const event = downloadToFeedEvent(
      {
        ...bare,
        at,
        build: '2026-08-01 helmor-2.4.1',
        hardware: 'a1b2c3d4e5f60718293a4b5c6d7e8f90',
        ip: '203.0.113.7',
        city: 'Lviv',
        country: 'Ukraine',
        workspace: { code: 'north-field_1234567', name: null },
      },
      (code) => (code === 'north-field_1234567' ? 'North Field' : null),
    );
    expect(event).toMatchObject({
      title: 'helmor-2.4.1 downloaded by A1B2C3D4',
      detail: 'from 203.0.113.7 · Lviv, Ukraine · North Field',
      tags: ['helmor-2.4.1', 'north-field_1234567', 'A1B2C3D4'],
      time: '09:05',
    });
  });

  it('with only a country', () => {
    expect(downloadToFeedEvent({ ...bare, country: 'Poland' }).detail).toBe('Poland');
  });
});

describe('notices', () => {
  const notice: NoticeRecord = {
    id: '12',
    at,
    title: 'Invitation',
    body: 'You were added',
    read: false,
    kind: 'member',
    workspace: { code: 'ops', name: null },
    pending: false,
  };
  it.each<[string, Partial<NoticeRecord>, Partial<ReturnType<typeof noticeToFeedEvent>>]>([
    ['unread', {}, { id: 'notice-12', kind: 'system', level: 'warn', detail: 'You were added', tags: ['Ops Team'], notice: true }],
    ['read', { read: true }, { level: 'info' }],
    ['a workspace sent with its name', { workspace: { code: 'x', name: 'Named' } }, { tags: ['Named'] }],
    ['an unknown workspace code', { workspace: { code: 'elsewhere', name: null } }, { tags: ['elsewhere'] }],
    ['no workspace', { workspace: null }, { tags: [] }],
  ])('%s', (_name, over, expected) => {
    expect(noticeToFeedEvent({ ...notice, ...over }, (code) => (code === 'ops' ? 'Ops Team' : null))).toMatchObject(expected);
  });

  // Only an invitation still open, naming its workspace, can be answered.
  it.each<[string, Partial<NoticeRecord>, string | undefined]>([
    ['an open invitation', { kind: 'invite', pending: true }, 'ops'],
    ['an answered invitation', { kind: 'invite', pending: false }, undefined],
    ['an open invitation naming no workspace', { kind: 'invite', pending: true, workspace: null }, undefined],
    ['an invitation whose workspace has only a name', { kind: 'invite', pending: true, workspace: { code: null, name: 'Ops' } }, undefined],
    ['another kind said to be pending', { kind: 'member', pending: true }, undefined],
  ])('%s', (_name, over, expected) => {
    expect(noticeToFeedEvent({ ...notice, ...over }).openInvitation).toBe(expected);
  });
});
