import { createContext, useCallback, useContext, useLayoutEffect, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { translate, type Lang, type TFunction } from './translate';

export const LANG_STORAGE_KEY = 'kalveron-link.lang';

const DOCUMENT_LANG: Readonly<Record<Lang, string>> = { EN: 'en', UA: 'uk' };

export interface LanguageService {
  lang: Lang;
  setLang(lang: Lang): void;
  t: TFunction;
}

const LanguageContext = createContext<LanguageService | null>(null);

/** The remembered choice; only the exact codes count, anything else is English. */
export function readStoredLang(): Lang {
  let stored: string | null = null;
  try {
    stored = window.localStorage.getItem(LANG_STORAGE_KEY);
  } catch {
    // Storage that cannot be read leaves the default.
  }
  return stored === 'UA' || stored === 'EN' ? stored : 'EN';
}

export function LanguageProvider({ children }: { children: ReactNode }) {
  const [lang, setCurrent] = useState<Lang>(readStoredLang);

  // Before paint, so the document never shows one language under the other's tag.
  useLayoutEffect(() => {
    document.documentElement.lang = DOCUMENT_LANG[lang];
  }, [lang]);

  const setLang = useCallback((next: Lang) => {
    try {
      window.localStorage.setItem(LANG_STORAGE_KEY, next);
    } catch {
      // A full or blocked storage only loses the memory of the choice.
    }
    setCurrent(next);
  }, []);

  const service = useMemo<LanguageService>(
    () => ({ lang, setLang, t: (key, values) => translate(lang, key, values) }),
    [lang, setLang],
  );

  return <LanguageContext.Provider value={service}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageService {
  const service = useContext(LanguageContext);
  if (service === null) throw new Error('useLanguage needs a LanguageProvider above it');
  return service;
}

export function useT(): TFunction {
  return useLanguage().t;
}
