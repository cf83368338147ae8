import { Eye, EyeOff, Loader2 } from 'lucide-react';
import { useId, useState, type InputHTMLAttributes, type ReactNode } from 'react';
import { AuthError } from '../../cloud/cloud_errors';
import type { CatalogueKey } from '../../i18n/translate';
import { useT } from '../../i18n/language';

interface FieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange' | 'value'> {
  label: string;
  value: string;
  onValue: (value: string) => void;
  error?: string | undefined;
  /** Under the field when it has no error (the strength meter). */
  hint?: ReactNode;
}

function FieldShell({ id, label, error, hint, children }: { id: string; label: string; error?: string | undefined; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className={`field${error !== undefined ? ' field--invalid' : ''}`}>
      <label className="field__label" htmlFor={id}>
        {label}
      </label>
      {children}
      {error !== undefined ? (
        <p className="field__error" id={`${id}-error`}>
          {error}
        </p>
      ) : (
        hint
      )}
    </div>
  );
}

/** A labelled text or e-mail input with its error under it; no browser autofill. */
export function TextField({ label, value, onValue, error, hint, ...input }: FieldProps) {
  const id = useId();
  return (
    <FieldShell id={id} label={label} error={error} hint={hint}>
      <input
        {...input}
        id={id}
        className="field__input"
        value={value}
        autoComplete="off"
        aria-invalid={error !== undefined}
        aria-describedby={error !== undefined ? `${id}-error` : undefined}
        onChange={(event) => onValue(event.target.value)}
      />
    </FieldShell>
  );
}

/** The e-mail field every sign-in form opens with. */
export function EmailField(props: Omit<FieldProps, 'label' | 'type' | 'placeholder'>) {
  const t = useT();
  return <TextField label={t('email')} type="email" placeholder={t('emailPlaceholder')} {...props} />;
}

/** A password input with a show/hide button. */
export function PasswordField({ label, value, onValue, error, hint, ...input }: FieldProps) {
  const t = useT();
  const id = useId();
  const [shown, setShown] = useState(false);
  const toggle = t(shown ? 'hidePassword' : 'showPassword');
  return (
    <FieldShell id={id} label={label} error={error} hint={hint}>
      <div className="field__password">
        <input
          {...input}
          id={id}
          className="field__input"
          type={shown ? 'text' : 'password'}
          value={value}
          autoComplete="off"
          aria-invalid={error !== undefined}
          aria-describedby={error !== undefined ? `${id}-error` : undefined}
          onChange={(event) => onValue(event.target.value)}
        />
        <button type="button" className="field__reveal" aria-label={toggle} title={toggle} onClick={() => setShown((s) => !s)}>
          {shown ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
        </button>
      </div>
    </FieldShell>
  );
}

/** The form's submit button; while the request runs it is disabled and shows that it works. */
export function SubmitButton({ busy, disabled, children }: { busy: boolean; disabled?: boolean; children: ReactNode }) {
  const t = useT();
  return (
    <button type="submit" className="button button--primary sign-in__submit" disabled={busy || disabled === true} aria-busy={busy}>
      {busy ? (
        <>
          <Loader2 className="spin" size={16} aria-hidden="true" />
          {t('pleaseWait')}
        </>
      ) : (
        children
      )}
    </button>
  );
}

/**
 * The page-level state of one account request: `run` clears the last
 * failure, keeps the submit button busy until the request ends and turns a
 * failure into the line above the form.
 */
export function useAuthRequest() {
  const t = useT();
  // The catalogue key, not its text: a language switch re-words the line.
  const [failure, setFailure] = useState<CatalogueKey | null>(null);
  const [busy, setBusy] = useState(false);
  const run = <T,>(request: () => Promise<T>, done: (value: T) => void) => {
    setFailure(null);
    setBusy(true);
    request().then(
      (value) => {
        setBusy(false);
        done(value);
      },
      (error: unknown) => {
        setFailure(authFailureKey(error));
        setBusy(false);
      },
    );
  };
  return { failure: failure === null ? null : t(failure), busy, run, clearFailure: () => setFailure(null) };
}

/** The catalogue key of the page-level line for a failed account request. */
export function authFailureKey(error: unknown): CatalogueKey {
  return error instanceof AuthError ? error.code : 'errGeneric';
}

export function FormError({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p className="sign-in__error" role="alert">
      {text}
    </p>
  );
}
