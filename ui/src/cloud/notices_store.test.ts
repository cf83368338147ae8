import { describe, expect, it, vi } from 'vitest';
import type { FeedEvent } from './feed_event';
import { markedAllRead, NO_NOTICES, NOTICE_POLL_MS, createNoticesStore, type NoticesSnapshot } from './notices_store';
import { SESSION_CHANGE_EVENT } from './session';
import { NOTICES_CHANGE_EVENT } from './workspace_store';

function notice(id: string, level: FeedEvent['level']): FeedEvent {
  return { id, kind: 'system', level, title: id, detail: '', tags: [], time: '10:00', date: 'Dec 18, 2026', notice: true };
}

describe('marking every notice read', () => {
  const unread = notice('n1', 'warn');
  const read = notice('n2', 'info');
  const cases: [string, NoticesSnapshot, NoticesSnapshot][] = [
    ['unread ones become read, the rest stay', { list: [unread, read], unread: 1 }, { list: [{ ...unread, level: 'info' }, read], unread: 0 }],
    ['a count the service sent without unread entries goes to 0', { list: [read], unread: 3 }, { list: [read], unread: 0 }],
    ['an unread entry counted as 0 still shows read', { list: [unread], unread: 0 }, { list: [{ ...unread, level: 'info' }], unread: 0 }],
    ['nothing at all', NO_NOTICES, NO_NOTICES],
  ];
  it.each(cases)('%s', (_name, before, after) => {
    expect(markedAllRead(before)).toEqual(after);
  });

  it('answers the same snapshot when nothing was unread, so that readers do not render again', () => {
    const notices = { list: [read], unread: 0 };
    expect(markedAllRead(notices)).toBe(notices);
  });
});

interface Ask {
  email: string | null;
  resolve: (answer: { notices: FeedEvent[]; unread: number }) => void;
  reject: (error: Error) => void;
}

function setup() {
  const asks: Ask[] = [];
  const marks: (string | null)[] = [];
  const timer: { tick: (() => void) | null; period: number | null; stops: number } = { tick: null, period: null, stops: 0 };
  const account = { email: 'op@example.com' as string | null };
  const signals = new EventTarget();
  const store = createNoticesStore({
    fetch: (email) =>
      new Promise((resolve, reject) => {
        asks.push({ email, resolve, reject });
      }),
    markRead: async (email) => {
      marks.push(email);
      throw new Error('service refused');
    },
    email: () => account.email,
    every: (ms, tick) => {
      timer.tick = tick;
      timer.period = ms;
      return () => {
        timer.tick = null;
        timer.stops += 1;
      };
    },
    signals,
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { store, asks, marks, timer, account, signals, settle };
}

describe('the notices store', () => {
  it('fetches once for every reader, again every 60 s while one reads, and stops with the last', async () => {
    const t = setup();
    expect(t.asks).toHaveLength(0);
    const bell = vi.fn();
    const stopBell = t.store.subscribe(bell);
    const stopPage = t.store.subscribe(() => undefined);
    expect(t.asks.map((ask) => ask.email)).toEqual(['op@example.com']);
    expect(t.timer.period).toBe(NOTICE_POLL_MS);

    t.asks[0]?.resolve({ notices: [notice('n1', 'warn')], unread: 1 });
    await t.settle();
    expect(t.store.getSnapshot()).toEqual({ list: [notice('n1', 'warn')], unread: 1 });
    expect(bell).toHaveBeenCalledTimes(1);

    t.timer.tick?.();
    expect(t.asks).toHaveLength(2);
    stopBell();
    expect(t.timer.stops).toBe(0);
    stopPage();
    expect(t.timer.stops).toBe(1);
    // Signals after the last reader left fetch nothing.
    t.signals.dispatchEvent(new Event(NOTICES_CHANGE_EVENT));
    expect(t.asks).toHaveLength(2);
  });

  it.each([
    ['an invitation was answered', NOTICES_CHANGE_EVENT],
    ['the account changed', SESSION_CHANGE_EVENT],
  ])('fetches again when %s', (_name, signal) => {
    const t = setup();
    t.store.subscribe(() => undefined);
    t.account.email = 'other@example.com';
    t.signals.dispatchEvent(new Event(signal));
    expect(t.asks.map((ask) => ask.email)).toEqual(['op@example.com', 'other@example.com']);
  });

  it('keeps only the newest answer, and shows none after a failed fetch', async () => {
    const t = setup();
    t.store.subscribe(() => undefined);
    t.account.email = 'other@example.com';
    t.signals.dispatchEvent(new Event(SESSION_CHANGE_EVENT));
    const [older, newer] = t.asks;
    newer?.resolve({ notices: [notice('theirs', 'info')], unread: 0 });
    await t.settle();
    older?.resolve({ notices: [notice('mine', 'warn')], unread: 1 });
    await t.settle();
    expect(t.store.getSnapshot().list.map((n) => n.id)).toEqual(['theirs']);

    t.timer.tick?.();
    t.asks[2]?.reject(new Error('offline'));
    await t.settle();
    expect(t.store.getSnapshot()).toEqual(NO_NOTICES);
  });

  it('shows every notice read at once and tells the service for the signed-in account; a refusal changes nothing shown', async () => {
    const t = setup();
    const reader = vi.fn();
    t.store.subscribe(reader);
    t.asks[0]?.resolve({ notices: [notice('n1', 'warn'), notice('n2', 'info')], unread: 1 });
    await t.settle();
    t.store.markAllRead();
    await t.settle();
    expect(t.marks).toEqual(['op@example.com']);
    expect(t.store.getSnapshot()).toEqual({ list: [notice('n1', 'info'), notice('n2', 'info')], unread: 0 });
    expect(reader).toHaveBeenCalledTimes(2);
  });
});

describe('by default the notices store', () => {
  it('listens on the document, where the workspace store says an invitation was answered', async () => {
    const fetches: string[] = [];
    const store = createNoticesStore({
      fetch: async () => {
        fetches.push('fetch');
        return { notices: [], unread: 0 };
      },
      markRead: async () => 0,
      email: () => 'op@example.com',
      every: () => () => undefined,
    });
    const stop = store.subscribe(() => undefined);
    document.dispatchEvent(new Event(NOTICES_CHANGE_EVENT));
    stop();
    document.dispatchEvent(new Event(NOTICES_CHANGE_EVENT));
    expect(fetches).toHaveLength(2);
  });
});
