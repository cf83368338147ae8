// The signed-in account's notices on the cloud service: one copy for the bell,
// the activity page and the overview, fetched when the first of them looks,
// every 60 s while any looks, when the account changes and when an invitation
// was answered.

import { useSyncExternalStore } from 'react';
import { isUnreadNotice } from '../app/layout/bell_alerts';
import { createListeners, everyInterval, type Every } from '../app/store_listeners';
import type { FeedEvent } from './feed_event';
import { SESSION_CHANGE_EVENT, signedInEmail } from './session';
import { fetchNotices, markNoticesRead, NOTICES_CHANGE_EVENT } from './workspace_store';

export const NOTICE_POLL_MS = 60_000;

export interface NoticesSnapshot {
  list: readonly FeedEvent[];
  unread: number;
}

export const NO_NOTICES: NoticesSnapshot = { list: [], unread: 0 };

/** The same notices with every unread one shown as read; the same snapshot when none was unread. */
export function markedAllRead(notices: NoticesSnapshot): NoticesSnapshot {
  if (notices.unread === 0 && !notices.list.some(isUnreadNotice)) return notices;
  return { list: notices.list.map((notice) => (isUnreadNotice(notice) ? { ...notice, level: 'info' } : notice)), unread: 0 };
}

export interface NoticesDeps {
  fetch(email: string | null): Promise<{ notices: FeedEvent[]; unread: number }>;
  markRead(email: string | null): Promise<unknown>;
  email(): string | null;
  /** Runs `tick` every `ms`; answers the function that stops it. */
  every?: Every;
  /** Where the session and invitation signals are raised. */
  signals?: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
}

export class NoticesStore {
  private snapshot: NoticesSnapshot = NO_NOTICES;
  private asked = 0;
  private stopWatching: (() => void) | null = null;
  private readonly listeners = createListeners({ first: () => this.start(), last: () => this.stop() });
  private readonly every: Every;

  constructor(private readonly deps: NoticesDeps) {
    this.every = deps.every ?? everyInterval;
  }

  readonly subscribe = (listener: () => void): (() => void) => this.listeners.subscribe(listener);
  readonly getSnapshot = (): NoticesSnapshot => this.snapshot;

  private set(next: NoticesSnapshot): void {
    if (next === this.snapshot) return;
    this.snapshot = next;
    this.listeners.notify();
  }

  /** Fetches the notices now; a failed fetch shows none. */
  async refresh(): Promise<void> {
    this.asked += 1;
    const asked = this.asked;
    let next: NoticesSnapshot;
    try {
      const answer = await this.deps.fetch(this.deps.email());
      next = { list: answer.notices, unread: answer.unread };
    } catch {
      next = NO_NOTICES;
    }
    // Only the newest fetch counts: an answer for an earlier account or state never lands after a newer one.
    if (asked === this.asked) this.set(next);
  }

  /** Shows every notice read at once and tells the service; a refusal is noticed by the next fetch. */
  markAllRead(): void {
    this.set(markedAllRead(this.snapshot));
    this.deps.markRead(this.deps.email()).catch(() => undefined);
  }

  private start(): void {
    const refresh = () => void this.refresh();
    const signals = this.deps.signals ?? document;
    const stopTimer = this.every(NOTICE_POLL_MS, refresh);
    signals.addEventListener(NOTICES_CHANGE_EVENT, refresh);
    signals.addEventListener(SESSION_CHANGE_EVENT, refresh);
    this.stopWatching = () => {
      stopTimer();
      signals.removeEventListener(NOTICES_CHANGE_EVENT, refresh);
      signals.removeEventListener(SESSION_CHANGE_EVENT, refresh);
    };
    refresh();
  }

  private stop(): void {
    this.stopWatching?.();
    this.stopWatching = null;
  }
}

export function createNoticesStore(deps: NoticesDeps): NoticesStore {
  return new NoticesStore(deps);
}

export const noticesStore = createNoticesStore({
  // Looked up at each call, so that a test's stand-in for the workspace store serves.
  fetch: (email) => fetchNotices(email),
  markRead: (email) => markNoticesRead(email),
  email: () => signedInEmail(),
});

/** The account's notices; the first reader starts the fetching. */
export function useNotices(store: NoticesStore = noticesStore): NoticesSnapshot {
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}
