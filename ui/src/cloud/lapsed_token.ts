// What happens when the cloud service no longer accepts the token: the user
// is signed out here as well and sent to the sign-in page.

import { clearToken, peekToken } from './token';
import { removeSessionRecord, signalSessionChange, storedSessionText } from './session_record';

export const LOGIN_ROUTE = '#/login';

/** Ends the local sign-in and opens the sign-in page; does nothing once nobody is signed in. */
export function handleLapsedToken(): void {
  if (peekToken() === null && storedSessionText() === null) return;
  void clearToken();
  removeSessionRecord();
  signalSessionChange();
  window.location.replace(LOGIN_ROUTE);
}
