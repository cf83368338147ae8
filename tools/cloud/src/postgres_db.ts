// The storage over a PostgreSQL database, shared by several service processes.
import { AsyncLocalStorage } from "node:async_hooks";
import pg from "pg";
import { redactUrl, type Db, type TransactionOptions } from "./db.js";
import { MIGRATIONS, MIGRATIONS_TABLE } from "./schema.js";

/** Serialisation failures and deadlocks: the transaction is run again. */
const RETRY_CODES = new Set(["40001", "40P01"]);
const RETRIES = 8;
/** The key of the advisory lock held while the schema is brought up to date. */
const MIGRATION_LOCK = 7_301_845_512;

const placeholders = (sql: string) => {
  let n = 0;
  return sql.replace(/\?/g, () => `$${++n}`);
};

// 64-bit integers (ids, times in ms, counts) as numbers, as SQLite gives them.
const types = {
  getTypeParser: ((oid: number, format?: "text" | "binary") =>
    oid === pg.types.builtins.INT8 ? (v: string) => Number(v) : pg.types.getTypeParser(oid, format as "text")) as typeof pg.types.getTypeParser,
};

export class PostgresDb implements Db {
  readonly engine = "postgres" as const;
  readonly where: string;
  readonly ready: Promise<void>;
  private readonly pool: pg.Pool;
  private readonly inside = new AsyncLocalStorage<pg.PoolClient>();

  constructor(url: string) {
    this.where = redactUrl(url);
    this.pool = new pg.Pool({ connectionString: url, types, max: 10, connectionTimeoutMillis: 10_000 });
    // A connection dropped while idle is replaced on the next query; it must not stop the process.
    this.pool.on("error", () => undefined);
    this.ready = this.migrate();
    this.ready.catch(() => undefined);
  }

  private async migrate(): Promise<void> {
    const c = await this.pool.connect();
    try {
      // Processes starting side by side bring the schema up to date one after another.
      await c.query("SELECT pg_advisory_lock($1)", [MIGRATION_LOCK]);
      try {
        await c.query(MIGRATIONS_TABLE);
        const done = new Set((await c.query<{ version: number }>("SELECT version FROM schema_migrations")).rows.map((r) => r.version));
        for (const m of MIGRATIONS) {
          if (done.has(m.version)) continue;
          await c.query("BEGIN");
          try {
            await c.query(m.postgres);
            await c.query("INSERT INTO schema_migrations (version, applied) VALUES ($1, $2)", [m.version, new Date().toISOString()]);
            await c.query("COMMIT");
          } catch (e) {
            await c.query("ROLLBACK");
            throw e;
          }
        }
      } finally {
        await c.query("SELECT pg_advisory_unlock($1)", [MIGRATION_LOCK]);
      }
    } finally {
      c.release();
    }
  }

  private async query(sql: string, args: unknown[]): Promise<pg.QueryResult> {
    const tx = this.inside.getStore();
    if (tx) return tx.query(placeholders(sql), args);
    await this.ready;
    return this.pool.query(placeholders(sql), args);
  }

  async get<T>(sql: string, ...args: unknown[]): Promise<T | undefined> {
    return (await this.query(sql, args)).rows[0] as T | undefined;
  }

  async all<T>(sql: string, ...args: unknown[]): Promise<T[]> {
    return (await this.query(sql, args)).rows as T[];
  }

  async run(sql: string, ...args: unknown[]): Promise<number> {
    return (await this.query(sql, args)).rowCount ?? 0;
  }

  async transaction<T>(fn: () => Promise<T>, opts: TransactionOptions = {}): Promise<T> {
    const outer = this.inside.getStore();
    if (outer) {
      for (const name of opts.lock ?? []) await outer.query("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", [name]);
      return fn();
    }
    await this.ready;
    const locks = [...new Set(opts.lock ?? [])].sort();
    for (let attempt = 1; ; attempt++) {
      const c = await this.pool.connect();
      try {
        await c.query(locks.length ? "BEGIN ISOLATION LEVEL READ COMMITTED" : "BEGIN ISOLATION LEVEL SERIALIZABLE");
        for (const name of locks) await c.query("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", [name]);
        const result = await this.inside.run(c, fn);
        await c.query("COMMIT");
        return result;
      } catch (e) {
        await c.query("ROLLBACK").catch(() => undefined);
        const code = (e as { code?: string }).code;
        if (!(code && RETRY_CODES.has(code)) || attempt >= RETRIES) throw e;
        await new Promise((r) => setTimeout(r, Math.random() * 5 * attempt));
      } finally {
        c.release();
      }
    }
  }

  async ping(): Promise<void> {
    await this.pool.query("SELECT 1");
  }

  private closed: Promise<void> | null = null;

  close(): Promise<void> {
    this.closed ??= this.ready.catch(() => undefined).then(() => this.pool.end());
    return this.closed;
  }
}
