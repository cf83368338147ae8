import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cloudApi, type ActivityRecord } from './cloud_api';
import { deliverPending, pendingKey, queuePending, readPending } from './pending_activity';
import { installFakeCloud, type FakeReply } from './testing/fake_cloud';

const ME = 'pilot+ops@example.com';

const record = (title: string): ActivityRecord => ({
  kind: 'system',
  level: 'ok',
  title,
  detail: '',
  tags: [],
  workspace: 'ops',
  by: ME,
});

const titles = (records: readonly ActivityRecord[]) => records.map((r) => r.title);
const send = (r: ActivityRecord) => cloudApi.recordActivity(r);

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe('pending activity', () => {
  it('is kept per account under the encoded identity', () => {
    queuePending(ME, record('one'));
    expect(localStorage.getItem('kalveron.korvane.activity.pending.pilot%2Bops%40example.com')).not.toBeNull();
    expect(pendingKey(ME)).toBe('kalveron.korvane.activity.pending.pilot%2Bops%40example.com');
    expect(readPending('other@example.com')).toEqual([]);
  });

  it('keeps the 100 most recent: the 101st pushes out the oldest', () => {
    for (let i = 1; i <= 101; i += 1) queuePending(ME, record(`r${i}`));
    const kept = readPending(ME);
    expect(kept).toHaveLength(100);
    expect([kept[0]?.title, kept[99]?.title]).toEqual(['r2', 'r101']);
  });

  it('delivery drops what was taken or refused and keeps the rest in order', async () => {
    const replies: Record<string, FakeReply> = {
      taken: { status: 201 },
      refused: { status: 422, body: { error: 'bad kind' } },
      unauthorised: { status: 401 },
      broken: { status: 502 },
      failing: { status: 500 },
      lost: 'offline',
      later: { status: 503 },
    };
    for (const title of Object.keys(replies)) queuePending(ME, record(title));
    const cloud = installFakeCloud((request) => replies[(request.body as ActivityRecord).title] ?? { status: 200 });
    await deliverPending(ME, send);
    expect(titles(cloud.requests.map((r) => r.body as ActivityRecord))).toEqual(Object.keys(replies));
    expect(titles(readPending(ME))).toEqual(['broken', 'failing', 'lost', 'later']);
  });

  it('records queued while a delivery runs are kept', async () => {
    queuePending(ME, record('old'));
    queuePending(ME, record('old'));
    installFakeCloud(async (request) => {
      queuePending(ME, record('new'));
      return (request.body as ActivityRecord).title === 'old' ? { status: 200 } : { status: 502 };
    });
    await deliverPending(ME, send);
    expect(titles(readPending(ME))).toEqual(['new', 'new']);
  });

  it('an unreadable list counts as empty', () => {
    localStorage.setItem(pendingKey(ME), '{not a list');
    expect(readPending(ME)).toEqual([]);
    localStorage.setItem(pendingKey(ME), JSON.stringify([record('ok'), { title: 'half' }]));
    expect(titles(readPending(ME))).toEqual(['ok']);
  });
});
