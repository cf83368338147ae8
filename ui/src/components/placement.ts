// Where pop-up menus and drop-down lists open, from the trigger's box and the
// window's size (all in window pixels).

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Gap between a trigger and the pop-up it opens. */
export const POPUP_GAP = 6;
/** How close a pop-up may come to the window's edge. */
export const POPUP_EDGE = 10;

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, Math.max(low, high)));
}

/**
 * An action menu opens right-aligned under its trigger, or above it when
 * there is no room below, and stays inside the window's margin.
 */
export function menuPosition(trigger: Box, menu: Size, view: Size): { top: number; left: number } {
  const below = trigger.bottom + POPUP_GAP;
  const fitsBelow = below + menu.height <= view.height - POPUP_EDGE;
  const top = fitsBelow ? below : trigger.top - POPUP_GAP - menu.height;
  return {
    top: clamp(top, POPUP_EDGE, view.height - POPUP_EDGE - menu.height),
    left: clamp(trigger.right - menu.width, POPUP_EDGE, view.width - POPUP_EDGE - menu.width),
  };
}

export const OPTION_HEIGHT = 34;
export const LIST_PADDING = 8;
export const LIST_MAX_EXPECTED = 260;
export const LIST_MIN_HEIGHT = 160;

export type ListPlacement =
  | { above: false; top: number; maxHeight: number }
  | { above: true; /** CSS bottom: distance from the window's lower edge. */ bottom: number; maxHeight: number };

/**
 * A drop-down list opens under its trigger unless the room below is smaller
 * than both its expected height and the room above; its height is limited to
 * the room it got, never below 160 pixels.
 */
export function listPlacement(trigger: Box, options: number, viewHeight: number): ListPlacement {
  const expected = Math.min(OPTION_HEIGHT * options + LIST_PADDING, LIST_MAX_EXPECTED);
  const roomBelow = viewHeight - trigger.bottom - POPUP_GAP - POPUP_EDGE;
  const roomAbove = trigger.top - POPUP_GAP - POPUP_EDGE;
  if (roomBelow < expected && roomAbove > roomBelow) {
    return { above: true, bottom: viewHeight - trigger.top + POPUP_GAP, maxHeight: Math.max(LIST_MIN_HEIGHT, roomAbove) };
  }
  return { above: false, top: trigger.bottom + POPUP_GAP, maxHeight: Math.max(LIST_MIN_HEIGHT, roomBelow) };
}
