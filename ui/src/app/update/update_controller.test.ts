import { describe, expect, it, vi } from 'vitest';
import type { UpdateDownloadEvent, UpdateInfo } from '../../core/host';
import { downloadPercent, UpdateController, type UpdatePhase, type UpdateServices } from './update_controller';

const release = (version: string): UpdateInfo => ({ version, notes: '', date: '' });

function services(over: Partial<UpdateServices> = {}): UpdateServices {
  return {
    check: vi.fn(async () => release('1.1.0')),
    download: vi.fn(async () => {}),
    install: vi.fn(async () => null),
    restart: vi.fn(async () => null),
    fromStore: vi.fn(async () => false),
    ...over,
  };
}

describe('download percentage', () => {
  it.each([
    [0, 0, 0],
    [500, 0, 0],
    [250, 1000, 25],
    [999, 1000, 99],
    [1000, 1000, 99],
    [1500, 1000, 99],
  ])('%i of %i bytes → %i %', (received, total, percent) => {
    expect(downloadPercent(received, total)).toBe(percent);
  });
});

describe('update checks', () => {
  it('downloads what a check finds, reporting progress, and then holds it ready', async () => {
    const seen: UpdatePhase[] = [];
    const download = vi.fn(async (on: (e: UpdateDownloadEvent) => void) => {
      on({ event: 'started', contentLength: 200 });
      on({ event: 'progress', chunkLength: 100 });
      on({ event: 'progress', chunkLength: 100 });
      on({ event: 'finished' });
    });
    const controller = new UpdateController(services({ download }));
    controller.subscribe(() => seen.push(controller.getPhase()));
    await controller.check();
    expect(seen).toEqual([
      { kind: 'downloading', percent: 0 },
      { kind: 'downloading', percent: 50 },
      { kind: 'downloading', percent: 99 },
      { kind: 'ready' },
    ]);
    // Nothing more is checked while an update waits.
    await controller.check();
    expect(download).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the check fails', { check: vi.fn(async () => { throw new Error('offline'); }) }],
    ['the download fails', { download: vi.fn(async () => { throw new Error('bad signature'); }) }],
  ])('falls back to no update silently when %s', async (_case, over) => {
    const controller = new UpdateController(services(over));
    await controller.check();
    expect(controller.getPhase()).toEqual({ kind: 'none' });
  });

  it('never checks an application that came from a store', async () => {
    const all = services({ fromStore: vi.fn(async () => true) });
    await new UpdateController(all).check();
    expect(all.check).not.toHaveBeenCalled();
  });

  it('takes a newer release found at restart, then installs and restarts', async () => {
    const check = vi.fn<UpdateServices['check']>().mockResolvedValueOnce(release('1.1.0')).mockResolvedValueOnce(release('1.2.0'));
    const all = services({ check });
    const controller = new UpdateController(all);
    await controller.check();
    await controller.restartToUpdate();
    expect(all.download).toHaveBeenCalledTimes(2);
    expect(all.install).toHaveBeenCalledTimes(1);
    expect(all.restart).toHaveBeenCalledTimes(1);
    expect(controller.getPhase()).toEqual({ kind: 'restarting' });
  });

  it('goes back to ready when the install fails', async () => {
    const all = services({ install: vi.fn(async () => { throw new Error('disk full'); }) });
    const controller = new UpdateController(all);
    await controller.check();
    await controller.restartToUpdate();
    expect(controller.getPhase()).toEqual({ kind: 'ready' });
    expect(all.restart).not.toHaveBeenCalled();
  });
});
