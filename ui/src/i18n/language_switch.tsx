import { LANGUAGES } from './translate';
import { useLanguage } from './language';

/** Two buttons with the language codes themselves, the current one pressed. */
export function LanguageSwitch({ className }: { className?: string }) {
  const { lang, setLang, t } = useLanguage();
  return (
    <div
      role="group"
      aria-label={t('language')}
      className={className === undefined ? 'langswitch' : `langswitch ${className}`}
    >
      {LANGUAGES.map((code) => (
        <button
          key={code}
          type="button"
          className="langswitch__btn"
          aria-pressed={code === lang}
          onClick={() => setLang(code)}
        >
          {code}
        </button>
      ))}
    </div>
  );
}
