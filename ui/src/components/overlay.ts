import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

// What modal dialogs, drawers and pop-up menus share: the scroll lock of the
// page behind them, which one of them answers Escape, and the rule that only
// one menu or drop-down list is open at a time.

// ---- scroll lock -----------------------------------------------------------

let lockCount = 0;
let savedOverflow = '';

/** The first lock saves the document's overflow and hides it; the last unlock restores it. */
export function lockScroll(): () => void {
  if (lockCount === 0) {
    savedOverflow = document.documentElement.style.overflow;
    document.documentElement.style.overflow = 'hidden';
  }
  lockCount += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    lockCount -= 1;
    if (lockCount === 0) document.documentElement.style.overflow = savedOverflow;
  };
}

// ---- open pop-up (menu or drop-down list) ----------------------------------

let openPopup: { close: () => void } | null = null;

/** Opens a pop-up: whichever menu or list was open closes first. */
export function claimPopup(close: () => void): () => void {
  const claim = { close };
  const previous = openPopup;
  openPopup = claim;
  if (previous !== null) previous.close();
  return () => {
    if (openPopup === claim) openPopup = null;
  };
}

export function isPopupOpen(): boolean {
  return openPopup !== null;
}

// ---- dialogs and drawers ---------------------------------------------------

const layers: object[] = [];

const FOCUSABLE_FIRST = 'input, select, textarea, [role="listbox"], button';

function isVisible(element: HTMLElement): boolean {
  if (element.hidden || element.closest('[hidden]') !== null) return false;
  const style = window.getComputedStyle(element);
  return style.display !== 'none' && style.visibility !== 'hidden';
}

// What Tab stops at inside a dialog.
const TABBABLE = 'a[href], button, input:not([type="hidden"]), select, textarea, [tabindex]';

/** The controls inside `box` that Tab stops at, in document order. */
function tabStops(box: HTMLElement): HTMLElement[] {
  // checkVisibility also sees a control inside a hidden block; the fallback only its own style.
  const shown = (element: HTMLElement) => (typeof element.checkVisibility === 'function' ? element.checkVisibility() : isVisible(element));
  return [...box.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (element) => element.tabIndex >= 0 && !element.matches(':disabled') && shown(element),
  );
}

/**
 * Tab and Shift+Tab wrap around inside `box`: the page behind a modal dialog
 * is out of reach of the keyboard as it is of the mouse. A focus that has
 * left the box is brought back to its first (or, backwards, last) stop.
 */
function keepTabInside(event: KeyboardEvent, box: HTMLElement): void {
  const stops = tabStops(box);
  const first = stops[0];
  const last = stops[stops.length - 1];
  const active = document.activeElement;
  if (first === undefined || last === undefined) {
    event.preventDefault();
    return;
  }
  if (!(active instanceof Node) || !box.contains(active)) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (event.shiftKey && active === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

/** The first visible input, list or button inside `body`. */
export function firstFocusable(body: HTMLElement): HTMLElement | null {
  for (const element of body.querySelectorAll<HTMLElement>(FOCUSABLE_FIRST)) {
    if (!element.matches(':disabled') && isVisible(element)) return element;
  }
  return null;
}

/**
 * Behaviour of an open dialog or drawer: locks the page's scrolling, closes on
 * Escape (only the topmost one, and not while a full-screen element shows or a
 * list is open), keeps Tab inside its box (the dialog around `body`), focuses
 * the first control of its body and gives the focus back on close.
 */
export function useOverlay(onClose: () => void, body: RefObject<HTMLElement | null>): void {
  const closeRef = useRef(onClose);
  useLayoutEffect(() => {
    closeRef.current = onClose;
  });

  useEffect(() => {
    const layer = {};
    layers.push(layer);
    const unlock = lockScroll();
    const previousFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const element = body.current;
    if (element !== null) firstFocusable(element)?.focus();

    const onKey = (event: KeyboardEvent) => {
      // A menu or list that took this key has already marked it; an open one handles Tab itself.
      if (event.defaultPrevented || layers[layers.length - 1] !== layer || isPopupOpen()) return;
      if (event.key === 'Tab') {
        const box = body.current?.closest<HTMLElement>('[role="dialog"]') ?? body.current;
        if (box != null) keepTabInside(event, box);
        return;
      }
      if (event.key !== 'Escape' || document.fullscreenElement != null) return;
      event.preventDefault();
      closeRef.current();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      const at = layers.indexOf(layer);
      if (at >= 0) layers.splice(at, 1);
      unlock();
      if (previousFocus?.isConnected) previousFocus.focus();
    };
  }, [body]);
}
