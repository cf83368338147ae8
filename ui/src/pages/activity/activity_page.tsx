import { Activity, AlertTriangle, Bell, Package, Search } from 'lucide-react';
import { useMemo } from 'react';
import { useSearchParams } from 'react-router';
import { InvitationAnswer } from '../../app/layout/invitation_answer';
import { NOTIFICATIONS_TAB, TAB_PARAM } from '../../app/page_links';
import { useUiMemory } from '../../app/ui_memory';
import { DropdownList, type DropdownOption } from '../../components/dropdown_list';
import { PageHead } from '../../components/page_head';
import { Panel } from '../../components/panel';
import { StatRow, type StatCard } from '../../components/stat_row';
import { EVENT_KINDS, KIND_LABELS, type FeedEvent } from '../../cloud/feed_event';
import { useNotices } from '../../cloud/notices_store';
import { useWorkspace, type WorkspaceSnapshot } from '../../cloud/workspace_store';
import { useT } from '../../i18n/language';
import type { TFunction } from '../../i18n/translate';
import {
  ACTIVITY_RANGES,
  DEFAULT_RANGE,
  RANGE_LABELS,
  activitySummary,
  alertTone,
  filterActivity,
  parseRange,
  parseSubject,
  widening,
  type ActivityRange,
  type ActivitySubject,
} from './activity_filters';
import { KindIcon } from './kind_icon';
import './activity.css';

function summaryCards(t: TFunction, entries: readonly FeedEvent[], onReview: () => void): StatCard[] {
  const summary = activitySummary(entries, new Date());
  return [
    {
      key: 'alerts',
      icon: <AlertTriangle size={18} />,
      tone: alertTone(summary),
      value: summary.alerts,
      label: t('alerts'),
      foot: t('nCritical', { n: summary.critical }),
    },
    {
      key: 'notifications',
      icon: <Bell size={18} />,
      tone: 'violet',
      value: summary.notifications,
      label: t('notificationsTab'),
      foot: (
        <button type="button" className="link-button" onClick={onReview}>
          {t('review')}
        </button>
      ),
    },
    {
      key: 'events',
      icon: <Activity size={18} />,
      tone: 'blue',
      value: summary.events,
      label: t('eventsToday'),
      ...(summary.lastAt === null ? {} : { foot: t('lastAt', { time: summary.lastAt }) }),
    },
    {
      key: 'builds',
      icon: <Package size={18} />,
      tone: 'green',
      value: summary.builds,
      label: t('buildsInstalled'),
      foot: t('today'),
    },
  ];
}

function EntryRow({ entry }: { entry: FeedEvent }) {
  return (
    <li className="activity-entry" data-kind={entry.kind} data-level={entry.level} data-notice={entry.notice === true ? '' : undefined}>
      <KindIcon kind={entry.kind} level={entry.level} />
      <div className="activity-entry__body">
        <div className="activity-entry__title">
          <span className={`level-dot level-dot--${entry.level}`} aria-hidden="true" />
          <span className="activity-entry__title-text">{entry.title}</span>
        </div>
        {entry.detail !== '' && <div className="activity-entry__detail">{entry.detail}</div>}
        {entry.tags.length > 0 && (
          <ul className="activity-entry__tags">
            {entry.tags.map((tag, index) => (
              <li key={`${index}:${tag}`} className="activity-entry__tag">
                {tag}
              </li>
            ))}
          </ul>
        )}
        <InvitationAnswer notice={entry} />
      </div>
      <div className="activity-entry__when">
        <span className="activity-entry__time">{entry.time}</span>
        <span className="activity-entry__date">{entry.date}</span>
      </div>
    </li>
  );
}

function emptyText(t: TFunction, store: Pick<WorkspaceSnapshot, 'state' | 'error'>): string {
  if (store.state === 'error') return t('serverUnreachable', { error: store.error ?? '' });
  if (store.state === 'loading') return t('loadingEvents');
  return t('noEventsMatch');
}

/** The workspace's activity log with the user's notices: summary, filters and the feed. */
export function ActivityPage() {
  const t = useT();
  const store = useWorkspace();
  const notices = useNotices().list;
  const [params, setParams] = useSearchParams();
  const subject = parseSubject(params.get(TAB_PARAM));
  const [query, setQuery] = useUiMemory('activity.query', '');
  const [storedRange, setStoredRange] = useUiMemory('activity.range', DEFAULT_RANGE as string);
  const range = parseRange(storedRange);

  const entries = useMemo(() => [...notices, ...store.events], [notices, store.events]);
  const now = new Date();
  const filter = { query, subject, range };
  const listed = filterActivity(entries, filter, now);
  const wider = widening(entries, filter, now);

  // The subject lives in the address; changing it replaces the entry rather than adding one.
  const chooseSubject = (next: ActivitySubject) => {
    setParams(
      (previous) => {
        const changed = new URLSearchParams(previous);
        if (next === 'all') changed.delete(TAB_PARAM);
        else changed.set(TAB_PARAM, next);
        return changed;
      },
      { replace: true },
    );
  };

  const subjects: DropdownOption<ActivitySubject>[] = [
    { value: 'all', label: `${t('colSubject')}: ${t('all')}` },
    { value: NOTIFICATIONS_TAB, label: t('notificationsTab') },
    ...EVENT_KINDS.map((kind) => ({ value: kind, label: t(KIND_LABELS[kind]) })),
  ];
  const ranges: DropdownOption<ActivityRange>[] = ACTIVITY_RANGES.map((value) => ({ value, label: t(RANGE_LABELS[value]) }));

  return (
    <div className="page page--activity">
      <PageHead title={t('activity')} sub={t('activitySub')} />
      {store.state === 'error' && (
        <p className="activity__note" role="status">
          {t('serverUnreachable', { error: store.error ?? '' })}
        </p>
      )}
      <StatRow cards={summaryCards(t, entries, () => chooseSubject(NOTIFICATIONS_TAB))} />
      <Panel title={t('activityFeed')} className="activity__feed">
        <div className="activity__strip">
          <div className="search activity__search">
            <Search className="search__icon" size={16} aria-hidden="true" />
            <input
              className="search__input"
              type="search"
              value={query}
              placeholder={t('searchPlaceholder')}
              aria-label={t('searchPlaceholder')}
              autoComplete="off"
              spellCheck={false}
              onChange={(event) => setQuery(event.target.value)}
            />
          </div>
          <DropdownList label={t('colSubject')} value={subject} options={subjects} onChange={chooseSubject} />
          <DropdownList label={t('colRange')} value={range} options={ranges} onChange={setStoredRange} />
        </div>
        {listed.length === 0 ? (
          <p className="activity__empty">{emptyText(t, store)}</p>
        ) : (
          <ul className="activity__list">
            {listed.map((entry) => (
              <EntryRow key={entry.id} entry={entry} />
            ))}
          </ul>
        )}
        {wider !== null && (
          <button type="button" className="link-button activity__widen" onClick={() => setStoredRange(wider.range)}>
            {t(wider.label, { n: wider.count })}
          </button>
        )}
      </Panel>
    </div>
  );
}
