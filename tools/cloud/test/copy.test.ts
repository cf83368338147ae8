// Moving a team's SQLite file into PostgreSQL with the copy command.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import Database from "better-sqlite3";
import pg from "pg";
import { TABLES } from "../src/copy.js";
import { DEMO_EMAIL, DEMO_PASSWORD, seed } from "../src/seed.js";
import { freshPgDatabase, start, TEST_PG } from "./helpers.js";

const MAIN = fileURLToPath(new URL("../src/main.js", import.meta.url));
const vuviCloud = (...args: string[]) => spawnSync(process.execPath, [MAIN, ...args], { encoding: "utf8", timeout: 60_000 });

/** Every row of every table, in an order that does not depend on the engine. */
async function dump(rowsOf: (table: string) => Promise<Record<string, unknown>[]>): Promise<Record<string, string[]>> {
  const out: Record<string, string[]> = {};
  for (const t of TABLES) out[t] = (await rowsOf(t)).map((r) => JSON.stringify(Object.entries(r).sort(([a], [b]) => a.localeCompare(b)))).sort();
  return out;
}

describe("copying a SQLite file into PostgreSQL", { skip: TEST_PG ? false : "no PostgreSQL server given (VUVI_CLOUD_TEST_PG)" }, () => {
  let dir = "";
  before(() => (dir = mkdtempSync(join(tmpdir(), "vuvi-cloud-copy-"))));
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("keeps every row, refuses a database in use, and the service goes on numbering after the copied rows", async () => {
    const file = join(dir, "cloud.sqlite");
    const h = await start({ db: file });
    await seed(h.cloud.service);
    // Beyond the demo data: a sign-in, a registration waiting for its code, a failed sign-in, a name.
    const token = await h.signUp("mover@example.org");
    await h.post("auth/register/", { email: "waiting@example.org", password: "Waiting-pass-1" });
    await h.post("auth/login/", { email: DEMO_EMAIL, password: "not-the-password" });
    await h.post(`drones/${"ab".repeat(16)}/name/`, { name: "Kestrel" }, token);
    await h.close();

    const url = await freshPgDatabase();
    const copied = vuviCloud("copy", "--from", file, "--db", url);
    assert.equal(copied.status, 0, copied.stderr);
    assert.match(copied.stderr, /copied .* accounts 5, .*members 9,/);

    const sqlite = new Database(file, { readonly: true });
    const client = new pg.Client({ connectionString: url, types: { getTypeParser: (oid: number, f?: any) => (oid === 20 ? Number : pg.types.getTypeParser(oid, f)) } as any });
    await client.connect();
    try {
      const from = await dump(async (t) => sqlite.prepare(`SELECT * FROM ${t}`).all() as Record<string, unknown>[]);
      const to = await dump(async (t) => (await client.query(`SELECT * FROM ${t}`)).rows);
      for (const t of ["accounts", "workspaces", "members", "invitations", "configs", "activity", "tokens"]) assert.ok(from[t]!.length > 0, t);
      assert.deepEqual(to, from);
    } finally {
      sqlite.close();
      await client.end();
    }

    const again = vuviCloud("copy", "--from", file, "--db", url);
    assert.deepEqual([again.status, /already holds accounts/.test(again.stderr)], [1, true]);

    const g = await start({ db: url });
    try {
      assert.equal((await g.post("auth/login/", { email: DEMO_EMAIL, password: DEMO_PASSWORD })).status, 200);
      // New accounts, workspaces' activity and notices get numbers after the copied ones.
      await g.signUp("after@example.org");
      const mover = await g.get("workspaces/", token);
      assert.deepEqual(mover.body.workspaces.map((w: any) => w.name), ["Personal Workspace"]);
    } finally {
      await g.close();
    }
  });
});

test("the copy command's arguments", () => {
  for (const args of [["copy", "--db", "postgres://x@localhost/y"], ["copy", "--from", "a.sqlite", "--db", "b.sqlite"], ["serve", "--from", "a.sqlite"]]) {
    const r = vuviCloud(...args);
    assert.equal(r.status, 2, args.join(" "));
  }
});
