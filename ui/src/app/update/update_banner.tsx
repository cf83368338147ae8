import { Download, RotateCw } from 'lucide-react';
import { useT } from '../../i18n/language';
import type { AppUpdate } from './use_app_update';

/** The update's state in the side navigation; nothing while there is none. */
export function UpdateBanner({ update, collapsed }: { update: AppUpdate; collapsed: boolean }) {
  const t = useT();
  const { phase } = update;
  if (phase.kind === 'none') return null;
  if (phase.kind === 'downloading') {
    const text = t('appUpdateDownloading');
    return (
      <div className="update-banner" title={collapsed ? text : undefined}>
        <div className="update-banner__line">
          <Download size={16} aria-hidden="true" />
          <span className="update-banner__text">{text}</span>
        </div>
        {phase.percent > 0 && (
          <div className="update-banner__bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={phase.percent} aria-label={text}>
            <div className="update-banner__fill" style={{ width: `${phase.percent}%` }} />
          </div>
        )}
      </div>
    );
  }
  const restarting = phase.kind === 'restarting';
  const text = t(restarting ? 'appRestarting' : 'appRestartToUpdate');
  return (
    <div className="update-banner">
      <button type="button" className="update-banner__button" disabled={restarting} onClick={update.restart} title={text} aria-label={collapsed ? text : undefined}>
        <RotateCw size={16} aria-hidden="true" />
        <span className="update-banner__text">{text}</span>
      </button>
    </div>
  );
}
