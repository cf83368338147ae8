import { MailCheck } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import { requestPasswordReset } from '../../cloud/session';
import type { CatalogueKey } from '../../i18n/catalogue_en';
import { useT } from '../../i18n/language';
import { emailError } from './auth_checks';
import { EmailField, FormError, SubmitButton, useAuthRequest } from './form_fields';
import { SignInFrame } from './sign_in_frame';

export function ForgotPasswordPage() {
  const t = useT();
  const navigate = useNavigate();
  const [email, setEmail] = useState('');
  const [error, setError] = useState<CatalogueKey | undefined>(undefined);
  const { failure, busy, run, clearFailure } = useAuthRequest();
  const [sentTo, setSentTo] = useState<string | null>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found = emailError(email);
    setError(found);
    clearFailure();
    if (found !== undefined) return;
    run(
      () => requestPasswordReset(email),
      () => setSentTo(email.trim()),
    );
  };

  return (
    <SignInFrame title={t('resetTitle')} subtitle={t('resetSubtitle')} cardTitle={t('resetCardTitle')} cardSub={t('resetCardSub')}>
      {sentTo !== null ? (
        <div className="sign-in__sent">
          <MailCheck className="sign-in__sent-icon" size={28} aria-hidden="true" />
          <h3 className="sign-in__sent-title">{t('checkInbox')}</h3>
          <p className="sign-in__sent-body">{t('resetSentBody', { email: sentTo })}</p>
          <p className="sign-in__notice" role="status">
            {t('resetSent')}
          </p>
          <button type="button" className="button button--primary sign-in__submit" onClick={() => navigate('/login')}>
            {t('backToSignIn')}
          </button>
        </div>
      ) : (
        <form className="sign-in__form" noValidate autoComplete="off" onSubmit={submit}>
          <FormError text={failure} />
          <EmailField
            value={email}
            onValue={setEmail}
            error={error && t(error)}
            autoFocus
          />
          <SubmitButton busy={busy}>{t('sendResetLink')}</SubmitButton>
          <p className="sign-in__line">
            <Link to="/login" className="sign-in__link">
              {t('backToSignIn')}
            </Link>
          </p>
        </form>
      )}
    </SignInFrame>
  );
}
