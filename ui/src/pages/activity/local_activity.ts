// What the user did on this computer, shown at once while the workspace's
// activity log catches up: each recording becomes local feed events first,
// then goes to the service, and the events it took give way to the cloud's
// own copies after the next refresh.

import { useSyncExternalStore } from 'react';
import { createListeners } from '../../app/store_listeners';
import type { EventKind, EventLevel, FeedEvent } from '../../cloud/feed_event';
import { feedTime } from '../../cloud/feed_time';
import { workspaceStore, type ActivityEntry } from '../../cloud/workspace_store';

/** One thing to record; its kind defaults to the recording's. */
export interface ActivityItem {
  title: string;
  detail?: string;
  tags?: readonly string[];
  kind?: EventKind;
}

/** The part of the workspace store that recording needs. */
export interface ActivitySink {
  /** Whether the service took the entry (or refused it for good). */
  recordActivity(entry: ActivityEntry): Promise<boolean>;
  refresh(): Promise<void>;
}

export interface LocalActivity {
  subscribe(listener: () => void): () => void;
  getSnapshot(): readonly FeedEvent[];
  /**
   * Puts the items in front of the local activity at once and delivers them
   * in the background. The answer settles once delivery is over; callers
   * need not wait for it, and it never fails.
   */
  record(defaultKind: EventKind, level: EventLevel, items: readonly ActivityItem[]): Promise<void>;
}

export const LOCAL_ID_PREFIX = 'local-';

/** Whether the service took the entry; a failing call counts as not delivered. */
async function deliver(sink: ActivitySink, entry: ActivityEntry): Promise<boolean> {
  try {
    return await sink.recordActivity(entry);
  } catch {
    return false;
  }
}

export function createLocalActivity(
  initial: readonly FeedEvent[],
  sink: ActivitySink = workspaceStore,
  now: () => Date = () => new Date(),
): LocalActivity {
  let events: readonly FeedEvent[] = [...initial];
  const listeners = createListeners();
  // Two recordings within one millisecond would share ids, and delivering
  // one would then drop the other's events too.
  let lastStamp = Number.NEGATIVE_INFINITY;

  const replace = (next: readonly FeedEvent[]) => {
    events = next;
    listeners.notify();
  };

  const record = async (defaultKind: EventKind, level: EventLevel, items: readonly ActivityItem[]): Promise<void> => {
    if (items.length === 0) return;
    const moment = now();
    const stamp = Math.max(moment.getTime(), lastStamp + 1);
    lastStamp = stamp;
    const { time, date } = feedTime(moment.toISOString());
    const local = items.map(
      (item, index): FeedEvent => ({
        id: `${LOCAL_ID_PREFIX}${stamp}-${index}`,
        kind: item.kind ?? defaultKind,
        level,
        time,
        date,
        title: item.title,
        detail: item.detail ?? '',
        tags: item.tags ?? [],
      }),
    );
    replace([...local, ...events]);

    // Everything below runs after the caller has its events on screen.
    await Promise.resolve();
    const taken = await Promise.all(
      local.map((event) =>
        deliver(sink, { kind: event.kind, level, title: event.title, detail: event.detail, tags: event.tags }),
      ),
    );
    try {
      await sink.refresh();
    } catch {
      // The cloud's copies show at a later refresh; the local ones still go.
    }
    const delivered = new Set(local.filter((_, index) => taken[index]).map((event) => event.id));
    if (delivered.size > 0) replace(events.filter((event) => !delivered.has(event.id)));
  };

  return {
    subscribe: (listener) => listeners.subscribe(listener),
    getSnapshot: () => events,
    record,
  };
}

/** The store's events, for a component. */
export function useLocalActivity(store: LocalActivity): readonly FeedEvent[] {
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}
