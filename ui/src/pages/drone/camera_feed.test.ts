import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CameraFeed, type PictureSize } from './camera_feed';

const HOST = '10.0.0.7';
const FRAME = { width: 192, height: 108 };

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

function feed(probe: () => PictureSize | null = () => null) {
  const camera = new CameraFeed(HOST, probe);
  camera.start();
  return camera;
}

describe('camera picture', () => {
  it('a drone that answers the stream at once stays in stream mode', () => {
    const camera = feed();
    expect(camera.getSnapshot()).toMatchObject({ mode: 'stream', src: 'http://10.0.0.7:8080/quality', picture: null });
    camera.loaded(FRAME);
    vi.advanceTimersByTime(60_000);
    expect(camera.getSnapshot()).toMatchObject({ mode: 'stream', src: 'http://10.0.0.7:8080/quality', picture: FRAME, waiting: false });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a first frame the engine decoded without a load event still counts', () => {
    let decoded: PictureSize | null = null;
    const camera = feed(() => decoded);
    vi.advanceTimersByTime(1_000);
    decoded = FRAME;
    vi.advanceTimersByTime(500);
    expect(camera.getSnapshot()).toMatchObject({ mode: 'stream', picture: FRAME });
    vi.advanceTimersByTime(10_000);
    expect(camera.getSnapshot().mode).toBe('stream');
  });

  it('a refused stream turns to snapshots at once, five a second, and says "no picture" 5 s later', () => {
    const camera = feed();
    camera.failed();
    expect(camera.getSnapshot()).toMatchObject({ mode: 'snapshot', src: 'http://10.0.0.7:8080/camera?t=0', waiting: false });
    vi.advanceTimersByTime(1_000);
    expect(camera.getSnapshot().src).toBe('http://10.0.0.7:8080/camera?t=5');
    vi.advanceTimersByTime(3_999);
    expect(camera.getSnapshot().waiting).toBe(false);
    vi.advanceTimersByTime(1);
    expect(camera.getSnapshot()).toMatchObject({ waiting: true, src: 'http://10.0.0.7:8080/camera?t=25' });
    // A failed snapshot just waits for the next one.
    camera.failed();
    expect(camera.getSnapshot().mode).toBe('snapshot');
  });

  it('a silent stream gives way after 4 s; a snapshot with a size shows, one without does not', () => {
    const camera = feed();
    vi.advanceTimersByTime(3_999);
    expect(camera.getSnapshot().mode).toBe('stream');
    vi.advanceTimersByTime(1);
    expect(camera.getSnapshot().mode).toBe('snapshot');
    camera.loaded({ width: 0, height: 0 });
    expect(camera.getSnapshot().picture).toBeNull();
    vi.advanceTimersByTime(600);
    camera.loaded(FRAME);
    vi.advanceTimersByTime(10_000);
    // Snapshots go on after the first picture, and the wait never shows.
    expect(camera.getSnapshot()).toMatchObject({ mode: 'snapshot', picture: FRAME, waiting: false, src: 'http://10.0.0.7:8080/camera?t=53' });
  });

  it('stopping cancels every timer and counter; starting again begins with the stream', () => {
    const camera = feed();
    camera.failed();
    vi.advanceTimersByTime(1_000);
    camera.stop();
    expect(vi.getTimerCount()).toBe(0);
    const src = camera.getSnapshot().src;
    vi.advanceTimersByTime(10_000);
    expect(camera.getSnapshot().src).toBe(src);
    camera.loaded(FRAME);
    expect(camera.getSnapshot().picture).toBeNull();
    camera.start();
    expect(camera.getSnapshot()).toMatchObject({ mode: 'stream', picture: null, waiting: false });
  });
});
