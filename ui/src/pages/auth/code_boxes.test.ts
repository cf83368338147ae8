import { describe, expect, it } from 'vitest';
import { isCodeComplete, pasteCode, typedDigit } from './code_boxes';

describe('verification code boxes', () => {
  it.each([
    ['123456', ['1', '2', '3', '4', '5', '6'], 5],
    ['12-34 5a6 789', ['1', '2', '3', '4', '5', '6'], 5],
    ['code: 4 2', ['4', '2', '', '', '', ''], 2],
    ['7', ['7', '', '', '', '', ''], 1],
  ])('pasting %j fills %j and focuses box %i', (text, boxes, focus) => {
    expect(pasteCode(text)).toEqual({ boxes, focus });
  });

  it('ignores a paste without digits', () => {
    expect(pasteCode('no digits here')).toBeNull();
  });

  it.each([
    ['5', '5', '5'],
    ['35', '5', '5'],
    ['53', '5', '5'],
    ['3a', 'a', '3'],
    ['a', 'a', null],
    ['', null, ''],
    ['48', null, '8'],
  ])('box text %j after typing %j holds %j', (text, typed, expected) => {
    expect(typedDigit(text, typed)).toBe(expected);
  });

  it.each([
    [['1', '2', '3', '4', '5', '6'], true],
    [['1', '2', '3', '4', '5', ''], false],
    [['1', '2', '3', '4', '5', 'x'], false],
  ])('%j complete: %s', (boxes, complete) => {
    expect(isCodeComplete(boxes)).toBe(complete);
  });
});
