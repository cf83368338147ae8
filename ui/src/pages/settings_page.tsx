import { PageHead } from '../components/page_head';
import { useT } from '../i18n/language';

/** The settings page's frame; its panels come with the page itself. */
export function SettingsPage() {
  const t = useT();
  return (
    <div className="page page--settings">
      <PageHead title={t('settings')} sub={t('settingsSub')} />
    </div>
  );
}
