// Copies a SQLite file's data into an empty PostgreSQL database: how a team
// that started on the file moves to the database built for several service
// processes. All or nothing, in one transaction.
import Database from "better-sqlite3";
import { openDb, isPostgresUrl, type Db } from "./db.js";

/** Every table, parents before the tables that refer to them. */
export const TABLES = [
  "accounts",
  "registrations",
  "codes",
  "failures",
  "tokens",
  "workspaces",
  "members",
  "invitations",
  "activity",
  "download_events",
  "builds",
  "installed",
  "drone_names",
  "public_drones",
  "configs",
  "install_plans",
  "notices",
  "records_sessions",
] as const;

/** Tables whose key PostgreSQL numbers itself: the numbering goes on after the copied rows. */
const NUMBERED: Partial<Record<(typeof TABLES)[number], string>> = {
  accounts: "id",
  registrations: "id",
  activity: "id",
  download_events: "id",
  configs: "seq",
  install_plans: "id",
  notices: "id",
};

export class CopyError extends Error {}

export async function copySqliteToPostgres(file: string, url: string): Promise<Record<string, number>> {
  if (!isPostgresUrl(url)) throw new CopyError(`--db ${url}: the target must be a postgres:// URL`);
  // Brought up to the current schema first, as the service would on start.
  const source = openDb(file);
  await source.close();
  const sqlite = new Database(file, { readonly: true, fileMustExist: true });
  const target: Db = openDb(url);
  try {
    await target.ready;
    return await target.transaction(async () => {
      const used = await target.get<{ n: number }>("SELECT COUNT(*) AS n FROM accounts");
      if (used!.n > 0) throw new CopyError("the PostgreSQL database already holds accounts; copy only into an empty one");
      const counts: Record<string, number> = {};
      for (const table of TABLES) {
        // Columns both sides know: files made before hold a few nothing reads any more.
        const have = new Set((sqlite.prepare(`SELECT name FROM pragma_table_info('${table}')`).all() as { name: string }[]).map((c) => c.name));
        const columns = (
          await target.all<{ column_name: string }>(
            "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position",
            table,
          )
        )
          .map((c) => c.column_name)
          .filter((c) => have.has(c));
        const rows = sqlite.prepare(`SELECT ${columns.map((c) => `"${c}"`).join(", ")} FROM ${table}`).raw().all() as unknown[][];
        const insert = `INSERT INTO ${table} (${columns.map((c) => `"${c}"`).join(", ")}) VALUES (${columns.map(() => "?").join(", ")})`;
        for (const row of rows) await target.run(insert, ...row.map((v) => (typeof v === "bigint" ? Number(v) : v)));
        counts[table] = rows.length;
        const key = NUMBERED[table];
        if (key)
          await target.get(`SELECT setval(pg_get_serial_sequence('${table}', '${key}'), COALESCE((SELECT MAX("${key}") FROM ${table}), 0) + 1, false)`);
      }
      return counts;
    });
  } finally {
    sqlite.close();
    await target.close();
  }
}
