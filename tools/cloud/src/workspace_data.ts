// A workspace's data: activity, build downloads, builds and what drones run,
// drone names, public drones, saved configurations, install plans, notices
// and the flight-records hand-off.
import { randomBytes } from "node:crypto";
import { badRequest, forbidden, HttpError, isHkey, unprocessable, type Body } from "./input.js";
import { ADDRESS_FORMAT, isPublicDrone, parseDroneAddress, type DroneAddress } from "./drone_address.js";
import type { Account, Route, Service } from "./service.js";

export const FEED_KINDS = ["config", "build", "maps", "device", "link", "starlink", "battery", "flight", "control", "auth", "member", "cloud", "system"];
export const LEVELS = ["ok", "warn", "crit", "info"];
/** Keys that belong to one airframe: never stored in a configuration. */
const HELD_KEYS = ["manage.hash", "manage.serial", "manage.uuid", "vision_gps.start_latitude", "vision_gps.start_longitude"];
const RECORDS_SESSION_MS = 10 * 60_000;

const fail = (status: number, code: string) => new HttpError(status, code);

export function isHeldKey(key: string): boolean {
  return HELD_KEYS.some((h) => key === h || key.startsWith(h + "."));
}

function text(body: Body, name: string, max: number, required: boolean): string {
  const v = required ? body.str(name) : (body.optStr(name) ?? "");
  if (v.length > max) throw unprocessable(`${name} is longer than ${max} characters`);
  if (required && v.trim() === "") throw unprocessable(`${name} is empty`);
  return v;
}

function workspaceOf(body: Body): string {
  if (!body.has("workspace")) throw fail(400, "noWorkspaceYet");
  const code = body.str("workspace");
  if (code === "") throw fail(400, "noWorkspaceYet");
  return code;
}

/** A drone's address as typed: a host name or IP address, optionally with a port (not yet checked for reach). */
function droneAddress(body: Body): DroneAddress {
  const a = parseDroneAddress(body.str("address"));
  if (!a) throw unprocessable(ADDRESS_FORMAT);
  return a;
}

function droneKey(body: Body, name: string): string | null {
  if (!body.has(name)) return null;
  const k = body.str(name).trim().toLowerCase();
  if (k === "") return null;
  if (!isHkey(k)) throw unprocessable(`${name} must be 32 hexadecimal characters`);
  return k;
}

export function buildModule(name: string): "drovik" | "helmor" {
  return /drovik/i.test(name) ? "drovik" : "helmor";
}

export function workspaceDataRoutes(s: Service): Route[] {
  const rows = <T>(sql: string, ...args: unknown[]) => s.db.prepare(sql).all(...args) as T[];

  const configRecord = (r: { id: string; name: string; settings: string; updated: string; updated_by: string }) => ({
    id: r.id,
    name: r.name,
    settings: JSON.parse(r.settings) as Record<string, string>,
    updated: r.updated,
    by: r.updated_by,
  });

  /**
   * The workspaces an install plan goes to when the client names none: those
   * that know the drone, each checked as if it had been named; else the
   * caller's own. Known only where the caller may not operate: refused.
   */
  const planWorkspaces = (account: Account, hardware: string): string[] => {
    const known = rows<{ workspace: string }>(
      `SELECT DISTINCT m.workspace FROM members m
       WHERE m.email = ? AND (
         EXISTS (SELECT 1 FROM installed i WHERE i.workspace = m.workspace AND i.hkey = ?) OR
         EXISTS (SELECT 1 FROM public_drones p WHERE p.workspace = m.workspace AND p.key = ?))
       ORDER BY m.workspace`,
      account.email,
      hardware,
      hardware,
    ).map((r) => r.workspace);
    if (known.length) {
      const allowed = known.filter((code) => s.mayOperate(account, code));
      if (!allowed.length) throw forbidden();
      return allowed;
    }
    const own = s.db.prepare("SELECT code FROM workspaces WHERE personal = 1 AND manager_email = ?").get(account.email) as
      | { code: string }
      | undefined;
    return own ? [own.code] : [];
  };

  return [
    // ---- activity and build downloads
    {
      method: "GET",
      path: "activity/",
      handler: (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.query.optStr("by"));
        const limit = call.query.limit("limit", 300, 1000);
        const code = call.query.optStr("workspace");
        if (code === undefined) return { body: { activity: [] } };
        s.accessWith(account, code, "activity");
        const activity = rows<{ id: number; at: string; kind: string; level: string; title: string; detail: string; by: string | null; tags: string }>(
          "SELECT id, at, kind, level, title, detail, by, tags FROM activity WHERE workspace = ? ORDER BY at DESC, id DESC LIMIT ?",
          code,
          limit,
        ).map((r) => ({ ...r, tags: JSON.parse(r.tags) as string[] }));
        return { body: { activity } };
      },
    },
    {
      method: "POST",
      path: "activity/record/",
      handler: (call) => {
        const account = s.caller(call);
        const b = call.body;
        const kind = b.str("kind");
        const level = b.str("level");
        if (!FEED_KINDS.includes(kind)) throw unprocessable(`kind must be one of ${FEED_KINDS.join(", ")}`);
        if (!LEVELS.includes(level)) throw unprocessable(`level must be one of ${LEVELS.join(", ")}`);
        const title = text(b, "title", 300, true);
        const detail = text(b, "detail", 2000, false);
        const tags = b.strList("tags") ?? [];
        if (tags.length > 20 || tags.some((t) => t.length > 100)) throw unprocessable("tags: at most 20, each at most 100 characters");
        // Writing the record needs a role that acts: a viewer, or anyone whose activity permission is taken away, only reads.
        const { ws, role } = s.accessWith(account, workspaceOf(b), "activity");
        if (role === "viewer") throw forbidden();
        // The entry is the signed-in account's; a `by` the client still sends is not read.
        const id = s.activity(ws.code, kind, level, title, detail, account.email, tags);
        return { status: 201, body: { id } };
      },
    },
    {
      method: "GET",
      path: "events/",
      handler: (call) => {
        const account = s.caller(call);
        const limit = call.query.limit("limit", 500, 1000);
        const code = call.query.optStr("workspace");
        if (code === undefined) return { body: { events: [] } };
        const { ws } = s.accessWith(account, code, "activity");
        // The workspace travels as its code and name: tags show the one, detail lines the other.
        const events = rows<Record<string, unknown>>(
          "SELECT id, at, build, hardware, ip, city, country FROM download_events WHERE workspace = ? ORDER BY at DESC, id DESC LIMIT ?",
          code,
          limit,
        ).map((e) => ({ ...e, workspace: { code: ws.code, name: ws.name } }));
        return { body: { events } };
      },
    },

    // ---- builds
    {
      method: "GET",
      path: "builds/",
      handler: (call) => {
        s.caller(call);
        const builds = rows<{ name: string; package_key: string; released: string; updated: string }>(
          "SELECT name, package_key, released, updated FROM builds ORDER BY released DESC, name",
        ).map((b) => ({ name: b.name, released: b.released, updated: b.updated, key: b.package_key, module: buildModule(b.name) }));
        return { body: { builds } };
      },
    },
    {
      method: "GET",
      path: "builds/installed/",
      handler: (call) => {
        const account = s.caller(call);
        const code = call.query.optStr("workspace");
        const hkeys = call.query.list("hkeys")?.map((k) => k.toLowerCase());
        if (hkeys && hkeys.length > 2000) throw badRequest("hkeys: at most 2000 keys");
        const bad = hkeys?.find((k) => !isHkey(k));
        if (bad !== undefined) throw badRequest(`hkeys: ${JSON.stringify(bad)} is not 32 hexadecimal characters`);
        if (code === undefined) return { body: { installed: {} } };
        s.access(account, code);
        const all = rows<{ hkey: string; build: string; package_key: string | null; at: string }>(
          "SELECT hkey, build, package_key, at FROM installed WHERE workspace = ?",
          code,
        );
        const wanted = hkeys ? new Set(hkeys) : null;
        const installed: Record<string, unknown> = {};
        for (const r of all) if (!wanted || wanted.has(r.hkey)) installed[r.hkey] = { build: r.build, key: r.package_key, at: r.at };
        return { body: { installed } };
      },
    },
    {
      method: "POST",
      path: "installs/plan/",
      handler: (call) => {
        const account = s.caller(call);
        const b = call.body;
        const key = b.str("key");
        const build = b.str("build");
        const hardware = b.str("hardware").trim().toLowerCase();
        const config = b.has("config") ? b.bool("config") : true;
        if (!isHkey(hardware)) throw unprocessable("hardware must be 32 hexadecimal characters");
        const known = s.db.prepare("SELECT package_key FROM builds WHERE name = ?").get(build) as { package_key: string } | undefined;
        if (!known) throw fail(404, "no such build");
        if (known.package_key !== key) throw unprocessable("key is not the package of that build");
        let workspaces: string[];
        if (b.has("workspace")) workspaces = [s.accessToOperate(account, b.str("workspace")).ws.code];
        else {
          workspaces = planWorkspaces(account, hardware);
          if (!workspaces.length) throw fail(400, "noWorkspaceYet");
        }
        const at = s.iso();
        // The stand-in hands the build out at once: the plan counts as the drone's download.
        s.db.transaction(() => {
          for (const ws of workspaces) {
            s.db
              .prepare("INSERT INTO install_plans (workspace, hardware, build, package_key, config, by, at) VALUES (?, ?, ?, ?, ?, ?, ?)")
              .run(ws, hardware, build, key, config ? 1 : 0, account.email, at);
            s.db
              .prepare("INSERT OR REPLACE INTO installed (workspace, hkey, build, package_key, at) VALUES (?, ?, ?, ?, ?)")
              .run(ws, hardware, build, key, at);
            s.db
              .prepare("INSERT INTO download_events (workspace, at, build, hardware, ip) VALUES (?, ?, ?, ?, NULL)")
              .run(ws, at, build, hardware);
          }
        })();
        return { status: 201, body: { key, hardware, build, config, workspaces, at } };
      },
    },

    // ---- drone names (the caller's own)
    {
      method: "GET",
      path: "drones/names/",
      handler: (call) => {
        const account = s.caller(call);
        const keys = call.query.list("keys");
        if (keys && keys.length > 2000) throw badRequest("keys: at most 2000 keys");
        const all = rows<{ uuid: string; name: string }>("SELECT uuid, name FROM drone_names WHERE account_id = ? ORDER BY uuid", account.id);
        const wanted = keys ? new Set(keys) : null;
        const names: Record<string, string> = {};
        for (const r of all) if (!wanted || wanted.has(r.uuid)) names[r.uuid] = r.name;
        return { body: { names } };
      },
    },
    {
      method: "POST",
      path: "drones/{uuid}/name/",
      handler: (call) => {
        const account = s.caller(call);
        const uuid = call.params.uuid!;
        if (uuid === "" || uuid.length > 300) throw unprocessable("the drone identifier must be 1 to 300 characters");
        const name = call.body.str("name").trim();
        if (name.length > 100) throw unprocessable("name is longer than 100 characters");
        if (name === "") s.db.prepare("DELETE FROM drone_names WHERE account_id = ? AND uuid = ?").run(account.id, uuid);
        else s.db.prepare("INSERT OR REPLACE INTO drone_names (account_id, uuid, name) VALUES (?, ?, ?)").run(account.id, uuid, name);
        return { body: { uuid, name } };
      },
    },

    // ---- public drones of a workspace
    {
      method: "GET",
      path: "drones/public/",
      handler: (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.query.optStr("by"));
        const code = call.query.optStr("workspace");
        if (code === undefined) return { body: { drones: [] } };
        s.accessWith(account, code, "drones", "map");
        // One stored before these addresses were refused is not handed out to be polled.
        const drones = rows<{ address: string }>("SELECT address, key, added, added_by FROM public_drones WHERE workspace = ? ORDER BY added, address", code).filter(
          (d) => {
            const a = parseDroneAddress(d.address);
            return a !== null && isPublicDrone(a, s.allowPrivateDrones);
          },
        );
        return { body: { drones } };
      },
    },
    {
      method: "POST",
      path: "drones/public/",
      handler: (call) => {
        const account = s.caller(call);
        const b = call.body;
        s.checkSelf(account, b.optStr("by"));
        const typed = droneAddress(b);
        // Every member's program polls it: this machine, a local network or an address shown
        // as another than the one contacted would be probed on each member's side.
        if (!isPublicDrone(typed, s.allowPrivateDrones)) throw unprocessable("invalidPublicAddress");
        const { address } = typed;
        const key = droneKey(b, "key");
        const { ws } = s.accessToOperate(account, workspaceOf(b));
        const existing = s.db.prepare("SELECT key FROM public_drones WHERE workspace = ? AND address = ?").get(ws.code, address) as
          | { key: string | null }
          | undefined;
        if (existing) {
          // A registration without a key never forgets the key already known.
          if (key !== null) s.db.prepare("UPDATE public_drones SET key = ? WHERE workspace = ? AND address = ?").run(key, ws.code, address);
          return { body: { address, key: key ?? existing.key } };
        }
        s.db
          .prepare("INSERT INTO public_drones (workspace, address, key, added, added_by) VALUES (?, ?, ?, ?, ?)")
          .run(ws.code, address, key, s.iso(), account.email);
        return { status: 201, body: { address, key } };
      },
    },
    {
      method: "POST",
      path: "drones/public/delete/",
      handler: (call) => {
        const account = s.caller(call);
        const b = call.body;
        s.checkSelf(account, b.optStr("by"));
        // Any stored address can be removed, refused ones included.
        const { address } = droneAddress(b);
        const { ws } = s.accessToOperate(account, workspaceOf(b));
        const deleted = s.db.prepare("DELETE FROM public_drones WHERE workspace = ? AND address = ?").run(ws.code, address).changes;
        return { body: { deleted } };
      },
    },

    // ---- saved configurations
    {
      method: "GET",
      path: "configs/",
      handler: (call) => {
        const account = s.caller(call);
        const code = call.query.optStr("workspace");
        if (code === undefined) return { body: { configs: [] } };
        s.access(account, code);
        const configs = rows<{ id: string; name: string; settings: string; updated: string; updated_by: string }>(
          "SELECT id, name, settings, updated, updated_by FROM configs WHERE workspace = ? ORDER BY seq",
          code,
        ).map(configRecord);
        return { body: { configs } };
      },
    },
    {
      method: "POST",
      path: "configs/save/",
      handler: (call) => {
        const account = s.caller(call);
        const b = call.body;
        const id = b.optStr("id");
        const name = text(b, "name", 120, true).trim();
        const raw = b.object("settings");
        const settings: Record<string, string> = {};
        for (const [k, v] of Object.entries(raw)) {
          if (typeof v !== "string") throw badRequest(`settings: ${JSON.stringify(k)} must be text`);
          if (k.length > 200 || k === "") throw unprocessable(`settings: ${JSON.stringify(k)} is not a setting key`);
          if (!isHeldKey(k)) settings[k] = v;
        }
        const { ws } = s.accessToOperate(account, workspaceOf(b));
        const at = s.iso();
        if (id === undefined) {
          const newId = `cfg_${randomBytes(6).toString("hex")}`;
          s.db
            .prepare("INSERT INTO configs (id, workspace, name, settings, updated, updated_by) VALUES (?, ?, ?, ?, ?, ?)")
            .run(newId, ws.code, name, JSON.stringify(settings), at, account.email);
          s.activity(ws.code, "config", "ok", `Configuration ${name} saved`, `${Object.keys(settings).length} settings`, account.email, [name]);
          return { status: 201, body: { id: newId, name, settings, updated: at } };
        }
        const changed = s.db
          .prepare("UPDATE configs SET name = ?, settings = ?, updated = ?, updated_by = ? WHERE id = ? AND workspace = ?")
          .run(name, JSON.stringify(settings), at, account.email, id, ws.code).changes;
        if (!changed) throw fail(404, "no such configuration");
        return { body: { id, name, settings, updated: at } };
      },
    },
    {
      method: "POST",
      path: "configs/delete/",
      handler: (call) => {
        const account = s.caller(call);
        const id = call.body.str("id");
        const row = s.db.prepare("SELECT workspace, name FROM configs WHERE id = ?").get(id) as { workspace: string; name: string } | undefined;
        if (!row) throw fail(404, "no such configuration");
        s.accessToOperate(account, row.workspace);
        s.db.prepare("DELETE FROM configs WHERE id = ?").run(id);
        s.activity(row.workspace, "config", "info", `Configuration ${row.name} deleted`, "", account.email, [row.name]);
        return { body: { deleted: id } };
      },
    },

    // ---- notices to one person
    {
      method: "GET",
      path: "notifications/",
      handler: (call) => {
        const account = s.caller(call);
        const email = call.query.optStr("email");
        s.checkSelf(account, email);
        // `pending`: an invitation notice whose invitation is still open, so it can be accepted or declined.
        const notifications = rows<{
          id: number;
          at: string;
          title: string;
          body: string;
          read: number;
          kind: string;
          workspace: string | null;
          workspace_name: string | null;
          pending: number;
        }>(
          `SELECT n.id, n.at, n.title, n.body, n.read, n.kind, n.workspace, w.name AS workspace_name,
             (n.kind = 'invite' AND EXISTS (SELECT 1 FROM invitations i WHERE i.workspace = n.workspace AND i.email = n.email)) AS pending
           FROM notices n LEFT JOIN workspaces w ON w.code = n.workspace
           WHERE n.email = ? ORDER BY n.at DESC, n.id DESC LIMIT 200`,
          account.email,
        ).map(({ workspace, workspace_name, pending, ...n }) => ({
          ...n,
          read: n.read === 1,
          workspace: workspace === null ? null : { code: workspace, name: workspace_name ?? workspace },
          pending: pending === 1,
        }));
        return { body: { notifications, unread: notifications.filter((n) => !n.read).length } };
      },
    },
    {
      method: "POST",
      path: "notifications/read/",
      handler: (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("email"));
        const ids = call.body.idList("ids");
        let marked = 0;
        if (ids === undefined) marked = s.db.prepare("UPDATE notices SET read = 1 WHERE email = ? AND read = 0").run(account.email).changes;
        else {
          const mark = s.db.prepare("UPDATE notices SET read = 1 WHERE email = ? AND id = ? AND read = 0");
          s.db.transaction(() => {
            for (const id of ids) marked += mark.run(account.email, id).changes;
          })();
        }
        return { body: { marked } };
      },
    },

    // ---- flight-records hand-off: a short-lived portal session for one client identifier
    {
      method: "POST",
      path: "cloud/records-session/",
      handler: (call) => {
        const account = s.caller(call);
        const keyId = call.body.str("key_id").trim();
        if (keyId === "" || keyId.length > 200) throw unprocessable("key_id must be 1 to 200 characters");
        const session = randomBytes(24).toString("base64url");
        const expires = s.now() + RECORDS_SESSION_MS;
        s.db.prepare("INSERT INTO records_sessions (session, account_id, key_id, expires_ms) VALUES (?, ?, ?, ?)").run(session, account.id, keyId, expires);
        return { body: { url: `${s.portalBase}/records/?session=${session}`, expires_at: new Date(expires).toISOString() } };
      },
    },
  ];
}
