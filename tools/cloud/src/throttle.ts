// Failed tries slow down the next ones: a few are free, then each further try
// has to wait, twice as long after every failure. Counted per account and
// client together, so that a stranger's failures slow down the stranger and
// not the account's owner elsewhere, and per client over every account. Kept
// in the database: a restart forgets nothing.
import type { Db } from "./db.js";

export interface Limit {
  /** Failures before any wait. */
  free: number;
  firstWaitMs: number;
  maxWaitMs: number;
  /** A key with no failure for this long starts afresh. */
  forgetMs: number;
}

/** One account from one client. */
export const ACCOUNT_CLIENT_LIMIT: Limit = { free: 5, firstWaitMs: 30_000, maxWaitMs: 15 * 60_000, forgetMs: 24 * 3600_000 };
// Looser: one client trying many accounts (or codes of many addresses) is guessing.
export const CLIENT_LIMIT: Limit = { free: 20, firstWaitMs: 30_000, maxWaitMs: 15 * 60_000, forgetMs: 24 * 3600_000 };

/** Failures of one kind, by key, in the `failures` table. */
export class Failures {
  constructor(
    private readonly db: Db,
    private readonly kind: string,
    private readonly limit: Limit,
  ) {}

  /** How long `key` still has to wait; 0 when it may try now. */
  async waitMs(key: string, now: number): Promise<number> {
    const e = await this.live(key, now);
    if (!e || e.failures < this.limit.free) return 0;
    const wait = Math.min(this.limit.firstWaitMs * 2 ** (e.failures - this.limit.free), this.limit.maxWaitMs);
    return Math.max(0, e.last_ms + wait - now);
  }

  /** One more failure; in one statement, so that failures counted side by side (by several processes) all count. */
  async add(key: string, now: number): Promise<void> {
    await this.db.run(
      `INSERT INTO failures (kind, key, failures, last_ms) VALUES (?, ?, 1, ?)
       ON CONFLICT (kind, key) DO UPDATE SET
         failures = CASE WHEN excluded.last_ms - failures.last_ms < ? THEN failures.failures + 1 ELSE 1 END,
         last_ms = excluded.last_ms`,
      this.kind,
      key,
      now,
      this.limit.forgetMs,
    );
    await this.db.run("DELETE FROM failures WHERE kind = ? AND last_ms <= ?", this.kind, now - this.limit.forgetMs);
  }

  /** Takes one failure back. */
  async remove(key: string): Promise<void> {
    await this.db.run("UPDATE failures SET failures = failures - 1 WHERE kind = ? AND key = ?", this.kind, key);
    await this.db.run("DELETE FROM failures WHERE kind = ? AND key = ? AND failures <= 0", this.kind, key);
  }

  async clear(key: string): Promise<void> {
    await this.db.run("DELETE FROM failures WHERE kind = ? AND key = ?", this.kind, key);
  }

  private async live(key: string, now: number): Promise<{ failures: number; last_ms: number } | undefined> {
    const e = await this.db.get<{ failures: number; last_ms: number }>("SELECT failures, last_ms FROM failures WHERE kind = ? AND key = ?", this.kind, key);
    return e && now - e.last_ms < this.limit.forgetMs ? e : undefined;
  }
}

/**
 * The client a request comes from: its address, an IPv4 address written as
 * IPv6 being the IPv4 address. Everyone behind one address (a proxy, or this
 * machine's own programs on 127.0.0.1) is one client.
 */
export function clientKey(remote: string): string {
  return remote.replace(/^::ffff:(?=\d+\.\d+\.\d+\.\d+$)/i, "");
}

export class SignInThrottle {
  private readonly pairs: Failures;
  private readonly clients: Failures;

  constructor(
    private readonly db: Db,
    private readonly now: () => number,
  ) {
    this.pairs = new Failures(db, "sign-in", ACCOUNT_CLIENT_LIMIT);
    this.clients = new Failures(db, "sign-in client", CLIENT_LIMIT);
  }

  /**
   * Lets one attempt in, or says how long to wait. An attempt let in counts as
   * a failure at once, so that tries made side by side cannot all pass the
   * check before any of them is counted; `succeeded` takes it back.
   */
  begin(email: string, remote: string): Promise<{ waitMs: number }> {
    const now = this.now();
    const client = clientKey(remote);
    const pair = pairKey(email, client);
    // Checked and counted in one step per client, whichever service process the tries reach.
    return this.db.transaction(
      async () => {
        const waitMs = Math.max(await this.pairs.waitMs(pair, now), await this.clients.waitMs(client, now));
        if (waitMs > 0) return { waitMs };
        await this.pairs.add(pair, now);
        await this.clients.add(client, now);
        return { waitMs: 0 };
      },
      { lock: [`sign-in ${client}`] },
    );
  }

  /** The right password: the account starts afresh from this client; the client only gets this try back. */
  succeeded(email: string, remote: string): Promise<void> {
    const client = clientKey(remote);
    return this.db.transaction(
      async () => {
        await this.pairs.clear(pairKey(email, client));
        await this.clients.remove(client);
      },
      { lock: [`sign-in ${client}`] },
    );
  }
}

/** Wrong codes (verification and reset) from one client, whatever address they were for. */
export class CodeThrottle {
  private readonly clients: Failures;

  constructor(
    db: Db,
    private readonly now: () => number,
  ) {
    this.clients = new Failures(db, "code client", CLIENT_LIMIT);
  }

  waitMs(remote: string): Promise<number> {
    return this.clients.waitMs(clientKey(remote), this.now());
  }

  wrong(remote: string): Promise<void> {
    return this.clients.add(clientKey(remote), this.now());
  }
}

const pairKey = (email: string, client: string) => `${email} ${client}`;
