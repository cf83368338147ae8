import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CoreMessage } from '../core/bridge';
import { App } from './App';

// A stand-in for the desktop host's handler: answers per command, or
// rejects with the given text.
function installCore(answers: Partial<Record<string, (args: unknown) => unknown>>) {
  const postMessage = vi.fn(async ({ cmd, args }: CoreMessage) => {
    const answer = answers[cmd];
    if (answer === undefined) throw new Error(`unknown command: ${cmd}`);
    return JSON.stringify(answer(args));
  });
  window.webkit = { messageHandlers: { vuvi: { postMessage } } };
  return postMessage;
}

const APP_INFO = { name: 'KALVERON Vuvi', version: '0.1.45', platform: 'linux', store: false };

afterEach(() => {
  cleanup();
  delete window.webkit;
});

describe('App', () => {
  it('shows the facts app_info answers', async () => {
    installCore({ app_info: () => APP_INFO });
    render(<App />);
    expect((await screen.findByTestId('app-info-name')).textContent).toBe('KALVERON Vuvi');
    expect(screen.getByTestId('app-info-version').textContent).toBe('0.1.45');
    expect(screen.getByTestId('app-info-platform').textContent).toBe('linux');
    expect(screen.getByTestId('app-info-store').textContent).toBe('false');
    expect(screen.queryByTestId('app-info-error')).toBeNull();
  });

  it.each([
    ['the core refuses', () => installCore({}), 'unknown command: app_info'],
    ['there is no core', () => undefined, 'Vuvi Core is not available'],
  ])('shows the error text when %s', async (_case, setUp, text) => {
    setUp();
    render(<App />);
    expect((await screen.findByTestId('app-info-error')).textContent).toBe(text);
    expect(screen.queryByTestId('app-info-name')).toBeNull();
  });

  it('calls discover_drone with no arguments and shows the rejection text', async () => {
    const postMessage = installCore({
      app_info: () => APP_INFO,
      discover_drone: () => {
        throw new Error('missing field `address`');
      },
    });
    render(<App />);
    await screen.findByTestId('app-info-name');
    expect(screen.queryByTestId('failing-result')).toBeNull();

    await act(async () => {
      fireEvent.click(screen.getByTestId('call-failing'));
    });
    expect((await screen.findByTestId('failing-result')).textContent).toBe('missing field `address`');
    expect(postMessage).toHaveBeenLastCalledWith({ cmd: 'discover_drone', args: {} });
  });
});
