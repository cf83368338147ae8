import type { UpdateDownloadEvent, UpdateInfo } from '../../core/host';
import { isNewerVersion } from './version';

// The in-app update: checks for a newer release, downloads it in the
// background and installs it when the user asks for the restart. Failures
// are silent apart from the phase the banner shows.

export type UpdatePhase =
  | { kind: 'none' }
  | { kind: 'downloading'; percent: number }
  | { kind: 'ready' }
  | { kind: 'restarting' };

export interface UpdateServices {
  check(): Promise<UpdateInfo | null>;
  download(onEvent: (event: UpdateDownloadEvent) => void): Promise<void>;
  install(): Promise<unknown>;
  restart(): Promise<unknown>;
  /** Whether the application came from a store, which updates it itself. */
  fromStore(): Promise<boolean>;
}

/** The share received, capped at 99 until the download has really ended. */
export function downloadPercent(received: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(99, Math.floor((received / total) * 100));
}

export class UpdateController {
  private phase: UpdatePhase = { kind: 'none' };
  private held: UpdateInfo | null = null;
  private checking = false;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly services: UpdateServices) {}

  getPhase = (): UpdatePhase => this.phase;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private setPhase(phase: UpdatePhase): void {
    this.phase = phase;
    for (const listener of this.listeners) listener();
  }

  /** Looks for an update and downloads it, unless one is on its way or waiting. */
  async check(): Promise<void> {
    if (this.checking || this.phase.kind !== 'none') return;
    this.checking = true;
    try {
      if (await this.services.fromStore()) return;
      if (this.phase.kind !== 'none') return;
      const found = await this.services.check();
      if (found === null) return;
      await this.fetch(found);
    } catch {
      this.held = null;
      this.setPhase({ kind: 'none' });
    } finally {
      this.checking = false;
    }
  }

  /** Downloads `update`; on success it is held and the phase is ready. Throws on failure. */
  private async fetch(update: UpdateInfo): Promise<void> {
    let total = 0;
    let received = 0;
    this.setPhase({ kind: 'downloading', percent: 0 });
    await this.services.download((event) => {
      if (event.event === 'started') {
        total = event.contentLength;
      } else if (event.event === 'progress') {
        received += event.chunkLength;
        const percent = downloadPercent(received, total);
        if (this.phase.kind === 'downloading' && percent !== this.phase.percent) this.setPhase({ kind: 'downloading', percent });
      }
    });
    this.held = update;
    this.setPhase({ kind: 'ready' });
  }

  /** "Restart to update": takes a still newer release if there is one, installs and restarts. */
  async restartToUpdate(): Promise<void> {
    const held = this.held;
    if (held === null || this.phase.kind !== 'ready') return;
    try {
      const found = await this.services.check();
      if (found !== null && isNewerVersion(found.version, held.version)) await this.fetch(found);
    } catch {
      this.setPhase({ kind: 'ready' });
    }
    this.setPhase({ kind: 'restarting' });
    try {
      await this.services.install();
      await this.services.restart();
    } catch {
      this.setPhase({ kind: 'ready' });
    }
  }
}
