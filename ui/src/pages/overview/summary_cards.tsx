import { AlertTriangle, Download, Wifi } from 'lucide-react';
import { Link } from 'react-router';
import { ACTIVITY_NOTIFICATIONS_PATH } from '../../app/page_links';
import { StatRow, type StatCard, type StatTone } from '../../components/stat_row';
import type { FeedEvent } from '../../cloud/feed_event';
import { useT } from '../../i18n/language';

export interface SummaryCounts {
  total: number;
  online: number;
  pendingUpdates: number;
}

/** The alerts card: warn and crit entries of the page's activity list, red once any is crit. */
export function alertSummary(events: readonly FeedEvent[]): { value: number; tone: StatTone } {
  let value = 0;
  let critical = false;
  for (const event of events) {
    if (event.level === 'warn' || event.level === 'crit') value += 1;
    if (event.level === 'crit') critical = true;
  }
  return { value, tone: critical ? 'red' : value > 0 ? 'amber' : 'green' };
}

/** Online drones, alerts and pending updates over the page's fleet list and activity. */
export function SummaryCards({
  counts,
  activity,
  onUpdate,
}: {
  counts: SummaryCounts;
  activity: readonly FeedEvent[];
  /** Opens the update dialog for every drone a newer build is on offer for. */
  onUpdate?: () => void;
}) {
  const t = useT();
  const alerts = alertSummary(activity);
  const cards: StatCard[] = [
    {
      key: 'online',
      icon: <Wifi size={20} />,
      tone: 'green',
      value: counts.online,
      label: t('online'),
      foot: t('nTotal', { n: counts.total }),
    },
    {
      key: 'alerts',
      icon: <AlertTriangle size={20} />,
      tone: alerts.tone,
      value: alerts.value,
      label: t('alerts'),
      foot: <Link to={ACTIVITY_NOTIFICATIONS_PATH}>{t('review')}</Link>,
    },
    {
      key: 'updates',
      icon: <Download size={20} />,
      tone: 'blue',
      value: counts.pendingUpdates,
      label: t('pendingUpdates'),
      ...(onUpdate === undefined
        ? {}
        : {
            foot: (
              <button type="button" className="link-button" disabled={counts.pendingUpdates === 0} onClick={onUpdate}>
                {t('updateNow')}
              </button>
            ),
          }),
    },
  ];
  return <StatRow cards={cards} />;
}
