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

  accountByEmail(email: string): Account | null {
    const row = this.db.prepare("SELECT id, email, verified FROM accounts WHERE email = ?").get(canonicalEmail(email)) as
      | { id: number; email: string; verified: number }
      | undefined;
    return row ? { id: row.id, email: row.email, verified: row.verified === 1 } : null;
  }

  accountByToken(token: string | null): Account | null {
    if (!token) return null;
    // `created` is ISO 8601 in UTC, all of one length, so text order is time order.
    const row = this.db
      .prepare("SELECT a.id, a.email, a.verified FROM tokens t JOIN accounts a ON a.id = t.account_id WHERE t.digest = ? AND t.created > ?")
      .get(tokenDigest(token), this.iso(-TOKEN_LIFETIME_MS)) as { id: number; email: string; verified: number } | undefined;
    return row ? { id: row.id, email: row.email, verified: row.verified === 1 } : null;
  }

  issueToken(accountId: number): string {
    const token = randomBytes(32).toString("base64url");
    this.db.prepare("DELETE FROM tokens WHERE created <= ?").run(this.iso(-TOKEN_LIFETIME_MS));
    this.db.prepare("INSERT INTO tokens (digest, account_id, created) VALUES (?, ?, ?)").run(tokenDigest(token), accountId, this.iso());
    return token;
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

  workspace(code: string): Workspace | null {
    const row = this.db.prepare("SELECT * FROM workspaces WHERE code = ?").get(code) as WorkspaceRow | undefined;
    return row ? toWorkspace(row) : null;
  }

  roleIn(code: string, email: string): Role | null {
    const row = this.db.prepare("SELECT role FROM members WHERE workspace = ? AND email = ?").get(code, email) as
      | { role: string }
      | undefined;
    return row && isRole(row.role) ? row.role : null;
  }

  /** The caller's place in a workspace; unknown workspace 404, not a member 403. */
  access(account: Account, code: string): Access {
    const ws = this.workspace(code);
    if (!ws) throw new HttpError(404, "no such workspace");
    const role = this.roleIn(code, account.email);
    if (!role) throw forbidden();
    return { ws, role };
  }

  /** Access that needs one of the given permissions. */
  accessWith(account: Account, code: string, ...perms: Permission[]): Access {
    const a = this.access(account, code);
    if (!perms.some((p) => hasPermission(a.role, p, a.ws.overrides))) throw forbidden();
    return a;
  }

  /** Access for a workspace action, by the permission rule the settings page shares. */
  accessFor(account: Account, code: string, action: Action): Access {
    return this.accessWith(account, code, ...actionNeeds(action));
  }

  /** Changing drone data of a workspace: the drones permission, and never as a viewer. */
  accessToOperate(account: Account, code: string): Access {
    const a = this.access(account, code);
    if (!operates(a)) throw forbidden();
    return a;
  }

  /** Whether the account may change drone data of a workspace it belongs to (false when it does not). */
  mayOperate(account: Account, code: string): boolean {
    const ws = this.workspace(code);
    const role = ws && this.roleIn(code, account.email);
    return Boolean(ws && role && operates({ ws, role }));
  }

  newWorkspaceCode(stem: string): string {
    const base =
      stem
        .toLowerCase()
        .replace(/[^a-z0-9]+/g, "-")
        .replace(/^-+|-+$/g, "")
        .slice(0, 40)
        .replace(/-+$/, "") || "workspace";
    for (;;) {
      const code = `${base}_${String(randomInt(0, 10_000_000)).padStart(7, "0")}`;
      if (!this.workspace(code)) return code;
    }
  }

  createWorkspace(name: string, owner: string, personal: boolean, stem = name): Workspace {
    const code = this.newWorkspaceCode(stem);
    const at = this.iso();
    this.db
      .prepare("INSERT INTO workspaces (code, name, created, manager_email, personal) VALUES (?, ?, ?, ?, ?)")
      .run(code, name, at, owner, personal ? 1 : 0);
    this.db.prepare("INSERT INTO members (workspace, email, role, joined) VALUES (?, ?, 'owner', ?)").run(code, owner, at);
    return this.workspace(code)!;
  }

  /** First proof of the mailbox: the personal workspace, and waiting invitations become memberships. */
  activate(account: Account): void {
    if (account.verified) return;
    this.db.transaction(() => {
      this.db.prepare("UPDATE accounts SET verified = 1 WHERE id = ?").run(account.id);
      const hasPersonal = this.db.prepare("SELECT 1 FROM workspaces WHERE personal = 1 AND manager_email = ?").get(account.email);
      if (!hasPersonal) this.createWorkspace("Personal Workspace", account.email, true, `${account.email.split("@")[0]}-personal`);
      const invites = this.db.prepare("SELECT workspace, role FROM invitations WHERE email = ?").all(account.email) as {
        workspace: string;
        role: string;
      }[];
      for (const inv of invites) {
        this.db.prepare("INSERT OR IGNORE INTO members (workspace, email, role, joined) VALUES (?, ?, ?, ?)").run(inv.workspace, account.email, inv.role, this.iso());
        this.db.prepare("DELETE FROM invitations WHERE workspace = ? AND email = ?").run(inv.workspace, account.email);
        this.activity(inv.workspace, "member", "info", `${account.email} joined`, `accepted the invitation as ${inv.role}`, account.email, [inv.role]);
      }
    })();
  }

  // ---- what the service itself writes for people to read

  notice(email: string, kind: string, title: string, body: string, workspace: string | null = null): void {
    this.db
      .prepare("INSERT INTO notices (email, at, title, body, kind, workspace) VALUES (?, ?, ?, ?, ?, ?)")
      .run(email, this.iso(), title, body, kind, workspace);
  }

  activity(workspace: string, kind: string, level: string, title: string, detail: string, by: string | null, tags: string[] = []): number {
    const r = this.db
      .prepare("INSERT INTO activity (workspace, at, kind, level, title, detail, by, tags) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .run(workspace, this.iso(), kind, level, title, detail, by, JSON.stringify(tags));
    return Number(r.lastInsertRowid);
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
