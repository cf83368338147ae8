import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LANG_STORAGE_KEY, LanguageProvider, useLanguage, useT } from './language';
import { LanguageSwitch } from './language_switch';

// A page stand-in: two texts from the catalogue and the current code.
function Probe() {
  const t = useT();
  const { lang } = useLanguage();
  return (
    <p data-testid="probe">
      {lang}|{t('signOut')}|{t('nSelected', { n: 2 })}
    </p>
  );
}

function renderWithSwitch() {
  render(
    <LanguageProvider>
      <LanguageSwitch />
      <Probe />
    </LanguageProvider>,
  );
}

const probe = () => screen.getByTestId('probe').textContent;
const pressed = (name: string) => screen.getByRole('button', { name }).getAttribute('aria-pressed');

beforeEach(() => {
  localStorage.clear();
  document.documentElement.lang = '';
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('LanguageProvider', () => {
  it.each<[string | null, string, string]>([
    [null, 'EN', 'en'],
    ['EN', 'EN', 'en'],
    ['UA', 'UA', 'uk'],
    ['ua', 'EN', 'en'],
    ['uk', 'EN', 'en'],
    [' UA', 'EN', 'en'],
    ['', 'EN', 'en'],
  ])('starts from the stored %j as %s', (stored, lang, documentLang) => {
    if (stored !== null) localStorage.setItem(LANG_STORAGE_KEY, stored);
    renderWithSwitch();
    expect(probe()?.split('|')[0]).toBe(lang);
    expect(document.documentElement.lang).toBe(documentLang);
  });

  it('starts in English when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    renderWithSwitch();
    expect(probe()).toBe('EN|Sign out|2 selected');
  });

  it('switches every text, the document language and the stored choice at once', () => {
    renderWithSwitch();
    expect(probe()).toBe('EN|Sign out|2 selected');

    fireEvent.click(screen.getByRole('button', { name: 'UA' }));
    expect(probe()).toBe('UA|Вийти|Вибрано: 2');
    expect(document.documentElement.lang).toBe('uk');
    expect(localStorage.getItem(LANG_STORAGE_KEY)).toBe('UA');

    fireEvent.click(screen.getByRole('button', { name: 'EN' }));
    expect(probe()).toBe('EN|Sign out|2 selected');
    expect(document.documentElement.lang).toBe('en');
    expect(localStorage.getItem(LANG_STORAGE_KEY)).toBe('EN');
  });

  it('still switches when storage refuses to write', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    renderWithSwitch();
    fireEvent.click(screen.getByRole('button', { name: 'UA' }));
    expect(probe()).toBe('UA|Вийти|Вибрано: 2');
    expect(document.documentElement.lang).toBe('uk');
  });

  it('changes language through setLang', () => {
    let setLang: ((lang: 'EN' | 'UA') => void) | undefined;
    function Grab() {
      setLang = useLanguage().setLang;
      return null;
    }
    render(
      <LanguageProvider>
        <Grab />
        <Probe />
      </LanguageProvider>,
    );
    act(() => setLang?.('UA'));
    expect(probe()).toBe('UA|Вийти|Вибрано: 2');
    expect(document.documentElement.lang).toBe('uk');
    expect(localStorage.getItem(LANG_STORAGE_KEY)).toBe('UA');
  });

  it('refuses to serve a page outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow(/LanguageProvider/);
  });
});

describe('LanguageSwitch', () => {
  it('offers UA then EN in a group labelled in the current language', () => {
    renderWithSwitch();
    const group = screen.getByRole('group', { name: 'Language' });
    expect([...group.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['UA', 'EN']);
    expect([pressed('UA'), pressed('EN')]).toEqual(['false', 'true']);

    fireEvent.click(screen.getByRole('button', { name: 'UA' }));
    expect(screen.getByRole('group', { name: 'Мова' })).toBeTruthy();
    expect([pressed('UA'), pressed('EN')]).toEqual(['true', 'false']);
  });
});
