// What every group of calls shares: storage, clock, log, the caller's
// account, workspace access checks, notices and server-side activity.
import { createHash, randomBytes, randomInt } from "node:crypto";
import type { Db } from "./db.js";
import { canonicalEmail, forbidden, HttpError, notAuthorised, Query, Body } from "./input.js";
import { actionNeeds, hasPermission, isRole, type Action, type Overrides, type Permission, type Role } from "./roles.js";
import type { ServiceLog } from "./service_log.js";

export interface Account {
  id: number;
  email: string;
  verified: boolean;
}

export interface Workspace {
  code: string;
  name: string;
  created: string;
  manager_email: string;
  personal: boolean;
  overrides: Overrides;
}

export interface Access {
  ws: Workspace;
  role: Role;
}

export interface Call {
  method: string;
  path: string;
  params: Record<string, string>;
  query: Query;
  body: Body;
  token: string | null;
  /** Set for every call that needs a token. */
  account: Account | null;
  remote: string;
}

export interface Answer {
  status?: number;
  body: unknown;
}

export type Handler = (call: Call) => Answer | Promise<Answer>;

export interface Route {
  method: "GET" | "POST";
  /** Path under /api/v1/, with {name} for a path parameter. */
  path: string;
  /** Account calls carry no token; every other call needs one. */
  open?: boolean;
  handler: Handler;
}

export interface ServiceOptions {
  db: Db;
  log: ServiceLog;
  now: () => number;
  /** Base URL of the portal pages: reset links and flight-records sessions point there. */
  portalBase: string;
  /** Public drones may have private-range addresses (for a lab's drone networks). */
  allowPrivateDrones?: boolean;
}

interface WorkspaceRow {
  code: string;
  name: string;
  created: string;
  manager_email: string;
  personal: number;
  overrides: string;
}

export const tokenDigest = (token: string) => createHash("sha256").update(token).digest("hex");

/**
 * A token is refused once it is this old, whatever the interface remembers:
 * the longest sign-in it offers ("for a month"; "until I sign out" ends here too).
 */
export const TOKEN_LIFETIME_MS = 30 * 24 * 3600_000;

export class Service {
  readonly db: Db;
  readonly log: ServiceLog;
  readonly now: () => number;
  portalBase: string;
  readonly allowPrivateDrones: boolean;

  constructor(opts: ServiceOptions) {
    this.db = opts.db;
    this.log = opts.log;
    this.now = opts.now;
    this.portalBase = opts.portalBase.replace(/\/+$/, "");
    this.allowPrivateDrones = opts.allowPrivateDrones ?? false;
  }

  iso(offsetMs = 0): string {
    return new Date(this.now() + offsetMs).toISOString();
  }

  // ---- accounts and tokens

  async accountByEmail(email: string): Promise<Account | null> {
    const row = await this.db.get<{ id: number; email: string; verified: number }>(
      "SELECT id, email, verified FROM accounts WHERE email = ?",
      canonicalEmail(email),
    );
    return row ? { id: row.id, email: row.email, verified: row.verified === 1 } : null;
  }

  async accountByToken(token: string | null): Promise<Account | null> {
    if (!token) return null;
    // `created` is ISO 8601 in UTC, all of one length, so text order is time order.
    const row = await this.db.get<{ id: number; email: string; verified: number }>(
      "SELECT a.id, a.email, a.verified FROM tokens t JOIN accounts a ON a.id = t.account_id WHERE t.digest = ? AND t.created > ?",
      tokenDigest(token),
      this.iso(-TOKEN_LIFETIME_MS),
    );
    return row ? { id: row.id, email: row.email, verified: row.verified === 1 } : null;
  }

  async issueToken(accountId: number): Promise<string> {
    const token = randomBytes(32).toString("base64url");
    await this.db.run("DELETE FROM tokens WHERE created <= ?", this.iso(-TOKEN_LIFETIME_MS));
    await this.db.run("INSERT INTO tokens (digest, account_id, created) VALUES (?, ?, ?)", tokenDigest(token), accountId, this.iso());
    return token;
  }

  /**
   * A handler whose checks and changes are one transaction: with several
   * service processes there is no other lock between what a check read and
   * what the change writes. Its body must not mail or log (it may run again).
   */
  atomic(handler: Handler): Handler {
    return (call) => this.db.transaction(async () => handler(call));
  }

  /** The account of a call that needs one (the router has already refused calls without it). */
  caller(call: Call): Account {
    if (!call.account) throw notAuthorised();
    return call.account;
  }

  /** A `by` or `email` member names the signed-in person; another address is refused. */
  checkSelf(account: Account, claimed: string | undefined): void {
    if (claimed !== undefined && canonicalEmail(claimed) !== account.email) throw forbidden();
  }

  // ---- workspaces

  async workspace(code: string): Promise<Workspace | null> {
    const row = await this.db.get<WorkspaceRow>("SELECT * FROM workspaces WHERE code = ?", code);
    return row ? toWorkspace(row) : null;
  }

  async roleIn(code: string, email: string): Promise<Role | null> {
    const row = await this.db.get<{ role: string }>("SELECT role FROM members WHERE workspace = ? AND email = ?", code, email);
    return row && isRole(row.role) ? row.role : null;
  }

  /** The caller's place in a workspace; unknown workspace 404, not a member 403. */
  async access(account: Account, code: string): Promise<Access> {
    const ws = await this.workspace(code);
    if (!ws) throw new HttpError(404, "no such workspace");
    const role = await this.roleIn(code, account.email);
    if (!role) throw forbidden();
    return { ws, role };
  }

  /** Access that needs one of the given permissions. */
  async accessWith(account: Account, code: string, ...perms: Permission[]): Promise<Access> {
    const a = await this.access(account, code);
    if (!perms.some((p) => hasPermission(a.role, p, a.ws.overrides))) throw forbidden();
    return a;
  }

  /** Access for a workspace action, by the permission rule the settings page shares. */
  accessFor(account: Account, code: string, action: Action): Promise<Access> {
    return this.accessWith(account, code, ...actionNeeds(action));
  }

  /** Changing drone data of a workspace: the drones permission, and never as a viewer. */
  async accessToOperate(account: Account, code: string): Promise<Access> {
    const a = await this.access(account, code);
    if (!operates(a)) throw forbidden();
    return a;
  }

  /** Whether the account may change drone data of a workspace it belongs to (false when it does not). */
  async mayOperate(account: Account, code: string): Promise<boolean> {
    const ws = await this.workspace(code);
    const role = ws && (await this.roleIn(code, account.email));
    return Boolean(ws && role && operates({ ws, role }));
  }

  async newWorkspaceCode(stem: string): Promise<string> {
    const base =
      stem
        .toLowerCase()
        .replace(/[^a-z0-9]+/g, "-")
        .replace(/^-+|-+$/g, "")
        .slice(0, 40)
        .replace(/-+$/, "") || "workspace";
    for (;;) {
      const code = `${base}_${String(randomInt(0, 10_000_000)).padStart(7, "0")}`;
      if (!(await this.workspace(code))) return code;
    }
  }

  createWorkspace(name: string, owner: string, personal: boolean, stem = name): Promise<Workspace> {
    return this.db.transaction(async () => {
      const code = await this.newWorkspaceCode(stem);
      const at = this.iso();
      await this.db.run("INSERT INTO workspaces (code, name, created, manager_email, personal) VALUES (?, ?, ?, ?, ?)", code, name, at, owner, personal ? 1 : 0);
      await this.db.run("INSERT INTO members (workspace, email, role, joined) VALUES (?, ?, 'owner', ?)", code, owner, at);
      return (await this.workspace(code))!;
    });
  }

  /** First proof of the mailbox: the personal workspace, and waiting invitations become memberships. */
  async activate(account: Account): Promise<void> {
    if (account.verified) return;
    await this.db.transaction(async () => {
      await this.db.run("UPDATE accounts SET verified = 1 WHERE id = ?", account.id);
      const hasPersonal = await this.db.get("SELECT 1 FROM workspaces WHERE personal = 1 AND manager_email = ?", account.email);
      if (!hasPersonal) await this.createWorkspace("Personal Workspace", account.email, true, `${account.email.split("@")[0]}-personal`);
      const invites = await this.db.all<{ workspace: string; role: string }>("SELECT workspace, role FROM invitations WHERE email = ?", account.email);
      for (const inv of invites) {
        await this.db.run(
          "INSERT INTO members (workspace, email, role, joined) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
          inv.workspace,
          account.email,
          inv.role,
          this.iso(),
        );
        await this.db.run("DELETE FROM invitations WHERE workspace = ? AND email = ?", inv.workspace, account.email);
        await this.activity(inv.workspace, "member", "info", `${account.email} joined`, `accepted the invitation as ${inv.role}`, account.email, [inv.role]);
      }
    });
  }

  // ---- what the service itself writes for people to read

  async notice(email: string, kind: string, title: string, body: string, workspace: string | null = null): Promise<void> {
    await this.db.run("INSERT INTO notices (email, at, title, body, kind, workspace) VALUES (?, ?, ?, ?, ?, ?)", email, this.iso(), title, body, kind, workspace);
  }

  async activity(workspace: string, kind: string, level: string, title: string, detail: string, by: string | null, tags: string[] = []): Promise<number> {
    const r = await this.db.get<{ id: number }>(
      "INSERT INTO activity (workspace, at, kind, level, title, detail, by, tags) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
      workspace,
      this.iso(),
      kind,
      level,
      title,
      detail,
      by,
      JSON.stringify(tags),
    );
    return r!.id;
  }

  /** A six-digit code for a person to type. */
  static sixDigits(): string {
    return String(randomInt(0, 1_000_000)).padStart(6, "0");
  }
}

function operates({ ws, role }: Access): boolean {
  return role !== "viewer" && hasPermission(role, "drones", ws.overrides);
}

function toWorkspace(row: WorkspaceRow): Workspace {
  let overrides: Overrides = {};
  try {
    overrides = JSON.parse(row.overrides) as Overrides;
  } catch {
    // A damaged policy falls back to the defaults rather than locking everyone out.
  }
  return { code: row.code, name: row.name, created: row.created, manager_email: row.manager_email, personal: row.personal === 1, overrides };
}
