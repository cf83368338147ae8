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
  const rows = <T>(sql: string, ...args: unknown[]) => s.db.all<T>(sql, ...args);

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
  const planWorkspaces = async (account: Account, hardware: string): Promise<string[]> => {
    const known = (await rows<{ workspace: string }>(
      `SELECT DISTINCT m.workspace FROM members m
       WHERE m.email = ? AND (
         EXISTS (SELECT 1 FROM installed i WHERE i.workspace = m.workspace AND i.hkey = ?) OR
         EXISTS (SELECT 1 FROM public_drones p WHERE p.workspace = m.workspace AND p.key = ?))
       ORDER BY m.workspace`,
      account.email,
      hardware,
      hardware,
    )).map((r) => r.workspace);
    if (known.length) {
      const allowed: string[] = [];
      for (const code of known) if (await s.mayOperate(account, code)) allowed.push(code);
      if (!allowed.length) throw forbidden();
      return allowed;
    }
    const own = (await s.db.get("SELECT code FROM workspaces WHERE personal = 1 AND manager_email = ?", account.email)) as
      | { code: string }
      | undefined;
    return own ? [own.code] : [];
  };

  return [
    // ---- activity and build downloads
    {
      method: "GET",
      path: "activity/",
      handler: async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.query.optStr("by"));
        const limit = call.query.limit("limit", 300, 1000);
        const code = call.query.optStr("workspace");
        if (code === undefined) return { body: { activity: [] } };
        await s.accessWith(account, code, "activity");
        const activity = (await rows<{ id: number; at: string; kind: string; level: string; title: string; detail: string; by: string | null; tags: string }>(
          "SELECT id, at, kind, level, title, detail, by, tags FROM activity WHERE workspace = ? ORDER BY at DESC, id DESC LIMIT ?",
          code,
          limit,
        )).map((r) => ({ ...r, tags: JSON.parse(r.tags) as string[] }));
        return { body: { activity } };
      },
    },
    {
      method: "POST",
      path: "activity/record/",
      handler: async (call) => {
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
        const { ws, role } = await s.accessWith(account, workspaceOf(b), "activity");
        if (role === "viewer") throw forbidden();
        // The entry is the signed-in account's; a `by` the client still sends is not read.
        const id = await s.activity(ws.code, kind, level, title, detail, account.email, tags);
        return { status: 201, body: { id } };
      },
    },
    {
      method: "GET",
      path: "events/",
      handler: async (call) => {
        const account = s.caller(call);
        const limit = call.query.limit("limit", 500, 1000);
        const code = call.query.optStr("workspace");
        if (code === undefined) return { body: { events: [] } };
        const { ws } = await s.accessWith(account, code, "activity");
        // The workspace travels as its code and name: tags show the one, detail lines the other.
        const events = (await rows<Record<string, unknown>>(
          "SELECT id, at, build, hardware, ip, city, country FROM download_events WHERE workspace = ? ORDER BY at DESC, id DESC LIMIT ?",
          code,
          limit,
        )).map((e) => ({ ...e, workspace: { code: ws.code, name: ws.name } }));
        return { body: { events } };
      },
    },

    // ---- builds
    {
      method: "GET",
      path: "builds/",
      handler: async (call) => {
        s.caller(call);
        const builds = (await rows<{ name: string; package_key: string; released: string; updated: string }>(
          "SELECT name, package_key, released, updated FROM builds ORDER BY released DESC, name",
        )).map((b) => ({ name: b.name, released: b.released, updated: b.updated, key: b.package_key, module: buildModule(b.name) }));
        return { body: { builds } };
      },
    },
    {
      method: "GET",
      path: "builds/installed/",
      handler: async (call) => {
        const account = s.caller(call);
        const code = call.query.optStr("workspace");
        const hkeys = call.query.list("hkeys")?.map((k) => k.toLowerCase());
        if (hkeys && hkeys.length > 2000) throw badRequest("hkeys: at most 2000 keys");
        const bad = hkeys?.find((k) => !isHkey(k));
        if (bad !== undefined) throw badRequest(`hkeys: ${JSON.stringify(bad)} is not 32 hexadecimal characters`);
        if (code === undefined) return { body: { installed: {} } };
        await s.access(account, code);
        const all = (await rows<{ hkey: string; build: string; package_key: string | null; at: string }>(
          "SELECT hkey, build, package_key, at FROM installed WHERE workspace = ?",
          code,
        ));
        const wanted = hkeys ? new Set(hkeys) : null;
        const installed: Record<string, unknown> = {};
        for (const r of all) if (!wanted || wanted.has(r.hkey)) installed[r.hkey] = { build: r.build, key: r.package_key, at: r.at };
        return { body: { installed } };
      },
    },
    {
      method: "POST",
      path: "installs/plan/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        const b = call.body;
        const key = b.str("key");
        const build = b.str("build");
        const hardware = b.str("hardware").trim().toLowerCase();
        const config = b.has("config") ? b.bool("config") : true;
        if (!isHkey(hardware)) throw unprocessable("hardware must be 32 hexadecimal characters");
        const known = (await s.db.get("SELECT package_key FROM builds WHERE name = ?", build)) as { package_key: string } | undefined;
        if (!known) throw fail(404, "no such build");
        if (known.package_key !== key) throw unprocessable("key is not the package of that build");
        let workspaces: string[];
        if (b.has("workspace")) workspaces = [(await s.accessToOperate(account, b.str("workspace"))).ws.code];
        else {
          workspaces = await planWorkspaces(account, hardware);
          if (!workspaces.length) throw fail(400, "noWorkspaceYet");
        }
        const at = s.iso();
        // The stand-in hands the build out at once: the plan counts as the drone's download.
        await s.db.transaction(async () => {
          for (const ws of workspaces) {
            await s.db.run("INSERT INTO install_plans (workspace, hardware, build, package_key, config, by, at) VALUES (?, ?, ?, ?, ?, ?, ?)", ws, hardware, build, key, config ? 1 : 0, account.email, at);
            await s.db.run("INSERT INTO installed (workspace, hkey, build, package_key, at) VALUES (?, ?, ?, ?, ?) ON CONFLICT (workspace, hkey) DO UPDATE SET build = excluded.build, package_key = excluded.package_key, at = excluded.at", ws, hardware, build, key, at);
            await s.db.run("INSERT INTO download_events (workspace, at, build, hardware, ip) VALUES (?, ?, ?, ?, NULL)", ws, at, build, hardware);
          }
        });
        return { status: 201, body: { key, hardware, build, config, workspaces, at } };
      }),
    },

    // ---- drone names (the caller's own)
    {
      method: "GET",
      path: "drones/names/",
      handler: async (call) => {
        const account = s.caller(call);
        const keys = call.query.list("keys");
        if (keys && keys.length > 2000) throw badRequest("keys: at most 2000 keys");
        const all = (await rows<{ uuid: string; name: string }>("SELECT uuid, name FROM drone_names WHERE account_id = ? ORDER BY uuid", account.id));
        const wanted = keys ? new Set(keys) : null;
        const names: Record<string, string> = {};
        for (const r of all) if (!wanted || wanted.has(r.uuid)) names[r.uuid] = r.name;
        return { body: { names } };
      },
    },
    {
      method: "POST",
      path: "drones/{uuid}/name/",
      handler: async (call) => {
        const account = s.caller(call);
        const uuid = call.params.uuid!;
        if (uuid === "" || uuid.length > 300) throw unprocessable("the drone identifier must be 1 to 300 characters");
        const name = call.body.str("name").trim();
        if (name.length > 100) throw unprocessable("name is longer than 100 characters");
        if (name === "") await s.db.run("DELETE FROM drone_names WHERE account_id = ? AND uuid = ?", account.id, uuid);
        else await s.db.run("INSERT INTO drone_names (account_id, uuid, name) VALUES (?, ?, ?) ON CONFLICT (account_id, uuid) DO UPDATE SET name = excluded.name", account.id, uuid, name);
        return { body: { uuid, name } };
      },
    },

    // ---- public drones of a workspace
    {
      method: "GET",
      path: "drones/public/",
      handler: async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.query.optStr("by"));
        const code = call.query.optStr("workspace");
        if (code === undefined) return { body: { drones: [] } };
        await s.accessWith(account, code, "drones", "map");
        // One stored before these addresses were refused is not handed out to be polled.
        const drones = (await rows<{ address: string }>("SELECT address, key, added, added_by FROM public_drones WHERE workspace = ? ORDER BY added, address", code)).filter(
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
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        const b = call.body;
        s.checkSelf(account, b.optStr("by"));
        const typed = droneAddress(b);
        // Every member's program polls it: this machine, a local network or an address shown
        // as another than the one contacted would be probed on each member's side.
        if (!isPublicDrone(typed, s.allowPrivateDrones)) throw unprocessable("invalidPublicAddress");
        const { address } = typed;
        const key = droneKey(b, "key");
        const { ws } = await s.accessToOperate(account, workspaceOf(b));
        const existing = (await s.db.get("SELECT key FROM public_drones WHERE workspace = ? AND address = ?", ws.code, address)) as
          | { key: string | null }
          | undefined;
        if (existing) {
          // A registration without a key never forgets the key already known.
          if (key !== null) await s.db.run("UPDATE public_drones SET key = ? WHERE workspace = ? AND address = ?", key, ws.code, address);
          return { body: { address, key: key ?? existing.key } };
        }
        await s.db.run("INSERT INTO public_drones (workspace, address, key, added, added_by) VALUES (?, ?, ?, ?, ?)", ws.code, address, key, s.iso(), account.email);
        return { status: 201, body: { address, key } };
      }),
    },
    {
      method: "POST",
      path: "drones/public/delete/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        const b = call.body;
        s.checkSelf(account, b.optStr("by"));
        // Any stored address can be removed, refused ones included.
        const { address } = droneAddress(b);
        const { ws } = await s.accessToOperate(account, workspaceOf(b));
        const deleted = await s.db.run("DELETE FROM public_drones WHERE workspace = ? AND address = ?", ws.code, address);
        return { body: { deleted } };
      }),
    },

    // ---- saved configurations
    {
      method: "GET",
      path: "configs/",
      handler: async (call) => {
        const account = s.caller(call);
        const code = call.query.optStr("workspace");
        if (code === undefined) return { body: { configs: [] } };
        await s.access(account, code);
        const configs = (await rows<{ id: string; name: string; settings: string; updated: string; updated_by: string }>(
          "SELECT id, name, settings, updated, updated_by FROM configs WHERE workspace = ? ORDER BY seq",
          code,
        )).map(configRecord);
        return { body: { configs } };
      },
    },
    {
      method: "POST",
      path: "configs/save/",
      handler: s.atomic(async (call) => {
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
        const { ws } = await s.accessToOperate(account, workspaceOf(b));
        const at = s.iso();
        if (id === undefined) {
          const newId = `cfg_${randomBytes(6).toString("hex")}`;
          await s.db.run("INSERT INTO configs (id, workspace, name, settings, updated, updated_by) VALUES (?, ?, ?, ?, ?, ?)", newId, ws.code, name, JSON.stringify(settings), at, account.email);
          await s.activity(ws.code, "config", "ok", `Configuration ${name} saved`, `${Object.keys(settings).length} settings`, account.email, [name]);
          return { status: 201, body: { id: newId, name, settings, updated: at } };
        }
        const changed = await s.db.run("UPDATE configs SET name = ?, settings = ?, updated = ?, updated_by = ? WHERE id = ? AND workspace = ?", name, JSON.stringify(settings), at, account.email, id, ws.code);
        if (!changed) throw fail(404, "no such configuration");
        return { body: { id, name, settings, updated: at } };
      }),
    },
    {
      method: "POST",
      path: "configs/delete/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        const id = call.body.str("id");
        const row = (await s.db.get("SELECT workspace, name FROM configs WHERE id = ?", id)) as { workspace: string; name: string } | undefined;
        if (!row) throw fail(404, "no such configuration");
        await s.accessToOperate(account, row.workspace);
        await s.db.run("DELETE FROM configs WHERE id = ?", id);
        await s.activity(row.workspace, "config", "info", `Configuration ${row.name} deleted`, "", account.email, [row.name]);
        return { body: { deleted: id } };
      }),
    },

    // ---- notices to one person
    {
      method: "GET",
      path: "notifications/",
      handler: async (call) => {
        const account = s.caller(call);
        const email = call.query.optStr("email");
        s.checkSelf(account, email);
        // `pending`: an invitation notice whose invitation is still open, so it can be accepted or declined.
        const notifications = (await rows<{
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
             CASE WHEN n.kind = 'invite' AND EXISTS (SELECT 1 FROM invitations i WHERE i.workspace = n.workspace AND i.email = n.email) THEN 1 ELSE 0 END AS pending
           FROM notices n LEFT JOIN workspaces w ON w.code = n.workspace
           WHERE n.email = ? ORDER BY n.at DESC, n.id DESC LIMIT 200`,
          account.email,
        )).map(({ workspace, workspace_name, pending, ...n }) => ({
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
      handler: async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("email"));
        const ids = call.body.idList("ids");
        let marked = 0;
        if (ids === undefined) marked = await s.db.run("UPDATE notices SET read = 1 WHERE email = ? AND read = 0", account.email);
        else {

          await s.db.transaction(async () => {
            for (const id of ids) marked += await s.db.run("UPDATE notices SET read = 1 WHERE email = ? AND id = ? AND read = 0", account.email, id);
          });
        }
        return { body: { marked } };
      },
    },

    // ---- flight-records hand-off: a short-lived portal session for one client identifier
    {
      method: "POST",
      path: "cloud/records-session/",
      handler: async (call) => {
        const account = s.caller(call);
        const keyId = call.body.str("key_id").trim();
        if (keyId === "" || keyId.length > 200) throw unprocessable("key_id must be 1 to 200 characters");
        const session = randomBytes(24).toString("base64url");
        const expires = s.now() + RECORDS_SESSION_MS;
        await s.db.run("INSERT INTO records_sessions (session, account_id, key_id, expires_ms) VALUES (?, ?, ?, ?)", session, account.id, keyId, expires);
        return { body: { url: `${s.portalBase}/records/?session=${session}`, expires_at: new Date(expires).toISOString() } };
      },
    },
  ];
}
