import { Link } from 'react-router';
import { Panel } from '../../components/panel';
import type { FeedEvent } from '../../cloud/feed_event';
import { useT } from '../../i18n/language';
import { KindIcon } from '../activity/kind_icon';
import '../activity/activity.css';

export const RECENT_ENTRIES = 8;

/** The newest entries of the page's activity list, with a link to the whole log. */
export function RecentActivity({ events }: { events: readonly FeedEvent[] }) {
  const t = useT();
  const recent = events.slice(0, RECENT_ENTRIES);
  return (
    <Panel title={t('recentActivity')} className="recent-activity" actions={<Link to="/activity">{t('viewAll')}</Link>}>
      <ul className="recent-activity__list">
        {recent.map((event) => (
          <li key={event.id} className="recent-activity__item">
            <KindIcon kind={event.kind} level={event.level} />
            <span className="recent-activity__title">{event.title}</span>
            <span className="recent-activity__time">{event.time}</span>
          </li>
        ))}
      </ul>
    </Panel>
  );
}
