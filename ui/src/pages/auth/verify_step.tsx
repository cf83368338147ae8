import { useEffect, useRef, useState, type ChangeEvent, type ClipboardEvent, type FormEvent, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { verifyEmail } from '../../cloud/session';
import { useT } from '../../i18n/language';
import { CODE_LENGTH, EMPTY_CODE, isCodeComplete, pasteCode, typedDigit, type CodeBoxes } from './code_boxes';
import { FormError, SubmitButton, useAuthRequest } from './form_fields';
import { SignInFrame } from './sign_in_frame';

export interface VerifyStepProps {
  /** The address the registration answered. */
  email: string;
  password: string;
  onBack: () => void;
}

/** The registration's second step: the six-digit code from the e-mail. */
export function VerifyStep({ email, password, onBack }: VerifyStepProps) {
  const t = useT();
  const navigate = useNavigate();
  const [boxes, setBoxes] = useState<CodeBoxes>(EMPTY_CODE);
  const { failure, busy, run } = useAuthRequest();
  const [resent, setResent] = useState(false);
  const inputs = useRef<(HTMLInputElement | null)[]>([]);

  const focusBox = (index: number) => inputs.current[index]?.focus();
  useEffect(() => focusBox(0), []);

  const onType = (index: number, event: ChangeEvent<HTMLInputElement>) => {
    const typed = (event.nativeEvent as InputEvent).data ?? null;
    const digit = typedDigit(event.target.value, typed);
    if (digit === null) return;
    setBoxes((b) => b.map((box, i) => (i === index ? digit : box)));
    if (digit !== '' && index < CODE_LENGTH - 1) focusBox(index + 1);
  };

  const onKey = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Backspace' && boxes[index] === '' && index > 0) {
      event.preventDefault();
      focusBox(index - 1);
    } else if (event.key === 'ArrowLeft' && index > 0) {
      event.preventDefault();
      focusBox(index - 1);
    } else if (event.key === 'ArrowRight' && index < CODE_LENGTH - 1) {
      event.preventDefault();
      focusBox(index + 1);
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLDivElement>) => {
    event.preventDefault();
    const pasted = pasteCode(event.clipboardData.getData('text'));
    if (pasted === null) return;
    setBoxes(pasted.boxes);
    focusBox(pasted.focus);
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!isCodeComplete(boxes)) return;
    run(
      () => verifyEmail(email, password, boxes.join('')),
      () => navigate('/overview', { replace: true }),
    );
  };

  return (
    <SignInFrame
      title={t('verifyTitle')}
      subtitle={t('verifySubtitle')}
      cardTitle={t('verifyCardTitle')}
      cardSub={
        <>
          {t('sentTo')} <span className="mono">{email}</span>
        </>
      }
    >
      <form className="sign-in__form" noValidate autoComplete="off" onSubmit={submit}>
        <FormError text={failure} />
        <div className="code-boxes" onPaste={onPaste}>
          {boxes.map((box, index) => (
            <input
              key={index}
              ref={(element) => {
                inputs.current[index] = element;
              }}
              className="code-boxes__box"
              type="text"
              inputMode="numeric"
              autoComplete="one-time-code"
              aria-label={`${t('digit')} ${index + 1}`}
              value={box}
              onChange={(event) => onType(index, event)}
              onKeyDown={(event) => onKey(index, event)}
              onFocus={(event) => event.target.select()}
            />
          ))}
        </div>
        <SubmitButton busy={busy} disabled={!isCodeComplete(boxes)}>
          {t('verifyBtn')}
        </SubmitButton>
        <p className="sign-in__line">
          {t('noCode')}{' '}
          <button type="button" className="link-button" onClick={() => setResent(true)}>
            {t('resend')}
          </button>
        </p>
        {resent && (
          <p className="sign-in__notice" role="status">
            {t('resent')}
          </p>
        )}
        <p className="sign-in__line">
          <button type="button" className="link-button" onClick={onBack}>
            {t('backToSignUp')}
          </button>
        </p>
      </form>
    </SignInFrame>
  );
}
