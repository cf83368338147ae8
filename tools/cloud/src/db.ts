// The service's storage behind one interface, over two engines: SQLite (one
// file, or ":memory:" for tests; the default) and PostgreSQL (a postgres://
// URL), for several service processes over one database. Statements are
// written once, in the SQL both engines read, with "?" for each value.
import { homedir } from "node:os";
import { join } from "node:path";
import { PostgresDb } from "./postgres_db.js";
import { SqliteDb } from "./sqlite_db.js";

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
