// The user's display preferences: each lives in local storage under its own
// key, is read once at start and written the moment it changes. A stored
// value outside the allowed set counts as absent.

export type ThemeChoice = 'light' | 'dark' | 'system';
export type ResolvedTheme = 'light' | 'dark';
export type AlertLevel = 'critical' | 'all' | 'none';
export type Basemap = 'city' | 'satellite';

export const PREFERENCE_KEYS = {
  theme: 'kalveron-link.theme',
  alerts: 'kalveron-link.alerts',
  basemap: 'kalveron-link.basemap',
  trails: 'kalveron-link.trails',
} as const;

export interface StoredPreferences {
  theme: ThemeChoice;
  alertLevel: AlertLevel;
  basemap: Basemap;
  trails: boolean;
}

function oneOf<T extends string>(allowed: readonly T[], fallback: T) {
  return (stored: string | null): T => (allowed as readonly string[]).includes(stored ?? '') ? (stored as T) : fallback;
}

export const parseTheme = oneOf<ThemeChoice>(['light', 'dark', 'system'], 'light');
export const parseAlertLevel = oneOf<AlertLevel>(['critical', 'all', 'none'], 'all');
export const parseBasemap = oneOf<Basemap>(['city', 'satellite'], 'city');
/** Only the text "off" turns trajectories off; anything else, or nothing, keeps them on. */
export const parseTrails = (stored: string | null): boolean => stored !== 'off';

function readItem(storage: Storage, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

export function readPreferences(storage: Storage): StoredPreferences {
  return {
    theme: parseTheme(readItem(storage, PREFERENCE_KEYS.theme)),
    alertLevel: parseAlertLevel(readItem(storage, PREFERENCE_KEYS.alerts)),
    basemap: parseBasemap(readItem(storage, PREFERENCE_KEYS.basemap)),
    trails: parseTrails(readItem(storage, PREFERENCE_KEYS.trails)),
  };
}

export function writePreference(storage: Storage, key: string, value: string): void {
  try {
    storage.setItem(key, value);
  } catch {
    // a full or refused storage only costs the memory of the choice
  }
}

/**
 * The theme actually shown. "system" follows the operating system unless the
 * sign-in pages pin it light.
 */
export function resolveTheme(theme: ThemeChoice, pinLight: boolean, systemDark: boolean): ResolvedTheme {
  if (theme !== 'system') return theme;
  if (pinLight) return 'light';
  return systemDark ? 'dark' : 'light';
}
