import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseAlertLevel, parseBasemap, parseTheme, parseTrails, readPreferences, resolveTheme } from './preferences';
import { PreferencesProvider, usePinLight, usePreferences } from './preferences_context';

describe('stored preferences', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['blue', 'light'],
    ['Dark', 'light'],
    [null, 'light'],
  ])('theme %j reads as %s', (stored, expected) => {
    expect(parseTheme(stored)).toBe(expected);
  });

  it.each([
    ['critical', 'critical'],
    ['none', 'none'],
    ['loud', 'all'],
    [null, 'all'],
  ])('alert level %j reads as %s', (stored, expected) => {
    expect(parseAlertLevel(stored)).toBe(expected);
  });

  it.each([
    ['satellite', 'satellite'],
    ['terrain', 'city'],
    [null, 'city'],
  ])('base map %j reads as %s', (stored, expected) => {
    expect(parseBasemap(stored)).toBe(expected);
  });

  it.each([
    ['off', false],
    ['on', true],
    ['false', true],
    ['OFF', true],
    ['', true],
    [null, true],
  ])('trails %j reads as %s', (stored, expected) => {
    expect(parseTrails(stored)).toBe(expected);
  });

  it('reads every key with its default when storage refuses', () => {
    const refusing = { getItem: () => { throw new Error('denied'); } } as unknown as Storage;
    expect(readPreferences(refusing)).toEqual({ theme: 'light', alertLevel: 'all', basemap: 'city', trails: true });
  });
});

describe('theme resolution', () => {
  it.each([
    ['light', false, true, 'light'],
    ['dark', true, false, 'dark'],
    ['system', false, true, 'dark'],
    ['system', false, false, 'light'],
    ['system', true, true, 'light'],
  ] as const)('%s, pinned light %s, dark system %s → %s', (theme, pin, systemDark, expected) => {
    expect(resolveTheme(theme, pin, systemDark)).toBe(expected);
  });
});

// A stand-in for the system's colour preference that can change while shown.
function fakeDarkPreference(initial: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initial,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  window.matchMedia = vi.fn(() => query as unknown as MediaQueryList);
  return (dark: boolean) => {
    query.matches = dark;
    for (const listener of listeners) listener();
  };
}

function SignInLike() {
  usePinLight();
  return null;
}

function ThemeSetter() {
  const { setTheme, setTrails } = usePreferences();
  return (
    <>
      <button type="button" onClick={() => setTheme('dark')}>dark</button>
      <button type="button" onClick={() => setTrails(false)}>trails off</button>
    </>
  );
}

describe('preferences provider', () => {
  const original = window.matchMedia;
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    cleanup();
    window.matchMedia = original;
    document.documentElement.removeAttribute('data-theme');
  });

  const shownTheme = () => document.documentElement.getAttribute('data-theme');

  it('follows a dark system live, and stays light while a sign-in page pins it', () => {
    localStorage.setItem('kalveron-link.theme', 'system');
    const setSystemDark = fakeDarkPreference(true);

    const { rerender } = render(<PreferencesProvider><SignInLike /></PreferencesProvider>);
    expect(shownTheme()).toBe('light');

    rerender(<PreferencesProvider>{null}</PreferencesProvider>);
    expect(shownTheme()).toBe('dark');
    expect(document.documentElement.style.colorScheme).toBe('dark');

    act(() => setSystemDark(false));
    expect(shownTheme()).toBe('light');
  });

  it('writes a changed preference at once', () => {
    fakeDarkPreference(false);
    const { getByText } = render(<PreferencesProvider><ThemeSetter /></PreferencesProvider>);
    act(() => getByText('dark').click());
    act(() => getByText('trails off').click());
    expect(localStorage.getItem('kalveron-link.theme')).toBe('dark');
    expect(localStorage.getItem('kalveron-link.trails')).toBe('off');
    expect(shownTheme()).toBe('dark');
  });
});
