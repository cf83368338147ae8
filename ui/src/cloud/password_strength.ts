// Strength of a new password as the registration and password-change forms
// show it: a score from 0 to 4 with a label key and a colour per score.

import type { CatalogueKey } from '../i18n/catalogue_en';

export type PasswordScore = 0 | 1 | 2 | 3 | 4;

const MIN_LENGTH = 8;
const LONG_LENGTH = 14;

export function passwordScore(password: string): PasswordScore {
  const length = [...password].length;
  if (length < MIN_LENGTH) return 0;
  let score = 1;
  if (/[a-z]/.test(password) && /[A-Z]/.test(password)) score += 1;
  if (/[0-9]/.test(password)) score += 1;
  if (/[^A-Za-z0-9]/.test(password)) score += 1;
  if (length >= LONG_LENGTH && score < 4) score += 1;
  return Math.min(score, 4) as PasswordScore;
}

export interface StrengthLevel {
  label: CatalogueKey;
  colour: string;
}

/** Label and colour of each score, indexed by the score. */
export const STRENGTH_LEVELS: Readonly<Record<PasswordScore, StrengthLevel>> = {
  0: { label: 'pwTooShort', colour: '#e8ebf0' },
  1: { label: 'pwWeak', colour: '#dc2626' },
  2: { label: 'pwFair', colour: '#f59e0b' },
  3: { label: 'pwGood', colour: '#2563eb' },
  4: { label: 'pwStrong', colour: '#16a34a' },
};
