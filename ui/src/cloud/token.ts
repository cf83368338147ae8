// The sign-in token. Inside the desktop program the host keeps it in the
// system's protected credential storage; the page holds a copy in memory so
// that every data request can send it without asking the host each time.
// In a plain browser it lives in this memory copy only: never in web storage.

import { hasHost, hostToken } from '../core/host';

let cached: string | null = null;
let loading: Promise<string | null> | null = null;
// True once the memory copy is the truth: the host's copy was read, or the
// page itself stored or removed a token since (a host read that finishes
// after that must not bring back a replaced or removed token).
let settled = false;

function usable(token: unknown): string | null {
  return typeof token === 'string' && token !== '' ? token : null;
}

/** Reads the host's stored token once; resolves with what the host held. */
function loadToken(): Promise<string | null> {
  if (loading === null) {
    loading = (async () => {
      let held: string | null = null;
      if (hasHost()) {
        try {
          held = usable(await hostToken.get());
        } catch {
          // An unreadable credential store counts as holding no token.
        }
      }
      if (!settled) {
        cached = held;
        settled = true;
      }
      return held;
    })();
  }
  return loading;
}

/** The stored token, once the host's copy has been read. */
export async function readToken(): Promise<string | null> {
  await loadToken();
  return cached;
}

/** The token as far as it is known right now (the host's copy may still be on its way). */
export function peekToken(): string | null {
  return cached;
}

/** Keeps a new token; the host's failure to store it still leaves it usable for this run. */
export async function storeToken(token: string): Promise<void> {
  cached = token;
  settled = true;
  if (!hasHost()) return;
  try {
    await hostToken.set(token);
  } catch {
    // The memory copy serves the rest of this run.
  }
}

/**
 * Forgets the token here and in the host. Resolves with the token that was
 * held (read from the host first if that read had not finished).
 */
export function clearToken(): Promise<string | null> {
  const held = settled ? Promise.resolve(cached) : loadToken();
  cached = null;
  settled = true;
  if (hasHost()) hostToken.clear().catch(() => undefined);
  return held;
}
