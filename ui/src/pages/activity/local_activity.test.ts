import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FeedEvent } from '../../cloud/feed_event';
import { signOut } from '../../cloud/session';
import { writeSessionRecord } from '../../cloud/session_record';
import { installFakeCloud } from '../../cloud/testing/fake_cloud';
import { WorkspaceStore } from '../../cloud/workspace_store';
import { createLocalActivity, type ActivitySink } from './local_activity';

const ME = 'pilot@example.com';
// 14:05 local time; the date in the feed form follows from it.
const MOMENT = new Date(2026, 7, 3, 14, 5, 30);
const EARLIER: FeedEvent = {
  id: 'demo-1',
  kind: 'battery',
  level: 'warn',
  title: 'Low battery',
  detail: '',
  tags: [],
  time: '09:00',
  date: 'Aug 03, 2026',
};

// The service of one account with one workspace; records titled "refused
// by the service" get a 502 and are not delivered.
function serveWorkspace() {
  return installFakeCloud((request) => {
    switch (request.path) {
      case 'workspaces/':
        return {
          status: 200,
          body: { workspaces: [{ code: 'team', name: 'Team', added: '2026-01-01', manager_email: ME, personal: false }], known: true },
        };
      case 'activity/record/':
        return (request.body as { title: string }).title === 'refused by the service' ? { status: 502 } : { status: 201, body: { id: 1 } };
      case 'activity/':
        return { status: 200, body: { activity: [] } };
      case 'events/':
        return { status: 200, body: { events: [] } };
      default:
        return { status: 200, body: {} };
    }
  });
}

let store: WorkspaceStore;

beforeEach(() => {
  localStorage.clear();
  writeSessionRecord({ email: ME, org: 'Team', role: 'Operator', expiresAt: null }, true);
  store = new WorkspaceStore();
});

afterEach(() => {
  store.stop();
  signOut();
  vi.unstubAllGlobals();
});

describe('recording activity', () => {
  it('shows the items at once, in order, and keeps only those the service did not take', async () => {
    const cloud = serveWorkspace();
    await store.refresh();
    const local = createLocalActivity([EARLIER], store, () => MOMENT);
    const told = vi.fn();
    local.subscribe(told);

    const delivery = local.record('device', 'ok', [
      { title: 'SD card locked on AB12CD34', tags: ['AB12CD34'] },
      { title: 'refused by the service', kind: 'system' },
    ]);
    // Before any delivery has happened.
    const stamp = MOMENT.getTime();
    expect(local.getSnapshot()).toEqual([
      { id: `local-${stamp}-0`, kind: 'device', level: 'ok', time: '14:05', date: 'Aug 03, 2026', title: 'SD card locked on AB12CD34', detail: '', tags: ['AB12CD34'] },
      { id: `local-${stamp}-1`, kind: 'system', level: 'ok', time: '14:05', date: 'Aug 03, 2026', title: 'refused by the service', detail: '', tags: [] },
      EARLIER,
    ]);
    expect(told).toHaveBeenCalledTimes(1);
    const refreshesBefore = cloud.requests.filter((r) => r.path === 'activity/').length;

    await delivery;
    // Both sent at once (the refresh then tries the queued one again).
    expect(cloud.requests.filter((r) => r.path === 'activity/record/').slice(0, 2).map((r) => r.body)).toEqual([
      { kind: 'device', level: 'ok', title: 'SD card locked on AB12CD34', detail: '', tags: ['AB12CD34'], workspace: 'team', by: ME },
      { kind: 'system', level: 'ok', title: 'refused by the service', detail: '', tags: [], workspace: 'team', by: ME },
    ]);
    expect(cloud.requests.filter((r) => r.path === 'activity/').length).toBe(refreshesBefore + 1);
    expect(local.getSnapshot().map((e) => e.id)).toEqual([`local-${stamp}-1`, 'demo-1']);
  });

  it('without an active workspace everything stays local', async () => {
    const cloud = installFakeCloud(() => ({ status: 200, body: { workspaces: [], known: true } }));
    const local = createLocalActivity([], store, () => MOMENT);
    await local.record('config', 'info', [{ title: 'Configuration applied' }]);
    expect(local.getSnapshot().map((e) => e.title)).toEqual(['Configuration applied']);
    expect(cloud.requests.some((r) => r.path === 'activity/record/')).toBe(false);
  });

  it('gives two recordings in the same millisecond their own ids', async () => {
    const refused: ActivitySink = { recordActivity: async () => false, refresh: async () => {} };
    const local = createLocalActivity([], refused, () => MOMENT);
    await local.record('system', 'ok', [{ title: 'first' }]);
    await local.record('system', 'ok', [{ title: 'second' }]);
    const [second, first] = local.getSnapshot().map((e) => e.id);
    expect(second).not.toBe(first);
  });

  it('counts a failing record call as not delivered and survives a failing refresh', async () => {
    const flaky: ActivitySink = {
      recordActivity: async (entry) => {
        if (entry.title === 'throws') throw new Error('offline');
        return true;
      },
      refresh: () => Promise.reject(new Error('refresh failed')),
    };
    const local = createLocalActivity([], flaky, () => MOMENT);
    await local.record('link', 'warn', [{ title: 'throws' }, { title: 'taken' }]);
    expect(local.getSnapshot().map((e) => e.title)).toEqual(['throws']);
  });
});
