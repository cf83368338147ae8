// The service as an organisation runs it: health checks, and several service
// processes over one PostgreSQL database behaving as one service.
import assert from "node:assert/strict";
import { spawn, type ChildProcess } from "node:child_process";
import { request } from "node:http";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { freshPgDatabase, PASSWORD, start, TEST_PG, type Harness } from "./helpers.js";

describe("health", () => {
  let h: Harness;
  before(async () => (h = await start()));
  after(() => h.close());

  test("answers while the database answers, 503 once it does not", async () => {
    const up = await h.call("GET", "/healthz");
    assert.deepEqual([up.status, up.body], [200, { status: "ok", db: h.cloud.service.db.engine }]);
    assert.deepEqual([(await h.call("POST", "/healthz")).status], [405]);
    await h.cloud.service.db.close();
    const down = await h.call("GET", "/healthz");
    assert.deepEqual([down.status, down.body.error], [503, "database unavailable"]);
  });
});

const MAIN = fileURLToPath(new URL("../src/main.js", import.meta.url));

/** One service process of its own, on a free loopback port, with its log lines kept. */
interface Proc {
  url: string;
  lines: string[];
  child: ChildProcess;
}

function serve(db: string): Promise<Proc> {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [MAIN, "--db", db, "--port", "0"], { stdio: ["ignore", "pipe", "pipe"] });
    const lines: string[] = [];
    let err = "";
    let rest = "";
    const timer = setTimeout(() => reject(new Error(`no listening line: ${err}`)), 20_000);
    child.stderr!.on("data", (c: Buffer) => (err += c.toString()));
    child.stdout!.on("data", (c: Buffer) => {
      const parts = (rest + c.toString()).split("\n");
      rest = parts.pop()!;
      for (const l of parts) {
        lines.push(l);
        const m = / listening url=(\S+)/.exec(l);
        if (m) {
          clearTimeout(timer);
          resolve({ url: m[1]!, lines, child });
        }
      }
    });
    child.on("exit", (code) => reject(new Error(`the service ended (${code}): ${err}`)));
  });
}

function post(p: Proc, path: string, body: unknown, token?: string, from?: string): Promise<{ status: number; body: any }> {
  return send(p, "POST", path, body, token, from);
}

function send(p: Proc, method: string, path: string, body?: unknown, token?: string, from?: string): Promise<{ status: number; body: any }> {
  const url = new URL(`/api/v1/${path}`, p.url);
  return new Promise((resolve, reject) => {
    const headers: Record<string, string> = { "Content-Type": "application/json", ...(token ? { "X-Vuvi-Token": token } : {}) };
    const req = request({ host: url.hostname, port: url.port, path: url.pathname + url.search, method, headers, agent: false, localAddress: from }, (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (c: Buffer) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, body: JSON.parse(Buffer.concat(chunks).toString() || "null") }));
    });
    req.setTimeout(15_000, () => req.destroy(new Error(`timeout ${path}`)));
    req.on("error", reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

const codeIn = (procs: Proc[], email: string) => {
  const codes = procs.flatMap((p) => p.lines.map((l) => new RegExp(`mail verify to=${email.replace(/[.+]/g, "\\$&")} code=(\\d{6})`).exec(l)?.[1]).filter(Boolean));
  return codes as string[];
};

describe("two service processes over one PostgreSQL database", { skip: TEST_PG ? false : "no PostgreSQL server given (VUVI_CLOUD_TEST_PG)" }, () => {
  let a: Proc;
  let b: Proc;
  before(async () => {
    const db = await freshPgDatabase();
    [a, b] = await Promise.all([serve(db), serve(db)]);
  });
  after(() => {
    a?.child.kill();
    b?.child.kill();
  });

  /** Registers through one process and verifies through the other. */
  const signUp = async (email: string) => {
    assert.equal((await post(a, "auth/register/", { email, password: PASSWORD })).status, 201);
    const v = await post(b, "auth/verify/", { email, code: codeIn([a], email).at(-1) });
    assert.equal(v.status, 200);
    return v.body.token as string;
  };

  test("a sign-in on one is valid on the other, and a sign-out on one ends it on both", async () => {
    const verified = await signUp("both@example.org");
    assert.equal((await send(a, "GET", "workspaces/", undefined, verified)).body.known, true);
    const login = await post(b, "auth/login/", { email: "both@example.org", password: PASSWORD });
    assert.equal(login.status, 200);
    const ws = await send(a, "GET", "workspaces/", undefined, login.body.token);
    assert.deepEqual([ws.status, ws.body.workspaces.map((w: any) => w.name)], [200, ["Personal Workspace"]]);
    assert.equal((await post(a, "auth/logout/", {}, login.body.token)).body.signed_out, true);
    assert.equal((await send(b, "GET", "workspaces/", undefined, login.body.token)).status, 401);
  });

  test("a slowdown counted on one holds on the other", async () => {
    await signUp("slow@example.org");
    const from = "127.0.0.7";
    // Five free failures, spread over both processes.
    for (const [i, p] of [a, b, a, b, a].entries())
      assert.equal((await post(p, "auth/login/", { email: "slow@example.org", password: `Wrong-pass-${i}` }, undefined, from)).body.error, "badCredentials");
    for (const p of [b, a]) {
      const held = await post(p, "auth/login/", { email: "slow@example.org", password: PASSWORD }, undefined, from);
      assert.deepEqual([held.status, held.body.error], [429, "tooManyRequests"]);
    }
    // The owner from another client is not held up.
    assert.equal((await post(b, "auth/login/", { email: "slow@example.org", password: PASSWORD }, undefined, "127.0.0.8")).status, 200);
  });

  test("an invitation sent through one and accepted through the other shows on both", async () => {
    const owner = await signUp("boss@example.org");
    const member = await signUp("crew@example.org");
    const team = (await post(a, "workspaces/create/", { name: "Shared" }, owner)).body.code as string;
    assert.equal((await post(a, "invite/", { email: "crew@example.org", workspace: team, role: "operator" }, owner)).status, 200);
    const pending = await send(b, "GET", "notifications/", undefined, member);
    assert.equal(pending.body.notifications.find((n: any) => n.kind === "invite").pending, true);
    assert.deepEqual((await post(b, "invitations/accept/", { workspace: team }, member)).body, { workspace: team, role: "Operator" });
    const members = await send(a, "GET", `members/?workspace=${team}`, undefined, owner);
    assert.deepEqual(members.body.members.map((m: any) => [m.email, m.role]), [["boss@example.org", "Owner"], ["crew@example.org", "Operator"]]);
    assert.deepEqual(members.body.invitations, []);
    assert.deepEqual((await post(a, "invitations/accept/", { workspace: team }, member)).body, { error: "noInvitation" });
  });

  test("a registration raced through both at once sends one code", async () => {
    const email = "race@example.org";
    const tries = await Promise.all(Array.from({ length: 12 }, (_, i) => post(i % 2 ? a : b, "auth/register/", { email, password: `Race-pass-${i}0` })));
    assert.deepEqual(tries.map((r) => r.status).sort(), [201, ...Array(11).fill(429)]);
    assert.equal(codeIn([a, b], email).length, 1);
  });
});
