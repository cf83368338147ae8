import { useEffect, useState } from 'react';
import { NOTICE_POLL_MS } from '../../app/layout/notification_bell';
import type { FeedEvent } from '../../cloud/feed_event';
import { fetchNotices } from '../../cloud/workspace_store';

/** The account's cloud notices as feed events, fetched now and every 60 s; none when a fetch fails. */
export function useNotices(email: string | null): readonly FeedEvent[] {
  const [notices, setNotices] = useState<readonly FeedEvent[]>([]);
  useEffect(() => {
    let live = true;
    const load = () => {
      fetchNotices(email).then(
        (answer) => live && setNotices(answer.notices),
        () => live && setNotices([]),
      );
    };
    load();
    const timer = setInterval(load, NOTICE_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [email]);
  return notices;
}
