import { passwordScore, STRENGTH_LEVELS } from '../../cloud/password_strength';
import { useT } from '../../i18n/language';

const BARS = [1, 2, 3, 4] as const;

/**
 * Four bars filled up to the password's score in its colour, the hint, and
 * the score's label once something is typed, in a readable tone of that colour.
 */
export function StrengthMeter({ password }: { password: string }) {
  const t = useT();
  const score = passwordScore(password);
  const level = STRENGTH_LEVELS[score];
  const typed = password !== '';
  return (
    <div className="strength">
      <div className="strength__bars" aria-hidden="true">
        {BARS.map((n) => (
          <span key={n} className="strength__bar" style={typed && score >= n ? { backgroundColor: level.colour } : undefined} />
        ))}
      </div>
      <div className="strength__line">
        <span className="strength__hint">{t('passwordHint')}</span>
        {typed && (
          <span className={`strength__label strength__label--${score}`}>
            {t(level.label)}
          </span>
        )}
      </div>
    </div>
  );
}
