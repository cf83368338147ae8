import { DropdownList } from '../../components/dropdown_list';
import { Panel } from '../../components/panel';
import { usePreferences } from '../../app/preferences_context';
import type { ThemeChoice } from '../../app/preferences';
import type { SessionDays } from '../../cloud/session';
import { useT } from '../../i18n/language';

const LIFETIMES = ['1', '7', '30', '0'] as const;
type Lifetime = (typeof LIFETIMES)[number];

export interface AccountPanelProps {
  days: SessionDays;
  onDays: (days: SessionDays) => void;
  passwordChanged: boolean;
  onChangePassword: () => void;
}

export function AccountPanel({ days, onDays, passwordChanged, onChangePassword }: AccountPanelProps) {
  const t = useT();
  const { theme, setTheme } = usePreferences();
  const themes: { value: ThemeChoice; label: string }[] = [
    { value: 'light', label: t('themeLight') },
    { value: 'dark', label: t('themeDark') },
    { value: 'system', label: t('themeSystem') },
  ];
  const lifetimes: { value: Lifetime; label: string }[] = [
    { value: '1', label: t('expiryDay') },
    { value: '7', label: t('expiryWeek') },
    { value: '30', label: t('expiryMonth') },
    { value: '0', label: t('expiryNever') },
  ];
  return (
    <Panel title={t('account')} className="settings__panel">
      <div className="settings__row">
        <div className="settings__row-text">
          <div className="settings__row-title">{t('theme')}</div>
          <div className="settings__row-sub">{t('themeSub')}</div>
        </div>
        <DropdownList label={t('theme')} value={theme} options={themes} onChange={setTheme} />
      </div>
      <div className="settings__row">
        <div className="settings__row-text">
          <div className="settings__row-title">{t('sessionExpiry')}</div>
          <div className="settings__row-sub">{t('sessionExpirySub')}</div>
        </div>
        <DropdownList
          label={t('sessionExpiry')}
          value={String(days) as Lifetime}
          options={lifetimes}
          onChange={(value) => onDays(Number(value) as SessionDays)}
        />
      </div>
      <div className="settings__row">
        <div className="settings__row-text">
          <div className="settings__row-title">{t('password')}</div>
          <div className={`settings__row-sub${passwordChanged ? ' settings__row-sub--done' : ''}`} data-testid="password-state">
            {t(passwordChanged ? 'passwordChanged' : 'changePasswordSub')}
          </div>
        </div>
        <button type="button" className="button" onClick={onChangePassword}>
          {t('changePassword')}
        </button>
      </div>
    </Panel>
  );
}
