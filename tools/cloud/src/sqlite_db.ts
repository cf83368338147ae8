// The storage over one SQLite file (or ":memory:").
import { AsyncLocalStorage } from "node:async_hooks";
import { mkdirSync } from "node:fs";
import { dirname } from "node:path";
import Database from "better-sqlite3";
import type { Db } from "./db.js";
import { MIGRATIONS, MIGRATIONS_TABLE } from "./schema.js";

/**
 * One connection, used by one process. Its calls are synchronous; a
 * transaction that awaits between statements holds the others back until it
 * ends, so nothing of another request lands inside it.
 */
export class SqliteDb implements Db {
  readonly engine = "sqlite" as const;
  readonly where: string;
  readonly ready: Promise<void>;
  private readonly db: Database.Database;
  private readonly statements = new Map<string, Database.Statement>();
  private readonly inside = new AsyncLocalStorage<true>();
  private tail: Promise<unknown> = Promise.resolve();

  constructor(path: string) {
    this.where = path;
    if (path !== ":memory:") mkdirSync(dirname(path), { recursive: true });
    this.db = new Database(path);
    this.db.pragma("foreign_keys = ON");
    if (path !== ":memory:") {
      this.db.pragma("journal_mode = WAL");
      // Another process on the same file (the seed command beside a server) waits rather than fails.
      this.db.pragma("busy_timeout = 5000");
    }
    this.migrate();
    this.ready = Promise.resolve();
  }

  private migrate(): void {
    this.db.exec(MIGRATIONS_TABLE);
    const done = new Set((this.db.prepare("SELECT version FROM schema_migrations").all() as { version: number }[]).map((r) => r.version));
    for (const m of MIGRATIONS) {
      if (done.has(m.version)) continue;
      this.db.transaction(() => {
        m.sqlite(this.db);
        this.db.prepare("INSERT INTO schema_migrations (version, applied) VALUES (?, ?)").run(m.version, new Date().toISOString());
      }).immediate();
    }
  }

  private statement(sql: string): Database.Statement {
    let s = this.statements.get(sql);
    if (!s) {
      s = this.db.prepare(sql);
      this.statements.set(sql, s);
    }
    return s;
  }

  /** Runs after every transaction begun before it. */
  private queued<T>(fn: () => T | Promise<T>): Promise<T> {
    if (this.inside.getStore()) return Promise.resolve().then(fn);
    const run = this.tail.then(fn, fn);
    this.tail = run.catch(() => undefined);
    return run;
  }

  get<T>(sql: string, ...args: unknown[]): Promise<T | undefined> {
    return this.queued(() => this.statement(sql).get(...args) as T | undefined);
  }

  all<T>(sql: string, ...args: unknown[]): Promise<T[]> {
    return this.queued(() => this.statement(sql).all(...args) as T[]);
  }

  run(sql: string, ...args: unknown[]): Promise<number> {
    return this.queued(() => this.statement(sql).run(...args).changes);
  }

  transaction<T>(fn: () => Promise<T>): Promise<T> {
    if (this.inside.getStore()) return fn();
    return this.queued(async () => {
      this.db.exec("BEGIN IMMEDIATE");
      try {
        const result = await this.inside.run(true, fn);
        this.db.exec("COMMIT");
        return result;
      } catch (e) {
        if (this.db.inTransaction) this.db.exec("ROLLBACK");
        throw e;
      }
    });
  }

  async ping(): Promise<void> {
    await this.get("SELECT 1");
  }

  async close(): Promise<void> {
    await this.queued(() => undefined);
    if (this.db.open) this.db.close();
  }
}
