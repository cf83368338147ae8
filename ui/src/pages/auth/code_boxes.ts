// The six one-digit boxes of the e-mail verification code.

export const CODE_LENGTH = 6;

export type CodeBoxes = readonly string[];

export const EMPTY_CODE: CodeBoxes = Array<string>(CODE_LENGTH).fill('');

/**
 * What a box holds after typing: the digit just typed, else the last digit of
 * its text; text without a digit leaves the box as it was (null), and an
 * emptied box is empty.
 */
export function typedDigit(text: string, typed: string | null): string | null {
  if (text === '') return '';
  if (typed !== null && /^\d$/.test(typed)) return typed;
  const digits = text.replace(/\D/g, '');
  return digits === '' ? null : digits.charAt(digits.length - 1);
}

/**
 * A paste anywhere in the row: the first six digits of the text fill the
 * boxes from the first, the rest are cleared, and the focus goes to the box
 * after the last digit (the sixth when six were pasted). Text without a digit
 * changes nothing (null).
 */
export function pasteCode(text: string): { boxes: CodeBoxes; focus: number } | null {
  const digits = text.replace(/\D/g, '').slice(0, CODE_LENGTH);
  if (digits === '') return null;
  const boxes = EMPTY_CODE.map((_, i) => digits.charAt(i));
  return { boxes, focus: Math.min(digits.length, CODE_LENGTH - 1) };
}

export function isCodeComplete(boxes: CodeBoxes): boolean {
  return boxes.length === CODE_LENGTH && boxes.every((box) => /^\d$/.test(box));
}
