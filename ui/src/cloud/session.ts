// The signed-in account: who is signed in, and the sign-in, registration,
// verification, reset and sign-out steps that change it.

import { useSyncExternalStore } from 'react';
import { accountApi } from './cloud_api';
import { AuthError } from './cloud_errors';
import { isValidEmail } from './email_check';
import {
  expiryFor,
  isExpired,
  readSessionDays,
  readStoredSession,
  SESSION_CHANGE_EVENT,
  storedSessionText,
  writeSessionDays,
  writeSessionRecord,
  type SessionDays,
  type SessionRecord,
} from './session_record';
import { endSignIn } from './sign_out';
import { readToken, storeToken } from './token';

export { SESSION_CHANGE_EVENT, readSessionDays, type SessionDays, type SessionRecord };

/** Identity of nobody signed in, for per-account storage keys. */
export const ANONYMOUS = 'anonymous';

// The host's copy of the token is read as the interface starts, so that the
// first data request need not wait for it.
void readToken();

const NEW_SESSION_ORG = 'Personal Workspace';
const NEW_SESSION_ROLE = 'Viewer';

/** The current session, or null. An expired record signs the user out. */
export function currentSession(): SessionRecord | null {
  const stored = readStoredSession();
  if (stored === null) return null;
  if (isExpired(stored.record, Date.now())) {
    signOut();
    return null;
  }
  return stored.record;
}

export function signedInEmail(): string | null {
  return currentSession()?.email ?? null;
}

/** The signed-in address trimmed and lower-cased, or "anonymous". */
export function accountIdentity(): string {
  const email = signedInEmail();
  return email === null ? ANONYMOUS : email.trim().toLowerCase();
}

// ---- the hook ------------------------------------------------------------------

function subscribeSession(listener: () => void): () => void {
  document.addEventListener(SESSION_CHANGE_EVENT, listener);
  return () => document.removeEventListener(SESSION_CHANGE_EVENT, listener);
}

// React needs the same object back while nothing changed, so the record is
// kept per stored text.
let lastText: string | null = null;
let lastRecord: SessionRecord | null = null;

function sessionSnapshot(): SessionRecord | null {
  const stored = storedSessionText();
  const text = stored === null ? null : stored.text;
  if (text !== lastText) {
    lastText = text;
    lastRecord = readStoredSession()?.record ?? null;
  }
  if (lastRecord !== null && isExpired(lastRecord, Date.now())) {
    // Signing out raises the session signal, which must not happen while rendering.
    queueMicrotask(() => void currentSession());
    return null;
  }
  return lastRecord;
}

/** The current session, re-read whenever the session signal is raised. */
export function useSession(): SessionRecord | null {
  return useSyncExternalStore(subscribeSession, sessionSnapshot, sessionSnapshot);
}

// ---- account steps ---------------------------------------------------------------

function startSession(email: string, remember: boolean): void {
  const record: SessionRecord = {
    email: email.trim(),
    org: NEW_SESSION_ORG,
    role: NEW_SESSION_ROLE,
    expiresAt: expiryFor(readSessionDays(), Date.now()),
  };
  writeSessionRecord(record, remember);
}

export async function signIn(email: string, password: string, remember: boolean): Promise<void> {
  const { token } = await accountApi.login(email.trim().toLowerCase(), password);
  if (token !== null) await storeToken(token);
  startSession(email, remember);
}

/** Registers the account; answers the address the verification step refers to. */
export async function register(email: string, password: string): Promise<string> {
  const trimmed = email.trim();
  await accountApi.register(trimmed, password);
  return trimmed;
}

const VERIFICATION_CODE = /^[0-9]{6}$/;

/** Confirms the registration's address with the mailed code and signs in, remembered. */
export async function verifyEmail(email: string, password: string, code: string): Promise<void> {
  if (!VERIFICATION_CODE.test(code)) throw new AuthError('codeFormat');
  const { token } = await accountApi.verify(email.trim(), code);
  if (token === null) {
    await signIn(email, password, true);
    return;
  }
  await storeToken(token);
  startSession(email, true);
}

export async function requestPasswordReset(email: string): Promise<void> {
  const trimmed = email.trim();
  if (!isValidEmail(trimmed)) throw new AuthError('emailInvalid');
  await accountApi.requestPasswordReset(trimmed);
}

/** Ends the sign-in here at once; the service is told in passing. */
export function signOut(): void {
  void endSignIn().then((token) => {
    if (token !== null) accountApi.logout(token).catch(() => undefined);
  });
}

/** Stores the sign-in lifetime and moves the current sign-in's expiry to match. */
export function setSessionDays(days: SessionDays): void {
  writeSessionDays(days);
  const stored = readStoredSession();
  if (stored === null || isExpired(stored.record, Date.now())) return;
  writeSessionRecord({ ...stored.record, expiresAt: expiryFor(days, Date.now()) }, stored.remembered);
}
