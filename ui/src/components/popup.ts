import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { claimPopup } from './overlay';

/**
 * Open state of a menu or drop-down list: opening one closes any other; it
 * closes on a press outside it and its trigger, on Escape, on scrolling
 * outside it and on a window resize.
 */
export function usePopup<T extends HTMLElement, P extends HTMLElement>() {
  const [open, setOpen] = useState(false);
  const trigger = useRef<T>(null);
  const popup = useRef<P>(null);
  const close = useCallback(() => setOpen(false), []);

  // Claimed and released as the list appears and goes, not a moment later: an
  // Escape right after the list closed belongs to the dialog around it.
  useLayoutEffect(() => {
    if (!open) return undefined;
    const release = claimPopup(close);
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (popup.current?.contains(target) === true || trigger.current?.contains(target) === true);

    const onPress = (event: MouseEvent) => {
      if (!inside(event.target)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      // Marked, so that the dialog around it stays open.
      event.preventDefault();
      close();
      trigger.current?.focus();
    };
    const onScroll = (event: Event) => {
      if (!(event.target instanceof Node && popup.current?.contains(event.target) === true)) close();
    };
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey, true);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', close);
    return () => {
      release();
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey, true);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', close);
    };
  }, [open, close]);

  return { open, setOpen, close, trigger, popup };
}

/**
 * Gives the focus to `target()` once an open popup is placed: until then it
 * is hidden, and a browser gives no focus to what is hidden. It is placed in
 * view, and a scroll of the page would close it, so the page is not scrolled.
 */
export function useFocusWhenPlaced(open: boolean, placed: boolean, target: () => HTMLElement | null | undefined): void {
  useLayoutEffect(() => {
    if (open && placed) target()?.focus({ preventScroll: true });
  }, [open, placed]);
}
