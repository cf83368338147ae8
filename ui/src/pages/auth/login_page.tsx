import { useState, type FormEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import { signIn } from '../../cloud/session';
import { useT } from '../../i18n/language';
import { hasErrors, loginErrors, type FieldErrors } from './auth_checks';
import { EmailField, FormError, PasswordField, SubmitButton, useAuthRequest } from './form_fields';
import { SignInFrame, useMediaQuery } from './sign_in_frame';

const NARROW_WINDOW = '(max-width: 460px)';

export function LoginPage() {
  const t = useT();
  const navigate = useNavigate();
  const narrow = useMediaQuery(NARROW_WINDOW);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(true);
  const [errors, setErrors] = useState<FieldErrors<'email' | 'password'>>({});
  const { failure, busy, run, clearFailure } = useAuthRequest();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found = loginErrors(email, password);
    setErrors(found);
    clearFailure();
    if (hasErrors(found)) return;
    run(
      () => signIn(email, password, remember),
      () => navigate('/overview', { replace: true }),
    );
  };

  return (
    <SignInFrame
      title={t('loginTitle')}
      subtitle={t('loginSubtitle')}
      cardTitle={t(narrow ? 'signIn' : 'loginCardTitle')}
      cardSub={t('loginCardSub')}
      below={
        <>
          {t('noAccount')} <Link to="/register">{t('createAccount')}</Link>
        </>
      }
    >
      <form className="sign-in__form" noValidate autoComplete="off" onSubmit={submit}>
        <FormError text={failure} />
        <EmailField
          value={email}
          onValue={setEmail}
          error={errors.email && t(errors.email)}
        />
        <PasswordField
          label={t('password')}
          placeholder={t('passwordPlaceholder')}
          value={password}
          onValue={setPassword}
          error={errors.password && t(errors.password)}
        />
        <div className="sign-in__row">
          <label className="check">
            <input type="checkbox" checked={remember} onChange={(event) => setRemember(event.target.checked)} />
            {t('rememberMe')}
          </label>
          <Link to="/forgot-password" className="sign-in__link">
            {t('forgotPassword')}
          </Link>
        </div>
        <SubmitButton busy={busy}>{t('signIn')}</SubmitButton>
      </form>
    </SignInFrame>
  );
}
