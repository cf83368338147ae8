// The camera picture's modes for one host: the MJPEG stream first; after 4 s
// without a picture, or when it fails, a fresh snapshot every 200 ms. The
// waiting text shows once snapshots have brought nothing for 5 s. Every timer
// belongs to one start and goes with its stop.

import { snapshotUrl, streamUrl } from './live_feed';

export const STREAM_GRACE_MS = 4_000;
export const SNAPSHOT_EVERY_MS = 200;
export const SNAPSHOT_WAIT_MS = 5_000;
/** How often stream mode looks at the image for a first frame (not every engine reports one). */
export const STREAM_PROBE_MS = 500;

export interface PictureSize {
  width: number;
  height: number;
}

export interface FeedState {
  mode: 'stream' | 'snapshot';
  src: string;
  /** Size of the first picture; null until one arrived. */
  picture: PictureSize | null;
  /** Snapshots have brought nothing for 5 s. */
  waiting: boolean;
}

export interface FeedTimers {
  setTimeout: (run: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  setInterval: (run: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

const BROWSER_TIMERS: FeedTimers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

export class CameraFeed {
  private state: FeedState;
  private readonly listeners = new Set<() => void>();
  private readonly handles: { kind: 'timeout' | 'interval'; handle: unknown }[] = [];
  private counter = 0;
  private running = false;

  constructor(
    private readonly host: string,
    /** The image as it stands: a picture the engine decoded without telling. */
    private readonly probe: () => PictureSize | null = () => null,
    private readonly timers: FeedTimers = BROWSER_TIMERS,
  ) {
    this.state = { mode: 'stream', src: streamUrl(host), picture: null, waiting: false };
  }

  readonly getSnapshot = (): FeedState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<FeedState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
  }

  private after(ms: number, run: () => void): void {
    this.handles.push({ kind: 'timeout', handle: this.timers.setTimeout(run, ms) });
  }

  private every(ms: number, run: () => void): void {
    this.handles.push({ kind: 'interval', handle: this.timers.setInterval(run, ms) });
  }

  private clearAll(): void {
    for (const { kind, handle } of this.handles.splice(0)) {
      if (kind === 'timeout') this.timers.clearTimeout(handle);
      else this.timers.clearInterval(handle);
    }
  }

  /** Stream mode afresh. */
  start(): void {
    this.stop();
    this.running = true;
    this.counter = 0;
    this.set({ mode: 'stream', src: streamUrl(this.host), picture: null, waiting: false });
    this.every(STREAM_PROBE_MS, () => this.look());
    this.after(STREAM_GRACE_MS, () => {
      this.look();
      if (this.state.picture === null) this.toSnapshots();
    });
  }

  /** Cancels every timer; the picture stays as it is. */
  stop(): void {
    this.running = false;
    this.clearAll();
  }

  /** The image loaded; a picture counts only with a size. */
  loaded(size: PictureSize): void {
    if (!this.running || size.width <= 0 || size.height <= 0) return;
    if (this.state.picture === null) {
      this.set({ picture: { width: size.width, height: size.height }, waiting: false });
      if (this.state.mode === 'stream') this.clearAll();
    }
  }

  /** The image failed: the stream gives way to snapshots; a failed snapshot waits for the next one. */
  failed(): void {
    if (this.running && this.state.mode === 'stream') this.toSnapshots();
  }

  private look(): void {
    const size = this.probe();
    if (size !== null) this.loaded(size);
  }

  private toSnapshots(): void {
    this.clearAll();
    this.counter = 0;
    this.set({ mode: 'snapshot', src: snapshotUrl(this.host, 0), waiting: false });
    this.every(SNAPSHOT_EVERY_MS, () => {
      this.counter += 1;
      this.set({ src: snapshotUrl(this.host, this.counter) });
    });
    this.after(SNAPSHOT_WAIT_MS, () => {
      if (this.state.picture === null) this.set({ waiting: true });
    });
  }
}
