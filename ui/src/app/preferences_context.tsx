import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import {
  PREFERENCE_KEYS,
  readPreferences,
  resolveTheme,
  writePreference,
  type AlertLevel,
  type Basemap,
  type ResolvedTheme,
  type ThemeChoice,
} from './preferences';

export interface Preferences {
  theme: ThemeChoice;
  /** The theme actually shown. */
  resolved: ResolvedTheme;
  alertLevel: AlertLevel;
  basemap: Basemap;
  trails: boolean;
  setTheme(theme: ThemeChoice): void;
  setAlertLevel(level: AlertLevel): void;
  setBasemap(basemap: Basemap): void;
  setTrails(on: boolean): void;
  /** On while a sign-in page is shown: "system" then stays light. */
  setPinLight(on: boolean): void;
}

const PreferencesContext = createContext<Preferences | null>(null);

const DARK_QUERY = '(prefers-color-scheme: dark)';

function darkQuery(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
}

/** Whether the operating system prefers dark colours, followed live. */
export function useSystemDark(): boolean {
  const [dark, setDark] = useState(() => darkQuery()?.matches ?? false);
  useEffect(() => {
    const query = darkQuery();
    if (query === null) return undefined;
    const onChange = () => setDark(query.matches);
    onChange();
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, []);
  return dark;
}

export const FAVICON_DEFAULT = 'brand/favicon-dark.png';
export const FAVICON_FOR_DARK_SYSTEM = 'brand/favicon-light.png';

function applyFavicon(systemDark: boolean): void {
  let link = document.head.querySelector<HTMLLinkElement>('link[rel="icon"]');
  if (link === null) {
    link = document.createElement('link');
    link.rel = 'icon';
    link.type = 'image/png';
    document.head.appendChild(link);
  }
  link.href = import.meta.env.BASE_URL + (systemDark ? FAVICON_FOR_DARK_SYSTEM : FAVICON_DEFAULT);
}

export function PreferencesProvider({ children }: { children: ReactNode }) {
  const [stored, setStored] = useState(() => readPreferences(window.localStorage));
  const [pinLight, setPinLight] = useState(false);
  const systemDark = useSystemDark();
  const resolved = resolveTheme(stored.theme, pinLight, systemDark);

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-theme', resolved);
    root.style.colorScheme = resolved;
  }, [resolved]);

  useEffect(() => applyFavicon(systemDark), [systemDark]);

  const setTheme = useCallback((theme: ThemeChoice) => {
    writePreference(window.localStorage, PREFERENCE_KEYS.theme, theme);
    setStored((s) => ({ ...s, theme }));
  }, []);
  const setAlertLevel = useCallback((alertLevel: AlertLevel) => {
    writePreference(window.localStorage, PREFERENCE_KEYS.alerts, alertLevel);
    setStored((s) => ({ ...s, alertLevel }));
  }, []);
  const setBasemap = useCallback((basemap: Basemap) => {
    writePreference(window.localStorage, PREFERENCE_KEYS.basemap, basemap);
    setStored((s) => ({ ...s, basemap }));
  }, []);
  const setTrails = useCallback((trails: boolean) => {
    writePreference(window.localStorage, PREFERENCE_KEYS.trails, trails ? 'on' : 'off');
    setStored((s) => ({ ...s, trails }));
  }, []);

  const value = useMemo<Preferences>(
    () => ({ ...stored, resolved, setTheme, setAlertLevel, setBasemap, setTrails, setPinLight }),
    [stored, resolved, setTheme, setAlertLevel, setBasemap, setTrails],
  );
  return <PreferencesContext.Provider value={value}>{children}</PreferencesContext.Provider>;
}

export function usePreferences(): Preferences {
  const preferences = useContext(PreferencesContext);
  if (preferences === null) throw new Error('usePreferences outside PreferencesProvider');
  return preferences;
}

/** Pins the light theme for as long as the calling page is shown. */
export function usePinLight(): void {
  const { setPinLight } = usePreferences();
  useEffect(() => {
    setPinLight(true);
    return () => setPinLight(false);
  }, [setPinLight]);
}
