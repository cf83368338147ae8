import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

export type StatTone = 'blue' | 'green' | 'amber' | 'red' | 'violet' | 'slate';

export interface StatCard {
  key: string;
  icon: ReactNode;
  tone: StatTone;
  value: ReactNode;
  label: ReactNode;
  foot?: ReactNode;
}

/**
 * Whether the cards have to stack: the widest one-line content of any card
 * exceeds what one card gets when they share the row.
 */
export function mustStack(rowWidth: number, gap: number, cardChrome: number, contentWidths: readonly number[]): boolean {
  const count = contentWidths.length;
  if (count === 0) return false;
  const perCard = (rowWidth - gap * (count - 1)) / count - cardChrome;
  return contentWidths.some((width) => width > perCard);
}

function pixels(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : 0;
}

/** A row of stat cards that stacks once any card's content no longer fits on one line. */
export function StatRow({ cards }: { cards: readonly StatCard[] }) {
  const row = useRef<HTMLDivElement>(null);
  const [stacked, setStacked] = useState(false);

  const measure = useRef(() => {});
  measure.current = () => {
    const element = row.current;
    if (element === null) return;
    const cardElements = [...element.querySelectorAll<HTMLElement>('.stat-card')];
    const first = cardElements[0];
    if (first === undefined) return;
    const cardStyle = window.getComputedStyle(first);
    const chrome =
      pixels(cardStyle.paddingLeft) + pixels(cardStyle.paddingRight) + pixels(cardStyle.borderLeftWidth) + pixels(cardStyle.borderRightWidth);
    const gap = pixels(window.getComputedStyle(element).columnGap);
    // The content boxes are max-content wide, so their width does not depend on the layout.
    const widths = cardElements.map((card) =>
      Math.max(0, ...[...card.querySelectorAll<HTMLElement>('.stat-card__content, .stat-card__foot')].map((e) => e.offsetWidth)),
    );
    setStacked(mustStack(element.clientWidth, gap, chrome, widths));
  };

  // Any change of content re-measures.
  useLayoutEffect(() => measure.current());

  useLayoutEffect(() => {
    const element = row.current;
    if (element === null || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => measure.current());
    observer.observe(element);
    for (const content of element.querySelectorAll('.stat-card__content, .stat-card__foot')) observer.observe(content);
    return () => observer.disconnect();
  }, [cards]);

  return (
    <div ref={row} className={`stat-row${stacked ? ' stat-row--stacked' : ''}`}>
      {cards.map((card) => (
        <div key={card.key} className="stat-card">
          <div className="stat-card__content">
            <span className={`stat-card__icon stat-card__icon--${card.tone}`} aria-hidden="true">
              {card.icon}
            </span>
            <span className="stat-card__text">
              <span className="stat-card__value">{card.value}</span>
              <span className="stat-card__label">{card.label}</span>
            </span>
          </div>
          {card.foot !== undefined && <div className="stat-card__foot">{card.foot}</div>}
        </div>
      ))}
    </div>
  );
}
