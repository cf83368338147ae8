// Failed sign-ins slow down the next ones, per account and per client
// address: a few failures are free, then each further try has to wait, twice
// as long after every failure. Kept in memory: a restart forgets it.

export interface Limit {
  /** Failures before any wait. */
  free: number;
  firstWaitMs: number;
  maxWaitMs: number;
  /** A key with no failure for this long starts afresh. */
  forgetMs: number;
}

export const ACCOUNT_LIMIT: Limit = { free: 5, firstWaitMs: 30_000, maxWaitMs: 15 * 60_000, forgetMs: 24 * 3600_000 };
// Looser: people signing in from one machine share it.
export const CLIENT_LIMIT: Limit = { free: 20, firstWaitMs: 30_000, maxWaitMs: 15 * 60_000, forgetMs: 24 * 3600_000 };

interface Entry {
  failures: number;
  lastMs: number;
}

/** Stale keys are swept once the map grows past this. */
const SWEEP_AT = 10_000;

class Failures {
  private readonly entries = new Map<string, Entry>();

  constructor(private readonly limit: Limit) {}

  /** How long `key` still has to wait; 0 when it may try now. */
  waitMs(key: string, now: number): number {
    const e = this.live(key, now);
    if (!e || e.failures < this.limit.free) return 0;
    const wait = Math.min(this.limit.firstWaitMs * 2 ** (e.failures - this.limit.free), this.limit.maxWaitMs);
    return Math.max(0, e.lastMs + wait - now);
  }

  add(key: string, now: number): void {
    const e = this.live(key, now);
    this.entries.set(key, { failures: (e?.failures ?? 0) + 1, lastMs: now });
    if (this.entries.size > SWEEP_AT) for (const [k, v] of this.entries) if (now - v.lastMs >= this.limit.forgetMs) this.entries.delete(k);
  }

  /** Takes one failure back. */
  remove(key: string): void {
    const e = this.entries.get(key);
    if (e && --e.failures <= 0) this.entries.delete(key);
  }

  clear(key: string): void {
    this.entries.delete(key);
  }

  private live(key: string, now: number): Entry | undefined {
    const e = this.entries.get(key);
    if (e && now - e.lastMs >= this.limit.forgetMs) {
      this.entries.delete(key);
      return undefined;
    }
    return e;
  }
}

/**
 * Every loopback address is this very machine, so 127.0.0.0/8 counts as one
 * client (else each of its sixteen million addresses would get its own free
 * failures); an IPv4 address written as IPv6 is the IPv4 address.
 */
export function clientKey(remote: string): string {
  const ip = remote.replace(/^::ffff:(?=\d+\.\d+\.\d+\.\d+$)/i, "");
  return /^127\./.test(ip) ? "127.0.0.0/8" : ip;
}

export class SignInThrottle {
  private readonly accounts: Failures;
  private readonly clients: Failures;

  constructor(private readonly now: () => number) {
    this.accounts = new Failures(ACCOUNT_LIMIT);
    this.clients = new Failures(CLIENT_LIMIT);
  }

  /**
   * Lets one attempt in, or says how long to wait. An attempt let in counts as
   * a failure at once, so that tries made side by side cannot all pass the
   * check before any of them is counted; `succeeded` takes it back.
   */
  begin(email: string, remote: string): { waitMs: number } {
    const now = this.now();
    const client = clientKey(remote);
    const waitMs = Math.max(this.accounts.waitMs(email, now), this.clients.waitMs(client, now));
    if (waitMs > 0) return { waitMs };
    this.accounts.add(email, now);
    this.clients.add(client, now);
    return { waitMs: 0 };
  }

  /** The right password: the account starts afresh; the client only gets this try back. */
  succeeded(email: string, remote: string): void {
    this.accounts.clear(email);
    this.clients.remove(clientKey(remote));
  }
}
