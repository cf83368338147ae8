import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FleetScan } from '../core/discovery';
import { FLEET_SWEEP_MS, FleetPanel } from './FleetPanel';

const SCAN: FleetScan = {
  subnets: ['10.0.5.0/24'],
  drones: [
    {
      hkey: '0123456789abcdef0123456789abcdef',
      routes: [{ address: '10.0.5.30', latency_ms: 2, reachable: true, iface: 'eth0', medium: 'ethernet' }],
      online: true,
      last_seen_s: 12,
    },
  ],
};

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.webkit;
});

describe('FleetPanel', () => {
  it('lists what list_drones answers', async () => {
    window.webkit = { messageHandlers: { vuvi: { postMessage: vi.fn(async () => JSON.stringify(SCAN)) } } };
    render(<FleetPanel />);
    expect((await screen.findByTestId('fleet-summary')).textContent).toBe('1 drones on 10.0.5.0/24');
    const table = screen.getByTestId('fleet-table');
    expect(table.textContent).toContain('10.0.5.30 · eth0 · ethernet · 2 ms');
    expect(table.textContent).toContain('12 s ago');
  });

  it('never starts a sweep while the last one is still running', async () => {
    vi.useFakeTimers();
    let finish: (text: string) => void = () => {};
    const postMessage = vi.fn(() => new Promise<string>((resolve) => (finish = resolve)));
    window.webkit = { messageHandlers: { vuvi: { postMessage } } };
    render(<FleetPanel />);
    await act(async () => {
      vi.advanceTimersByTime(FLEET_SWEEP_MS * 3);
    });
    expect(postMessage).toHaveBeenCalledTimes(1);
    await act(async () => {
      finish(JSON.stringify(SCAN));
    });
    await act(async () => {
      vi.advanceTimersByTime(FLEET_SWEEP_MS);
    });
    expect(postMessage).toHaveBeenCalledTimes(2);
  });
});
