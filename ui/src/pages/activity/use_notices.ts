import { useEffect, useState } from 'react';
import { NOTICE_POLL_MS } from '../../app/layout/notification_bell';
import type { FeedEvent } from '../../cloud/feed_event';
import { fetchNotices, NOTICES_CHANGE_EVENT } from '../../cloud/workspace_store';

/**
 * The account's cloud notices as feed events, fetched now, every 60 s and when
 * an invitation was answered; none when a fetch fails.
 */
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
    document.addEventListener(NOTICES_CHANGE_EVENT, load);
    return () => {
      live = false;
      clearInterval(timer);
      document.removeEventListener(NOTICES_CHANGE_EVENT, load);
    };
  }, [email]);
  return notices;
}
