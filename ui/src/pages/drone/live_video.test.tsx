import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { DroneRecord } from '../../fleet/drone_record';
import { LanguageProvider } from '../../i18n/language';
import { liveVideoRequest } from './live_feed';
import { LiveVideoDialog } from './live_video';

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  Reflect.deleteProperty(document, 'fullscreenElement');
});

const drone = droneFixture({ altitudeM: 86, speedMs: 7.4, battery: 92, cameraLive: false });

function open(record: DroneRecord | undefined, camerasReachable: boolean) {
  const onClose = vi.fn();
  const fleet = record === undefined ? [] : [record];
  const view = render(
    <LanguageProvider>
      <LiveVideoDialog request={liveVideoRequest(drone, 'auto')} fleet={fleet} names={{ [drone.uuid]: 'Ridge' }} onClose={onClose} camerasReachable={camerasReachable} />
    </LanguageProvider>,
  );
  return { onClose, unmount: view.unmount, image: () => document.querySelector<HTMLImageElement>('.camera-picture__image') };
}

describe('live video', () => {
  it('without a camera host: the drawn stand-in under the head-up line', () => {
    open(drone, false);
    expect(screen.getByText('Camera feed from Ridge on the local network')).toBeTruthy();
    expect(screen.getByTestId('feed-placeholder')).toBeTruthy();
    expect(document.querySelector('.live-video__hud')?.textContent).toBe('Altitude 86 mGround speed 7.4 m/sBattery 92%');
    expect(screen.getByRole('button', { name: 'Fullscreen' })).toBeTruthy();
  });

  it('the drone gone from its route: the feed is lost', () => {
    open({ ...drone, connections: drone.connections.map((c) => ({ ...c, reachable: false })) }, true);
    expect(screen.getByText('The terminal carrying this feed is offline.')).toBeTruthy();
    expect(document.querySelector('.camera-picture__image')).toBeNull();
  });

  it('the camera straight from the drone: stream first, snapshots after a refusal, "not streaming" after the wait; closing stops it all', () => {
    vi.useFakeTimers();
    const { image, unmount } = open(drone, true);
    expect(image()?.getAttribute('src')).toBe('http://10.0.0.7:8080/quality');
    expect(image()?.hidden).toBe(true);
    fireEvent.error(image()!);
    expect(image()?.getAttribute('src')).toBe('http://10.0.0.7:8080/camera?t=0');
    act(() => vi.advanceTimersByTime(400));
    expect(image()?.getAttribute('src')).toBe('http://10.0.0.7:8080/camera?t=2');
    act(() => vi.advanceTimersByTime(4_600));
    // The drone says its camera is not streaming.
    expect(screen.getByText('Camera is not streaming')).toBeTruthy();
    const element = image()!;
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    expect(element.hasAttribute('src')).toBe(false);
  });

  it('Escape in full screen leaves it, not the dialog, even when full screen ended first', async () => {
    const { onClose } = open(drone, false);
    const area = document.querySelector('.live-video__area')!;
    const exit = vi.fn(() => Promise.resolve());
    Object.defineProperty(document, 'exitFullscreen', { configurable: true, value: exit });
    Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => area });
    act(() => void document.dispatchEvent(new Event('fullscreenchange')));
    expect(screen.getByRole('button', { name: 'Exit fullscreen' })).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(exit).toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();

    // The engine ended full screen before the key reached the page.
    Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => null });
    act(() => void document.dispatchEvent(new Event('fullscreenchange')));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();

    await new Promise((resolve) => setTimeout(resolve, 350));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    Reflect.deleteProperty(document, 'exitFullscreen');
  });
});
