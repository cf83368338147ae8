import { AlertTriangle, CheckCircle2, RefreshCw, Settings, Share2, type LucideIcon } from 'lucide-react';
import { errorMessageText } from '../cloud/cloud_errors';
import { useT } from '../i18n/language';
import { installCell, type StageIcon } from './install_cell';
import type { InstallRow } from './install_row';
import './install.css';

const ICONS: Readonly<Record<StageIcon, LucideIcon>> = {
  settings: Settings,
  share: Share2,
  warning: AlertTriangle,
  check: CheckCircle2,
  refresh: RefreshCw,
};

/** A drone's install progress in place of its module badges. */
export function InstallProgress({ row }: { row: InstallRow }) {
  const t = useT();
  const cell = installCell(row);
  const Icon = ICONS[cell.icon];
  // A note the tracker makes itself is a catalogue key; the drone's and the core's are shown as they come.
  const note = (text: string | null) => (text === null ? undefined : errorMessageText(t, text));
  return (
    <div className={`install-progress install-progress--${row.stage}`} title={note(cell.tooltip)}>
      <div className="install-progress__line">
        <Icon className="install-progress__icon" size={14} aria-hidden="true" />
        <span className="install-progress__text">{t(cell.text)}</span>
        {cell.percent !== null && <span className="install-progress__pct">{cell.percent}</span>}
        {cell.failure !== null && <span className="install-progress__note">{note(cell.failure)}</span>}
      </div>
      <div
        className={`install-progress__bar${cell.animated ? ' install-progress__bar--animated' : ''}${cell.complete ? ' install-progress__bar--complete' : ''}`}
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={cell.bar}
        aria-label={t(cell.text)}
      >
        <span className="install-progress__fill" style={{ width: `${cell.bar}%` }} />
      </div>
    </div>
  );
}
