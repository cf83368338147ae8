import { isValidEmail } from '../../cloud/email_check';
import { passwordScore } from '../../cloud/password_strength';
import type { CatalogueKey } from '../../i18n/catalogue_en';

// The checks the account forms run on submit; each answers the error key of
// every field that fails, all at once.

export type FieldErrors<F extends string> = Partial<Record<F, CatalogueKey>>;

export function emailError(email: string): CatalogueKey | undefined {
  if (email.trim() === '') return 'errEmailRequired';
  if (!isValidEmail(email)) return 'errEmailInvalid';
  return undefined;
}

function collect<F extends string>(entries: [F, CatalogueKey | undefined][]): FieldErrors<F> {
  const errors: FieldErrors<F> = {};
  for (const [field, error] of entries) if (error !== undefined) errors[field] = error;
  return errors;
}

export function loginErrors(email: string, password: string): FieldErrors<'email' | 'password'> {
  return collect<'email' | 'password'>([
    ['email', emailError(email)],
    ['password', password === '' ? 'errPasswordRequired' : undefined],
  ]);
}

export interface Registration {
  email: string;
  password: string;
  confirm: string;
  agreed: boolean;
}

export function registrationErrors(form: Registration): FieldErrors<'email' | 'password' | 'confirm' | 'terms'> {
  let password: CatalogueKey | undefined;
  if (form.password === '') password = 'errPasswordRequired';
  else if (passwordScore(form.password) === 0) password = 'errPasswordShort';
  let confirm: CatalogueKey | undefined;
  if (form.confirm === '') confirm = 'errConfirmRequired';
  else if (form.confirm !== form.password) confirm = 'errPasswordsDiffer';
  return collect<'email' | 'password' | 'confirm' | 'terms'>([
    ['email', emailError(form.email)],
    ['password', password],
    ['confirm', confirm],
    ['terms', form.agreed ? undefined : 'errTermsRequired'],
  ]);
}

export const hasErrors = (errors: object): boolean => Object.keys(errors).length > 0;
