// The e-mail check every form shares: something, one at sign, something, a
// dot and at least two more characters, with no white space or second at sign.

const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/;

export function isValidEmail(text: string): boolean {
  return EMAIL_SHAPE.test(text.trim());
}
