import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { PreferencesProvider } from '../app/preferences_context';
import { LanguageProvider } from '../i18n/language';
import { SettingsPage } from './settings_page';

function renderPage() {
  return render(
    <PreferencesProvider>
      <LanguageProvider>
        <SettingsPage />
      </LanguageProvider>
    </PreferencesProvider>,
  );
}

describe('settings page theme choice', () => {
  beforeEach(() => localStorage.clear());
  afterEach(cleanup);

  it.each([
    ['Dark', 'dark', 'dark'],
    ['Light', 'light', 'light'],
  ])('choosing %s stores %s and shows the %s theme', (label, stored, shown) => {
    localStorage.setItem('kalveron-link.theme', stored === 'dark' ? 'light' : 'dark');
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Theme' }));
    fireEvent.click(screen.getByRole('option', { name: label }));
    expect(localStorage.getItem('kalveron-link.theme')).toBe(stored);
    expect(document.documentElement.dataset.theme).toBe(shown);
  });
});
