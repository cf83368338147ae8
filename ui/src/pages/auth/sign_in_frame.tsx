import { useEffect, useState, type ReactNode } from 'react';
import { BrandMark, WordMark } from '../../app/brand';
import { usePinLight } from '../../app/preferences_context';
import { startWindowDrag } from '../../app/window_drag';
import { LanguageSwitch } from '../../i18n/language_switch';

const BRAND_SIZE = 40;

export interface SignInFrameProps {
  title: string;
  subtitle: string;
  cardTitle: string;
  cardSub?: ReactNode;
  /** Under the card: the links to the neighbouring pages. */
  below?: ReactNode;
  children: ReactNode;
}

/** Whether a media query matches, followed live. */
export function useMediaQuery(query: string): boolean {
  const read = () => (typeof window.matchMedia === 'function' ? window.matchMedia(query).matches : false);
  const [matches, setMatches] = useState(read);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return undefined;
    const list = window.matchMedia(query);
    const onChange = () => setMatches(list.matches);
    onChange();
    list.addEventListener('change', onChange);
    return () => list.removeEventListener('change', onChange);
  }, [query]);
  return matches;
}

/**
 * The frame of the sign-in, registration, verification and reset pages: always
 * light, and the window can be moved by its empty parts. The column is the
 * page's one main landmark, so that nothing is left outside a region.
 */
export function SignInFrame({ title, subtitle, cardTitle, cardSub, below, children }: SignInFrameProps) {
  usePinLight();
  return (
    <div className="sign-in" data-drag-region="" onMouseDown={startWindowDrag}>
      <main className="sign-in__column">
        <div className="sign-in__brand brand">
          <BrandMark size={BRAND_SIZE} />
          <WordMark markSize={BRAND_SIZE} />
        </div>
        <h1 className="sign-in__title">{title}</h1>
        <p className="sign-in__subtitle">{subtitle}</p>
        <section className="sign-in__card" data-no-drag="">
          <header className="sign-in__card-head">
            <div>
              <h2 className="sign-in__card-title">{cardTitle}</h2>
              {cardSub !== undefined && <p className="sign-in__card-sub">{cardSub}</p>}
            </div>
            <LanguageSwitch className="sign-in__lang" />
          </header>
          {children}
        </section>
        {below !== undefined && <p className="sign-in__below">{below}</p>}
      </main>
    </div>
  );
}
