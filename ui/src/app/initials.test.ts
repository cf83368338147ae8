import { describe, expect, it } from 'vitest';
import { initialsOf } from './initials';

describe('avatar initials', () => {
  it.each([
    ['jane.doe@example.com', 'JD'],
    ['ivan_petrenko@example.com', 'IP'],
    ['mary-ann.smith@example.com', 'MA'],
    ['pilot@example.com', 'PI'],
    ['x@example.com', 'X'],
    ['@example.com', 'OP'],
    ['', 'OP'],
    ['.bob@example.com', 'BO'],
    ['x_@example.com', 'X'],
    ['--@example.com', 'OP'],
  ])('%j → %s', (email, expected) => {
    expect(initialsOf(email)).toBe(expected);
  });
});
