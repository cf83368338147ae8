import { AlertTriangle, Bell, CheckCircle2, Info, Mail } from 'lucide-react';
import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import type { FeedEvent } from '../../cloud/feed_event';
import { noticesStore, useNotices } from '../../cloud/notices_store';
import { useWorkspace } from '../../cloud/workspace_store';
import { useT } from '../../i18n/language';
import { ACTIVITY_NOTIFICATIONS_PATH } from '../page_links';
import { usePreferences } from '../preferences_context';
import { bellAlerts, bellBadge, isUnreadNotice } from './bell_alerts';
import { InvitationAnswer } from './invitation_answer';
import { useDismiss } from './use_dismiss';

const POPUP_BOTTOM_MARGIN = 16;
const POPUP_MIN_HEIGHT = 160;

/** The pop-up's height limit: the window below its top edge, less a margin, never under 160. */
export function bellPopupMaxHeight(top: number, windowHeight: number): number {
  return Math.max(POPUP_MIN_HEIGHT, windowHeight - top - POPUP_BOTTOM_MARGIN);
}

/** Whether a notice is an invitation to a workspace (the service's notice kind "invite"). */
function isInvitation(notice: FeedEvent): boolean {
  return notice.noticeKind === 'invite';
}

function AlertIcon({ level }: { level: FeedEvent['level'] }) {
  if (level === 'ok') return <CheckCircle2 size={16} aria-hidden="true" />;
  if (level === 'info') return <Info size={16} aria-hidden="true" />;
  return <AlertTriangle size={16} aria-hidden="true" />;
}

export function NotificationBell() {
  const t = useT();
  const navigate = useNavigate();
  const { alertLevel } = usePreferences();
  const { events } = useWorkspace();
  const notices = useNotices();
  const [open, setOpen] = useState(false);
  const [maxHeight, setMaxHeight] = useState<number | undefined>(undefined);
  const area = useRef<HTMLDivElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, area, close);

  const alerts = bellAlerts(events, alertLevel);
  const badge = bellBadge(alerts.length, notices.unread);

  useLayoutEffect(() => {
    if (!open) return undefined;
    const fit = () => {
      const top = popup.current?.getBoundingClientRect().top ?? 0;
      setMaxHeight(bellPopupMaxHeight(top, window.innerHeight));
    };
    fit();
    window.addEventListener('resize', fit);
    return () => window.removeEventListener('resize', fit);
  }, [open]);

  const markAllRead = () => noticesStore.markAllRead();

  const viewAll = () => {
    setOpen(false);
    navigate(ACTIVITY_NOTIFICATIONS_PATH);
  };

  return (
    <div className="bell" ref={area}>
      <button
        type="button"
        className="icon-button bell__button"
        // The name holds the count the badge shows, as it holds every text the button shows.
        aria-label={badge === null ? t('notifications') : `${t('notifications')} ${badge}`}
        title={t('notifications')}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Bell size={18} aria-hidden="true" />
        {badge !== null && (
          <span className="bell__badge" data-testid="bell-badge">
            {badge}
          </span>
        )}
      </button>
      {open && (
        <div className="bell__popup" ref={popup} role="dialog" aria-label={t('notifications')} style={maxHeight === undefined ? undefined : { maxHeight }}>
          <div className="bell__head">
            <span className="bell__title">{t('notifications')}</span>
            <button type="button" className="link-button bell__mark" onClick={markAllRead}>
              {t('markAllRead')}
            </button>
          </div>
          <ul className="bell__list">
            {notices.list.map((notice) => (
              <li key={notice.id} className={`bell__item${isUnreadNotice(notice) ? ' bell__item--unread' : ''}`}>
                <span className="bell__icon bell__icon--notice">
                  {isInvitation(notice) ? <Mail size={16} aria-hidden="true" /> : <Info size={16} aria-hidden="true" />}
                </span>
                <span className="bell__text">
                  <span className="bell__item-title">{notice.title}</span>
                  <span className="bell__time">{`${notice.date}, ${notice.time}`}</span>
                  <InvitationAnswer notice={notice} />
                </span>
              </li>
            ))}
            {alerts.map((alert) => (
              <li key={alert.id} className="bell__item">
                <span className={`bell__icon bell__icon--${alert.level}`}>
                  <AlertIcon level={alert.level} />
                </span>
                <span className="bell__text">
                  <span className="bell__item-title">{alert.title}</span>
                  <span className="bell__time">{alert.time}</span>
                </span>
              </li>
            ))}
            {notices.list.length === 0 && alerts.length === 0 && <li className="bell__none">{t('alertsNone')}</li>}
          </ul>
          <div className="bell__foot">
            <button type="button" className="link-button" onClick={viewAll}>
              {t('viewAll')}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
