// The service's storage behind one interface, over two engines: SQLite (one
// file, or ":memory:" for tests; the default) and PostgreSQL (a postgres://
// URL), for several service processes over one database. Statements are
// written once, in the SQL both engines read, with "?" for each value.
import { AsyncLocalStorage } from "node:async_hooks";
import { mkdirSync } from "node:fs";
import { homedir } from "node:os";
import { dirname, join } from "node:path";
import Database from "better-sqlite3";
import pg from "pg";

export interface Sql {
  get<T = Record<string, unknown>>(sql: string, ...args: unknown[]): Promise<T | undefined>;
  all<T = Record<string, unknown>>(sql: string, ...args: unknown[]): Promise<T[]>;
  /** Runs a change; answers the number of rows it changed. */
  run(sql: string, ...args: unknown[]): Promise<number>;
}

export interface TransactionOptions {
  /**
   * Names taken in turn before the transaction reads anything (PostgreSQL
   * advisory locks, released at its end), so that changes to one thing
   * (an address, a client) from several processes queue up instead of
   * racing. Such a transaction reads at READ COMMITTED: each statement sees
   * what the one before it in the queue committed.
   */
  lock?: string[];
}

export interface Db extends Sql {
  readonly engine: "sqlite" | "postgres";
  /** Where the data is, fit for the log (no password). */
  readonly where: string;
  /** Settles once the schema is up to date; a failure stops the service with the reason. */
  readonly ready: Promise<void>;
  /**
   * One all-or-nothing change. Statements of the service made while it runs
   * (in the same async flow) are part of it; a nested call joins it. Without
   * `lock` a PostgreSQL transaction is SERIALIZABLE and run again when the
   * server refuses it for a conflict, so the body must have no effect outside
   * the database that cannot happen twice.
   */
  transaction<T>(fn: () => Promise<T>, opts?: TransactionOptions): Promise<T>;
  /** Answers when the database answers. */
  ping(): Promise<void>;
  close(): Promise<void>;
}

export const isPostgresUrl = (where: string) => /^postgres(ql)?:\/\//i.test(where);

/** Opens the storage: a postgres:// URL, else a SQLite file or ":memory:". */
export function openDb(where: string): Db {
  return isPostgresUrl(where) ? new PostgresDb(where) : new SqliteDb(where);
}

/** Where the database lives when no --db is given: the user's data directory. */
export function defaultDbPath(env: NodeJS.ProcessEnv = process.env): string {
  const base = env.XDG_DATA_HOME && env.XDG_DATA_HOME.startsWith("/") ? env.XDG_DATA_HOME : join(homedir(), ".local", "share");
  return join(base, "kalveron-vuvi-cloud", "cloud.sqlite");
}

/** A database URL without its password, for the log. */
export function redactUrl(where: string): string {
  if (!isPostgresUrl(where)) return where;
  try {
    const u = new URL(where);
    if (u.password) u.password = "***";
    return u.toString();
  } catch {
    return "postgres://(unreadable URL)";
  }
}

// ---- schema

// Written in SQLite's words; PostgreSQL gets the same tables with its own
// integer keys and byte-order text comparison (so lists sort alike on both).
const SCHEMA = `
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password TEXT NOT NULL,
  verified INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
-- Registrations waiting for their address to be verified: each keeps its own
-- password and code, and the code activates exactly that password. The
-- account row is made when one of them is verified. (Accounts with verified = 0
-- are left from files made before.)
CREATE TABLE IF NOT EXISTS registrations (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  password TEXT NOT NULL,
  code TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  sent_ms INTEGER NOT NULL,
  -- Wrong codes typed while this one was live.
  wrong INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS registrations_by_email ON registrations (email);
-- One live reset code per address; a new one replaces the old, with its own
-- tries. (Older files also hold verification codes here, a column "attempts"
-- and a table code_tries; nothing reads them.)
CREATE TABLE IF NOT EXISTS codes (
  email TEXT NOT NULL,
  purpose TEXT NOT NULL CHECK (purpose IN ('verify', 'reset')),
  code TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  sent_ms INTEGER NOT NULL,
  wrong INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (email, purpose)
);
-- Failed sign-ins and wrong codes, by kind and key (an account and client, or
-- a client), so that a restart forgets none of them.
CREATE TABLE IF NOT EXISTS failures (
  kind TEXT NOT NULL,
  key TEXT NOT NULL,
  failures INTEGER NOT NULL,
  last_ms INTEGER NOT NULL,
  PRIMARY KEY (kind, key)
);
-- Only a digest of each token is kept, so a copy of the file signs nobody in.
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS workspaces (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  created TEXT NOT NULL,
  manager_email TEXT NOT NULL,
  personal INTEGER NOT NULL DEFAULT 0,
  overrides TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS members (
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  email TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('owner', 'admin', 'operator', 'viewer')),
  joined TEXT NOT NULL,
  PRIMARY KEY (workspace, email)
);
CREATE TABLE IF NOT EXISTS invitations (
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  email TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('admin', 'operator', 'viewer')),
  invited_at TEXT NOT NULL,
  invited_by TEXT NOT NULL,
  PRIMARY KEY (workspace, email)
);
CREATE TABLE IF NOT EXISTS activity (
  id INTEGER PRIMARY KEY,
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  at TEXT NOT NULL,
  kind TEXT NOT NULL,
  level TEXT NOT NULL,
  title TEXT NOT NULL,
  detail TEXT NOT NULL,
  by TEXT,
  tags TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX IF NOT EXISTS activity_by_workspace ON activity (workspace, at);
CREATE TABLE IF NOT EXISTS download_events (
  id INTEGER PRIMARY KEY,
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  at TEXT NOT NULL,
  build TEXT,
  hardware TEXT,
  ip TEXT,
  city TEXT,
  country TEXT
);
CREATE INDEX IF NOT EXISTS events_by_workspace ON download_events (workspace, at);
CREATE TABLE IF NOT EXISTS builds (
  name TEXT PRIMARY KEY,
  package_key TEXT NOT NULL UNIQUE,
  released TEXT NOT NULL,
  updated TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS installed (
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  hkey TEXT NOT NULL,
  build TEXT NOT NULL,
  package_key TEXT,
  at TEXT NOT NULL,
  PRIMARY KEY (workspace, hkey)
);
CREATE TABLE IF NOT EXISTS drone_names (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  uuid TEXT NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (account_id, uuid)
);
CREATE TABLE IF NOT EXISTS public_drones (
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  address TEXT NOT NULL,
  key TEXT,
  added TEXT NOT NULL,
  added_by TEXT NOT NULL,
  PRIMARY KEY (workspace, address)
);
CREATE TABLE IF NOT EXISTS configs (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  name TEXT NOT NULL,
  settings TEXT NOT NULL,
  updated TEXT NOT NULL,
  updated_by TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS install_plans (
  id INTEGER PRIMARY KEY,
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  hardware TEXT NOT NULL,
  build TEXT NOT NULL,
  package_key TEXT NOT NULL,
  config INTEGER NOT NULL,
  by TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notices (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  at TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  read INTEGER NOT NULL DEFAULT 0,
  kind TEXT NOT NULL,
  workspace TEXT
);
CREATE INDEX IF NOT EXISTS notices_by_email ON notices (email, at);
CREATE TABLE IF NOT EXISTS records_sessions (
  session TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  key_id TEXT NOT NULL,
  expires_ms INTEGER NOT NULL
);
`;

interface Migration {
  version: number;
  sqlite: (db: Database.Database) => void;
  postgres: string;
}

function postgresSchema(sqlite: string): string {
  return sqlite
    .replace(/INTEGER PRIMARY KEY/g, "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
    .replace(/\bINTEGER\b/g, "BIGINT")
    .replace(/\bTEXT\b/g, 'TEXT COLLATE "C"');
}

/** In order; each applied once, recorded in schema_migrations. Add new ones at the end, never change one. */
const MIGRATIONS: Migration[] = [
  {
    version: 1,
    sqlite: (db) => {
      db.exec(SCHEMA);
      // Files made before codes counted their own wrong tries.
      const columns = (db.prepare("SELECT name FROM pragma_table_info('codes')").all() as { name: string }[]).map((c) => c.name);
      if (!columns.includes("wrong")) db.exec("ALTER TABLE codes ADD COLUMN wrong INTEGER NOT NULL DEFAULT 0");
    },
    postgres: postgresSchema(SCHEMA),
  },
];

export const SCHEMA_VERSION = MIGRATIONS[MIGRATIONS.length - 1]!.version;
const MIGRATIONS_TABLE = "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied TEXT NOT NULL)";

// ---- SQLite

/**
 * One connection, used by one process. Its calls are synchronous; a
 * transaction that awaits between statements holds the others back until it
 * ends, so nothing of another request lands inside it.
 */
class SqliteDb implements Db {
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

  /** The connection itself, for the online backup and the copy command. */
  raw(): Database.Database {
    return this.db;
  }
}

// ---- PostgreSQL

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

class PostgresDb implements Db {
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
