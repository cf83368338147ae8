import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TitleBar } from './title_bar';

afterEach(() => {
  cleanup();
  delete window.webkit;
});

describe('title bar', () => {
  it('is not drawn without the core', () => {
    render(<TitleBar />);
    expect(screen.queryByRole('toolbar')).toBeNull();
  });

  it('works the window through the host, and drags from its empty part', () => {
    const host = vi.fn(async () => 'null');
    window.webkit = { messageHandlers: { vuvi: { postMessage: vi.fn() }, vuviHost: { postMessage: host } } };
    render(<TitleBar />);
    const bar = screen.getByRole('toolbar', { name: 'Window controls' });
    for (const [label, tip, cmd] of [
      ['Minimize window', 'Minimize', 'window_minimize'],
      ['Maximize or restore window', 'Maximize or restore', 'window_toggle_maximize'],
      ['Close window', 'Close', 'window_close'],
    ] as const) {
      const button = screen.getByRole('button', { name: label });
      expect(button.title).toBe(tip);
      fireEvent.click(button);
      expect(host).toHaveBeenLastCalledWith({ cmd, args: {} });
    }
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Close window' }));
    expect(host).toHaveBeenCalledTimes(3);
    fireEvent.mouseDown(bar);
    expect(host).toHaveBeenLastCalledWith({ cmd: 'window_start_drag', args: {} });
  });
});
