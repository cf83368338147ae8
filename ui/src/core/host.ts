// Services of the desktop host beside the core's command table: window
// controls for the interface's own title bar, protected storage of the
// sign-in token, and the updater. The host registers a second message
// handler, "vuviHost", speaking the same {cmd, args} shape and tagged reply
// as the core's: "answer\n" and JSON text, or "failure\n" and an English
// error text.

import { CoreError, postCommand, type CoreMessageHandler } from './bridge';

export const HOST_COMMAND_NAMES = [
  'window_minimize',
  'window_toggle_maximize',
  'window_close',
  'window_start_drag',
  'token_get',
  'token_set',
  'token_clear',
  'update_check',
  'update_download',
  'update_install',
] as const;

export type HostCommandName = (typeof HOST_COMMAND_NAMES)[number];

declare global {
  interface Window {
    webkit?: { messageHandlers?: { vuvi?: CoreMessageHandler; vuviHost?: HostMessageHandler } };
  }
}

export interface HostMessageHandler {
  postMessage(message: { cmd: HostCommandName; args: Readonly<Record<string, unknown>> }): Promise<string>;
}

/** Text of every host call made without the desktop host (a plain browser). */
export const NO_HOST_TEXT = 'the desktop host is not available';

function hostHandler(): HostMessageHandler | undefined {
  return globalThis.window?.webkit?.messageHandlers?.vuviHost;
}

/** Whether the page runs inside the desktop program's window. */
export function hasHost(): boolean {
  return hostHandler() !== undefined;
}

/** Calls one host service; rejects with a CoreError holding the host's text. */
export async function callHost<T>(name: HostCommandName, args: Readonly<Record<string, unknown>> = {}): Promise<T> {
  const handler = hostHandler();
  if (handler === undefined) throw new CoreError(NO_HOST_TEXT);
  return postCommand<T>(() => handler.postMessage({ cmd: name, args }));
}

// ---- window controls -------------------------------------------------------

export const windowControls = {
  minimize: (): Promise<null> => callHost('window_minimize'),
  toggleMaximize: (): Promise<null> => callHost('window_toggle_maximize'),
  close: (): Promise<null> => callHost('window_close'),
  /** Starts moving the window with the pointer; call from a primary-button press. */
  startDrag: (): Promise<null> => callHost('window_start_drag'),
};

// ---- sign-in token ---------------------------------------------------------

/**
 * The token lives in the system's protected credential storage under this
 * name; where no secret service runs the host keeps it in memory only.
 */
export const TOKEN_SECRET_NAME = 'kalveron.korvane.token';

export const hostToken = {
  get: (): Promise<string | null> => callHost('token_get'),
  set: (token: string): Promise<null> => callHost('token_set', { token }),
  clear: (): Promise<null> => callHost('token_clear'),
};

// ---- updater ---------------------------------------------------------------

/** An update the release manifest offers for this platform, newer than the running build. */
export interface UpdateInfo {
  version: string;
  notes: string;
  date: string;
}

/** Progress of `update_download`, pushed by the host as a window event. */
export type UpdateDownloadEvent =
  | { event: 'started'; contentLength: number }
  | { event: 'progress'; chunkLength: number }
  | { event: 'finished' };

/** Name of the window CustomEvent whose `detail` is an UpdateDownloadEvent. */
export const UPDATE_DOWNLOAD_EVENT = 'vuvi-update-download';

export const hostUpdater = {
  /** The newer update on offer, or null when there is none. */
  check: (): Promise<UpdateInfo | null> => callHost('update_check'),
  /**
   * Downloads and verifies the update the last check found; resolves once
   * the verified package is held, rejects on any failure (nothing is kept).
   */
  async download(onEvent: (event: UpdateDownloadEvent) => void): Promise<void> {
    const listener = (e: Event) => onEvent((e as CustomEvent<UpdateDownloadEvent>).detail);
    window.addEventListener(UPDATE_DOWNLOAD_EVENT, listener);
    try {
      await callHost<null>('update_download');
    } finally {
      window.removeEventListener(UPDATE_DOWNLOAD_EVENT, listener);
    }
  },
  /** Installs the held, verified package; `restart_app` then starts it. */
  install: (): Promise<null> => callHost('update_install'),
};
