// Time of day and date of a feed event, in local time, from the service's
// ISO date-time text.

export const MONTH_ABBREVIATIONS = [
  'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec',
] as const;

/** Shown for the time and date of an event that has none. */
export const NO_TIME = '—';

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/** "14:05" and "Aug 13, 2026" in local time, or "—" for both when `at` is missing or unreadable. */
export function feedTime(at: string | null | undefined): { time: string; date: string } {
  const moment = at === null || at === undefined || at === '' ? null : new Date(at);
  if (moment === null || Number.isNaN(moment.getTime())) return { time: NO_TIME, date: NO_TIME };
  return {
    time: `${twoDigits(moment.getHours())}:${twoDigits(moment.getMinutes())}`,
    date: `${MONTH_ABBREVIATIONS[moment.getMonth()]} ${twoDigits(moment.getDate())}, ${moment.getFullYear()}`,
  };
}
