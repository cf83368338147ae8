import { useEffect, useMemo, useState } from 'react';
import type { FeedEvent } from '../../cloud/feed_event';
import { useSession } from '../../cloud/session';
import { fetchNotices, useWorkspace } from '../../cloud/workspace_store';
import { hasCore } from '../../core/bridge';
import { DEMO_EVENTS } from '../../fleet/demo_fleet';
import { createLocalActivity, useLocalActivity, type LocalActivity } from '../activity/local_activity';

export const NOTICE_REFRESH_MS = 60_000;

/** The signed-in account's cloud notices, fetched now and every 60 s; none when a fetch fails. */
function useNotices(email: string | null): readonly FeedEvent[] {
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
    const timer = setInterval(load, NOTICE_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [email]);
  return notices;
}

export interface PageActivity {
  /** Local entries, then notices, then the workspace's events. */
  events: readonly FeedEvent[];
  /** Where the page records what the user did. */
  local: LocalActivity;
}

/** The overview's activity list; its local part lives as long as the page. */
export function usePageActivity(): PageActivity {
  // Without the core the page shows what a working fleet would have recorded.
  const [local] = useState(() => createLocalActivity(hasCore() ? [] : DEMO_EVENTS));
  const recorded = useLocalActivity(local);
  const notices = useNotices(useSession()?.email ?? null);
  const { events: workspaceEvents } = useWorkspace();
  const events = useMemo(() => [...recorded, ...notices, ...workspaceEvents], [recorded, notices, workspaceEvents]);
  return { events, local };
}
