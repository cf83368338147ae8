import { useSyncExternalStore } from 'react';

// One status message at a time at the bottom of the window. Every post gets
// a new sequence number, so posting the same text again restarts its display.

export const TOAST_SHOW_MS = 2600;

export interface ToastMessage {
  text: string;
  seq: number;
}

let current: ToastMessage | null = null;
let seq = 0;
let timer: ReturnType<typeof setTimeout> | undefined;
const listeners = new Set<() => void>();

function tell(): void {
  for (const listener of listeners) listener();
}

/** Shows `text`, replacing any message shown, for 2600 ms from now. */
export function postToast(text: string): void {
  seq += 1;
  current = { text, seq };
  clearTimeout(timer);
  timer = setTimeout(() => {
    current = null;
    tell();
  }, TOAST_SHOW_MS);
  tell();
}

export function currentToast(): ToastMessage | null {
  return current;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useToast(): ToastMessage | null {
  return useSyncExternalStore(subscribe, currentToast);
}

export function ToastHost() {
  const toast = useToast();
  return (
    <div className="toast" role="status" aria-live="polite">
      {toast !== null && (
        <div className="toast__box" key={toast.seq}>
          {toast.text}
        </div>
      )}
    </div>
  );
}
