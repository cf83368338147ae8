import { DropdownList } from '../components/dropdown_list';
import { PageHead } from '../components/page_head';
import { Panel } from '../components/panel';
import { usePreferences } from '../app/preferences_context';
import type { ThemeChoice } from '../app/preferences';
import { useT } from '../i18n/language';

/**
 * The settings page. For now it holds the Account panel's theme choice; the
 * workspace, users and permission panels come with the rest of the page.
 */
export function SettingsPage() {
  const t = useT();
  const { theme, setTheme } = usePreferences();
  const themes: { value: ThemeChoice; label: string }[] = [
    { value: 'light', label: t('themeLight') },
    { value: 'dark', label: t('themeDark') },
    { value: 'system', label: t('themeSystem') },
  ];
  return (
    <div className="page page--settings">
      <PageHead title={t('settings')} sub={t('settingsSub')} />
      <Panel title={t('account')} className="settings__panel">
        <div className="settings__row">
          <div className="settings__row-text">
            <div className="settings__row-title">{t('theme')}</div>
            <div className="settings__row-sub">{t('themeSub')}</div>
          </div>
          <DropdownList label={t('theme')} value={theme} options={themes} onChange={setTheme} />
        </div>
      </Panel>
    </div>
  );
}
