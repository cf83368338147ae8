// The listener bookkeeping every store shares: who is subscribed, telling
// them of a change, and noticing the first subscriber arrive and the last
// one leave (stores start and stop their timers there).

export interface StoreListeners {
  /** Adds a listener; answers the function that removes it. */
  subscribe(listener: () => void): () => void;
  /** Tells every listener, in the order they subscribed. */
  notify(): void;
  readonly size: number;
}

export interface ListenerHooks {
  /** Called when the first listener arrives. */
  first?: () => void;
  /** Called when the last listener leaves. */
  last?: () => void;
}

export function createListeners(hooks: ListenerHooks = {}): StoreListeners {
  const listeners = new Set<() => void>();
  return {
    subscribe(listener) {
      // The same function twice is one subscription (as React's own stores treat it).
      const added = !listeners.has(listener);
      listeners.add(listener);
      if (added && listeners.size === 1) hooks.first?.();
      let removed = false;
      return () => {
        if (removed || !added) return;
        removed = true;
        listeners.delete(listener);
        if (listeners.size === 0) hooks.last?.();
      };
    },
    notify() {
      // A listener that unsubscribes another while being told must not break the round.
      for (const listener of [...listeners]) listener();
    },
    get size() {
      return listeners.size;
    },
  };
}

/** Runs `tick` every `ms`; answers the function that stops it. Stores take one so tests can tick them by hand. */
export type Every = (ms: number, tick: () => void) => () => void;

export const everyInterval: Every = (ms, tick) => {
  const timer = setInterval(tick, ms);
  return () => clearInterval(timer);
};
