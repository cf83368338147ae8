import { useEffect, type RefObject } from 'react';

/**
 * Closes an open pop-up of the top bar on a mouse press outside `area` or on
 * Escape, but not while a full-screen element is showing.
 */
export function useDismiss(open: boolean, area: RefObject<HTMLElement | null>, close: () => void): void {
  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event: MouseEvent) => {
      if (document.fullscreenElement != null) return;
      if (event.target instanceof Node && area.current?.contains(event.target) === true) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || document.fullscreenElement != null) return;
      close();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open, area, close]);
}
