import type { TFunction } from '../../i18n/translate';

/** "{n} min ago" below an hour, else "{n} h ago" with the hours rounded. */
export function lastSeenText(t: TFunction, minutes: number): string {
  if (minutes < 60) return t('minutesAgo', { n: Math.max(0, Math.round(minutes)) });
  return t('hoursAgo', { n: Math.round(minutes / 60) });
}
