import { useState, type FormEvent } from 'react';
import { Link } from 'react-router';
import { register } from '../../cloud/session';
import { useT } from '../../i18n/language';
import { hasErrors, registrationErrors, type FieldErrors, type Registration } from './auth_checks';
import { EmailField, FormError, PasswordField, SubmitButton, useAuthRequest } from './form_fields';
import { SignInFrame } from './sign_in_frame';
import { StrengthMeter } from './strength_meter';
import { VerifyStep } from './verify_step';

const EMPTY_FORM: Registration = { email: '', password: '', confirm: '', agreed: false };

/** Registration, then the e-mail verification on the same page. */
export function RegisterPage() {
  const t = useT();
  const [form, setForm] = useState<Registration>(EMPTY_FORM);
  const [errors, setErrors] = useState<FieldErrors<'email' | 'password' | 'confirm' | 'terms'>>({});
  const { failure, busy, run, clearFailure } = useAuthRequest();
  // The address the service registered; set, the page shows the verification step.
  const [registered, setRegistered] = useState<string | null>(null);

  const edit = <K extends keyof Registration>(field: K) => (value: Registration[K]) => setForm((f) => ({ ...f, [field]: value }));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found = registrationErrors(form);
    setErrors(found);
    clearFailure();
    if (hasErrors(found)) return;
    run(() => register(form.email, form.password), setRegistered);
  };

  if (registered !== null) {
    return <VerifyStep email={registered} password={form.password} onBack={() => setRegistered(null)} />;
  }

  return (
    <SignInFrame
      title={t('registerTitle')}
      subtitle={t('registerSubtitle')}
      cardTitle={t('registerCardTitle')}
      cardSub={t('registerCardSub')}
      below={
        <>
          {t('haveAccount')} <Link to="/login">{t('signIn')}</Link>
        </>
      }
    >
      <form className="sign-in__form" noValidate autoComplete="off" onSubmit={submit}>
        <FormError text={failure} />
        <EmailField
          value={form.email}
          onValue={edit('email')}
          error={errors.email && t(errors.email)}
        />
        <PasswordField
          label={t('password')}
          placeholder={t('createPassword')}
          value={form.password}
          onValue={edit('password')}
          error={errors.password && t(errors.password)}
          hint={<StrengthMeter password={form.password} />}
        />
        <PasswordField
          label={t('confirmPassword')}
          placeholder={t('confirmPlaceholder')}
          value={form.confirm}
          onValue={edit('confirm')}
          error={errors.confirm && t(errors.confirm)}
        />
        <div className={`field${errors.terms !== undefined ? ' field--invalid' : ''}`}>
          <label className="check">
            <input type="checkbox" checked={form.agreed} onChange={(event) => edit('agreed')(event.target.checked)} />
            <span>
              {t('agreePrefix')} <Link to="/legal/terms">{t('termsOfService')}</Link> {t('and')}{' '}
              <Link to="/legal/privacy">{t('privacyPolicy')}</Link>.
            </span>
          </label>
          {errors.terms !== undefined && <p className="field__error">{t(errors.terms)}</p>}
        </div>
        <SubmitButton busy={busy}>{t('createAccountBtn')}</SubmitButton>
      </form>
    </SignInFrame>
  );
}
