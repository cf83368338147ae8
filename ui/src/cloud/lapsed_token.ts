// What happens when the cloud service no longer accepts the token: the user
// is signed out here as well and sent to the sign-in page.

import { endSignIn } from './sign_out';
import { storedSessionText } from './session_record';
import { peekToken } from './token';

/** Ends the local sign-in and opens the sign-in page; does nothing once nobody is signed in. */
export function handleLapsedToken(): void {
  if (peekToken() === null && storedSessionText() === null) return;
  void endSignIn({ openLogin: true });
}
