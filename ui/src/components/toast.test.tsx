import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { postToast, ToastHost } from './toast';

describe('toast', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.runOnlyPendingTimers();
    vi.useRealTimers();
  });

  const shown = () => screen.getByRole('status').textContent;

  it('shows the same text for 2600 ms after its second post', () => {
    render(<ToastHost />);
    act(() => postToast('Address copied'));
    act(() => vi.advanceTimersByTime(2000));
    act(() => postToast('Address copied'));
    act(() => vi.advanceTimersByTime(2599));
    expect(shown()).toBe('Address copied');
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toBe('');
  });

  it('replaces the message shown with a new one', () => {
    render(<ToastHost />);
    act(() => postToast('first'));
    act(() => postToast('second'));
    expect(shown()).toBe('second');
    act(() => vi.advanceTimersByTime(2600));
    expect(shown()).toBe('');
  });
});
