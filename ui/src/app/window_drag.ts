import type { MouseEvent } from 'react';
import { hasHost, windowControls } from '../core/host';

// Controls inside a drag region keep their own clicks.
const INTERACTIVE =
  'button, a, input, select, textarea, label, [role="button"], [role="group"], [role="listbox"], [role="menu"], [role="dialog"], [data-no-drag]';

/**
 * A primary-button press on an empty part of a drag region moves the window
 * (the host runs the move; in a plain browser nothing happens).
 */
export function startWindowDrag(event: MouseEvent): void {
  if (event.button !== 0 || !hasHost()) return;
  const target = event.target;
  if (target instanceof Element && target.closest(INTERACTIVE) !== null) return;
  event.preventDefault();
  void windowControls.startDrag().catch(() => {});
}
