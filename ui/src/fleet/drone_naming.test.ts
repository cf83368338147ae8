import { describe, expect, it } from 'vitest';
import { addressHash, generatedName } from './drone_naming';

describe('generated names', () => {
  it.each([
    ['0123456789abcdef0123456789abcdef', 'Vulcan-620'],
    // Only the hexadecimal digits count, in any case.
    ['0123-4567-89AB-CDEF-0123-4567-89ab-cdef', 'Vulcan-620'],
    ['pilot', 'pilot'],
    ['', 'Drone'],
  ])('%j → %j', (input, name) => {
    expect(generatedName(input)).toBe(name);
  });

  it('pads the number to three digits', () => {
    for (const key of ['1', '22', 'abc', 'ffff', '0']) expect(generatedName(key)).toMatch(/^[A-Z][a-z]+-\d{3}$/);
  });
});

describe('address hash', () => {
  it('gives a pending drone its id and name', () => {
    const hash = addressHash('abc');
    expect(hash).toBe('1501e5e9ce95d892b35f158233b009e5');
    expect(generatedName(hash)).toBe('Falcon-443');
  });
});
