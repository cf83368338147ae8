import { describe, expect, it } from 'vitest';
import { listPlacement, menuPosition } from './placement';

const VIEW = { width: 1000, height: 800 };
const box = (top: number, left: number, height = 30, width = 30) => ({ top, bottom: top + height, left, right: left + width });

describe('action menu position', () => {
  it.each([
    ['right-aligned under its trigger', box(100, 500), { top: 136, left: 330 }],
    ['above it when there is no room below', box(700, 500), { top: 494, left: 330 }],
    ['inside the left margin', box(100, 20), { top: 136, left: 10 }],
    ['inside the right margin', box(100, 980, 30, 30), { top: 136, left: 790 }],
  ])('opens %s', (_case, trigger, expected) => {
    expect(menuPosition(trigger, { width: 200, height: 200 }, VIEW)).toEqual(expected);
  });
});

describe('drop-down list placement', () => {
  it.each([
    // trigger top, options: where it opens and how tall it may be
    ['with room below', 100, 5, { above: false, top: 136, maxHeight: 654 }],
    ['above when below is short and above is roomier', 700, 5, { above: true, bottom: 106, maxHeight: 684 }],
    ['below when the short room still fits it', 560, 3, { above: false, top: 596, maxHeight: 194 }],
    ['below, at least 160 tall, when above is no roomier', 60, 20, { above: false, top: 96, maxHeight: 694 }],
  ])('opens %s', (_case, top, options, expected) => {
    expect(listPlacement(box(top, 100), options, VIEW.height)).toEqual(expected);
  });

  it('never limits the list below 160 pixels', () => {
    expect(listPlacement(box(20, 100, 30), 3, 220).maxHeight).toBe(160);
  });
});
