import { describe, expect, it } from 'vitest';
import { isNewerVersion } from './version';

describe('version comparison', () => {
  it.each([
    ['v1.10', '1.9', true],
    ['1.9', 'v1.10', false],
    ['1.2.1', '1.2', true],
    ['1.2', '1.2.0', false],
    ['1.2.0', '1.2', false],
    ['2', '1.99.99', true],
    ['1.0.10', '1.0.9', true],
    ['1.2.3', '1.2.3', false],
    ['1.x', '1.0', false],
    ['1.10', '1.x', false],
    ['1.2-beta', '1.1', false],
    ['', '1.0', false],
    ['1..2', '1.0', false],
  ])('%j newer than %j: %s', (candidate, current, expected) => {
    expect(isNewerVersion(candidate, current)).toBe(expected);
  });
});
