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
 * list is open), focuses the first control of its body and gives the focus
 * back on close.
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
      // A menu or list that took this Escape has already marked it.
      if (event.key !== 'Escape' || event.defaultPrevented || layers[layers.length - 1] !== layer) return;
      if (document.fullscreenElement != null || isPopupOpen()) return;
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
