import { describe, expect, it } from 'vitest';
import { mustStack } from './stat_row';

describe('stat row stacking', () => {
  // Four cards in a 1000 px row with 14 px gaps and 34 px of padding and border each: 205.5 px of content room.
  it.each([
    [[180, 205, 120, 90], false],
    [[180, 206, 120, 90], true],
    [[], false],
  ])('content widths %j stack: %s', (widths, stacked) => {
    expect(mustStack(1000, 14, 34, widths)).toBe(stacked);
  });
});
