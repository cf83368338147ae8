// A real server on an ephemeral loopback port with an in-memory database,
// a clock the tests move, and the log lines kept for reading codes.
import { randomBytes } from "node:crypto";
import { request } from "node:http";
import pg from "pg";
import { CloudServer } from "../src/http_server.js";

/**
 * A PostgreSQL server the suite runs against as well (test/run.sh sets it):
 * each harness then gets an empty schema of its own instead of an in-memory
 * SQLite database.
 */
export const TEST_PG = process.env.VUVI_CLOUD_TEST_PG || null;

/** A database URL on TEST_PG whose tables live in a new, empty schema. */
export async function freshPgDatabase(): Promise<string> {
  const schema = `t_${randomBytes(6).toString("hex")}`;
  const c = new pg.Client({ connectionString: TEST_PG! });
  await c.connect();
  try {
    await c.query(`CREATE SCHEMA ${schema}`);
  } finally {
    await c.end();
  }
  const url = new URL(TEST_PG!);
  url.searchParams.set("options", `-c search_path=${schema}`);
  return url.toString();
}

export interface Reply {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: any;
  text: string;
}

export interface Harness {
  cloud: CloudServer;
  port: number;
  lines: string[];
  /** The clock's time now. */
  now(): number;
  advance(ms: number): void;
  call(
    method: string,
    path: string,
    opts?: { body?: unknown; raw?: string; token?: string | null; headers?: Record<string, string>; localAddress?: string },
  ): Promise<Reply>;
  get(path: string, token: string | null): Promise<Reply>;
  /** A POST, from another loopback address (another client) when `from` is given. */
  post(path: string, body: unknown, token?: string | null, from?: string): Promise<Reply>;
  /** The last code mailed to an address for "verify" or "reset". */
  code(email: string, kind?: "verify" | "reset"): string;
  /** Registers and verifies an account; returns its token. */
  signUp(email: string, password?: string): Promise<string>;
  close(): Promise<void>;
}

export const PASSWORD = "Field-ops-2026";

export interface StartOptions {
  /** SQLite file or database URL; by default an in-memory database, or a fresh schema on TEST_PG. */
  db?: string;
  /** The clock's start (ms since the epoch). */
  at?: number;
  allowPrivateDrones?: boolean;
  /** SMTP server for the messages to people. */
  smtp?: string;
}

export const START_AT = Date.parse("2026-08-13T10:00:00.000Z");

export async function start(opts: StartOptions = {}): Promise<Harness> {
  let t = opts.at ?? START_AT;
  const lines: string[] = [];
  const cloud = new CloudServer({
    db: opts.db ?? (TEST_PG ? await freshPgDatabase() : ":memory:"),
    stdout: (l) => void lines.push(l),
    now: () => t,
    allowPrivateDrones: opts.allowPrivateDrones ?? false,
    smtp: opts.smtp ?? null,
  });
  const { port } = await cloud.listen("127.0.0.1", 0);

  // A second passes before each request, so that what happens in turn gets later times.
  const call: Harness["call"] = (method, path, opts = {}) =>
    new Promise((resolve, reject) => {
      t += 1000;
      const payload = opts.raw ?? (opts.body === undefined ? undefined : JSON.stringify(opts.body));
      const headers: Record<string, string> = { ...(payload !== undefined ? { "Content-Type": "application/json" } : {}), ...opts.headers };
      if (opts.token) headers["X-Vuvi-Token"] = opts.token;
      const req = request({ host: "127.0.0.1", port, method, path, headers, agent: false, localAddress: opts.localAddress }, (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (c: Buffer) => chunks.push(c));
        res.on("end", () => {
          const text = Buffer.concat(chunks).toString("utf8");
          let body: unknown = null;
          try {
            body = JSON.parse(text);
          } catch {
            body = null;
          }
          resolve({ status: res.statusCode ?? 0, headers: res.headers, body, text });
        });
      });
      req.setTimeout(10_000, () => req.destroy(new Error(`timeout ${method} ${path}`)));
      req.on("error", reject);
      req.end(payload);
    });

  const h: Harness = {
    cloud,
    port,
    lines,
    now: () => t,
    advance: (ms) => void (t += ms),
    call,
    get: (path, token) => call("GET", `/api/v1/${path}`, { token }),
    post: (path, body, token = null, from) => call("POST", `/api/v1/${path}`, { body, token, ...(from ? { localAddress: from } : {}) }),
    code(email, kind = "verify") {
      const re = new RegExp(`mail ${kind} to=${email.replace(/[.+]/g, "\\$&")} code=(\\d{6})`);
      for (let i = lines.length - 1; i >= 0; i--) {
        const m = re.exec(lines[i]!);
        if (m) return m[1]!;
      }
      throw new Error(`no ${kind} code for ${email} in the log`);
    },
    async signUp(email, password = PASSWORD) {
      const reg = await h.post("auth/register/", { email, password });
      if (reg.status !== 201) throw new Error(`register ${email}: ${reg.status} ${reg.text}`);
      const ver = await h.post("auth/verify/", { email, code: h.code(email) });
      if (ver.status !== 200) throw new Error(`verify ${email}: ${ver.status} ${ver.text}`);
      return ver.body.token as string;
    },
    close: () => cloud.close(),
  };
  return h;
}

/** The code of an account's personal workspace, or of the one named. */
export async function workspaceCode(h: Harness, token: string, name = "Personal Workspace"): Promise<string> {
  const r = await h.get("workspaces/", token);
  const ws = (r.body.workspaces as { code: string; name: string }[]).find((w) => w.name === name);
  if (!ws) throw new Error(`no workspace ${name}`);
  return ws.code;
}

/**
 * Puts an account that exists into a workspace the way people do it: an
 * invitation, then the invitee accepts it.
 */
export async function addMember(h: Harness, inviter: string, workspace: string, email: string, role: string, invitee: string): Promise<void> {
  const inv = await h.post("invite/", { email, workspace, role }, inviter);
  if (inv.status !== 200) throw new Error(`invite ${email}: ${inv.status} ${inv.text}`);
  const acc = await h.post("invitations/accept/", { workspace }, invitee);
  if (acc.status !== 200) throw new Error(`accept ${email}: ${acc.status} ${acc.text}`);
}

/** Another six-digit code than the one given. */
export function otherCode(code: string): string {
  return String((Number(code) + 1) % 1_000_000).padStart(6, "0");
}
