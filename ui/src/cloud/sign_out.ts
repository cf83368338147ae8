// Ending the sign-in on this computer, the same way on every path (the user
// signing out, an expired session, a token the service no longer accepts, an
// account the service no longer knows): the token leaves memory and the
// secret service, the session record goes, and the pages hear of it.

import { removeSessionRecord, signalSessionChange } from './session_record';
import { clearToken } from './token';

export const LOGIN_ROUTE = '#/login';

export interface SignOutOptions {
  /** Go to the sign-in page afterwards (for the paths the user did not choose). */
  openLogin?: boolean;
}

/** Resolves with the token that was held, for telling the service where that makes sense. */
export function endSignIn(options: SignOutOptions = {}): Promise<string | null> {
  const held = clearToken();
  removeSessionRecord();
  signalSessionChange();
  if (options.openLogin === true) window.location.replace(LOGIN_ROUTE);
  return held;
}
