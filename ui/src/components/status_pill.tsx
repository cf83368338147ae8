import { useT } from '../i18n/language';

/** "Online" or "Offline", with the reason as tooltip. */
export function StatusPill({ online }: { online: boolean }) {
  const t = useT();
  return (
    <span
      className={`status-pill status-pill--${online ? 'online' : 'offline'}`}
      title={t(online ? 'onlineWhy' : 'offlineWhy')}
    >
      <span className="status-pill__dot" aria-hidden="true" />
      {t(online ? 'online' : 'statusOffline')}
    </span>
  );
}
