import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { MemoryRouter, Route, Routes } from 'react-router';
import { PreferencesProvider } from '../../app/preferences_context';
import { LanguageProvider } from '../../i18n/language';
import { LegalPage } from './legal_page';

function renderLegal() {
  render(
    <PreferencesProvider>
      <LanguageProvider>
        <MemoryRouter initialEntries={['/register', '/legal/terms']} initialIndex={1}>
          <Routes>
            <Route path="/register" element={<p>registration</p>} />
            <Route path="/legal/terms" element={<LegalPage document="terms" />} />
          </Routes>
        </MemoryRouter>
      </LanguageProvider>
    </PreferencesProvider>,
  );
}

describe('legal page', () => {
  beforeEach(() => {
    localStorage.clear();
    document.title = 'KALVERON Vuvi';
  });
  afterEach(cleanup);

  it.each([
    ['EN', 'Terms of Use', 'Back'],
    ['UA', 'Умови використання', 'Назад'],
  ])('in %s shows its document, titles the window and puts the title back when left', (lang, title, back) => {
    localStorage.setItem('kalveron-link.lang', lang);
    renderLegal();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(title);
    expect(screen.getByText('2026-08-17').className).toContain('mono');
    expect(document.title).toBe(`${title} — KALVERON Vuvi`);
    fireEvent.click(screen.getByRole('button', { name: back }));
    expect(screen.getByText('registration')).toBeTruthy();
    expect(document.title).toBe('KALVERON Vuvi');
  });
});
