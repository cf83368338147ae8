import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { parseUiMemory, useUiMemory, type Json } from './ui_memory';

describe('remembered view state', () => {
  it.each<[string | null, Json, Json]>([
    [null, 'all', 'all'],
    ['"online"', 'all', 'online'],
    ['true', false, true],
    ['not json', false, false],
    ['"yes"', false, false],
    ['null', '', ''],
    ['[1]', 'all', 'all'],
    ['{"a":1}', null, { a: 1 }],
  ])('%j with default %j reads as %j', (stored, fallback, expected) => {
    expect(parseUiMemory(stored, fallback)).toEqual(expected);
  });
});

describe('useUiMemory', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it('stores values and updates as JSON under its prefix', () => {
    const { result } = renderHook(() => useUiMemory('fleet.query', ''));
    act(() => result.current[1]('alpha'));
    act(() => result.current[1]((previous) => `${previous}-2`));
    expect(result.current[0]).toBe('alpha-2');
    expect(localStorage.getItem('kalveron-link.ui.fleet.query')).toBe('"alpha-2"');
  });

  it('reads the other item when the name changes', () => {
    localStorage.setItem('kalveron-link.ui.a', '"first"');
    localStorage.setItem('kalveron-link.ui.b', '"second"');
    const { result, rerender } = renderHook(({ name }) => useUiMemory(name, ''), { initialProps: { name: 'a' } });
    expect(result.current[0]).toBe('first');
    rerender({ name: 'b' });
    expect(result.current[0]).toBe('second');
    act(() => result.current[1]('changed'));
    expect(localStorage.getItem('kalveron-link.ui.b')).toBe('"changed"');
    expect(localStorage.getItem('kalveron-link.ui.a')).toBe('"first"');
  });

  it('keeps working when storage refuses to write', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    const { result } = renderHook(() => useUiMemory('sidebar.collapsed', false));
    act(() => result.current[1](true));
    expect(result.current[0]).toBe(true);
  });
});
