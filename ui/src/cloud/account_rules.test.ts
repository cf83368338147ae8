import { describe, expect, it } from 'vitest';
import { isValidEmail } from './email_check';
import { passwordScore, STRENGTH_LEVELS } from './password_strength';

describe('e-mail check', () => {
  it.each([
    ['pilot@example.com', true],
    ['  pilot@example.com  ', true],
    ['p@x.io', true],
    ['first.last@sub.example.co.uk', true],
    ['p@x.c', false],
    ['pilot@example', false],
    ['@example.com', false],
    ['pilot@.com', false],
    ['pilot@a..com', true],
    ['pi lot@example.com', false],
    ['pilot@@example.com', false],
    ['pilot@exa@mple.com', false],
    ['', false],
  ])('%j → %s', (text, valid) => {
    expect(isValidEmail(text)).toBe(valid);
  });
});

describe('password strength', () => {
  it.each([
    ['', 0],
    ['aB3$efg', 0],
    ['abcdefgh', 1],
    ['abcdefghijklmn', 2],
    ['abcdEfgh', 2],
    ['abcdEfg1', 3],
    ['aB3$efgh', 4],
    ['abcdefghijklm1', 3],
    ['aB3$efghijklmnop', 4],
    ['пароль-довгий-дуже', 3],
  ])('%j scores %i', (password, score) => {
    expect(passwordScore(password)).toBe(score);
  });

  it('labels every score', () => {
    expect(STRENGTH_LEVELS[2]).toEqual({ label: 'pwFair', colour: '#f59e0b' });
    expect(STRENGTH_LEVELS[0].label).toBe('pwTooShort');
  });
});
