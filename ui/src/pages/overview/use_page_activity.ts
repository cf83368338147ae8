import { useMemo, useState } from 'react';
import type { FeedEvent } from '../../cloud/feed_event';
import { useNotices } from '../../cloud/notices_store';
import { useWorkspace } from '../../cloud/workspace_store';
import { hasCore } from '../../core/bridge';
import { DEMO_EVENTS } from '../../fleet/demo_fleet';
import { createLocalActivity, useLocalActivity, type LocalActivity } from '../activity/local_activity';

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
  const notices = useNotices().list;
  const { events: workspaceEvents } = useWorkspace();
  const events = useMemo(() => [...recorded, ...notices, ...workspaceEvents], [recorded, notices, workspaceEvents]);
  return { events, local };
}
