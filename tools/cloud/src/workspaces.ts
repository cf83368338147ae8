// Workspaces, their members and invitations, and the permission policy.
import { canonicalEmail, forbidden, HttpError, isValidEmail, unprocessable, badRequest, type Body } from "./input.js";
import { badOverrideKey, isAssignableRole, isRole, mayManageRole, maySetPermission, policyChanges, roleLabel, type Role } from "./roles.js";
import type { Account, Route, Service, Workspace } from "./service.js";

const NAME_MAX = 80;
const fail = (status: number, code: string) => new HttpError(status, code);

function workspaceName(body: Body): string {
  const name = body.str("name").trim();
  if (name === "") throw unprocessable("name is empty");
  if (name.length > NAME_MAX) throw unprocessable(`name is longer than ${NAME_MAX} characters`);
  return name;
}

function assignableRole(body: Body): "admin" | "operator" | "viewer" | "owner" {
  const role = body.str("role").trim().toLowerCase();
  if (role === "owner" || isAssignableRole(role)) return role;
  throw unprocessable("role must be admin, operator or viewer");
}

export function workspaceRoutes(s: Service): Route[] {
  const record = async (ws: Workspace, email: string) => {
    const m = (await s.db.get("SELECT role, joined FROM members WHERE workspace = ? AND email = ?", ws.code, email)) as
      | { role: Role; joined: string }
      | undefined;
    return {
      code: ws.code,
      name: ws.name,
      // When this person got the workspace: a newly joined one sorts first.
      added: m?.joined ?? ws.created,
      created: ws.created,
      manager_email: ws.manager_email,
      personal: ws.personal,
      role: m ? m.role : null,
    };
  };

  const listFor = async (account: Account) => {
    const codes = (await s.db.all("SELECT workspace FROM members WHERE email = ?", account.email)) as { workspace: string }[];
    const records = [];
    for (const c of codes) {
      const ws = await s.workspace(c.workspace);
      if (ws) records.push(await record(ws, account.email));
    }
    return records.sort((a, b) => (a.added < b.added ? 1 : a.added > b.added ? -1 : a.code.localeCompare(b.code)));
  };

  // Clients send null or nothing while they have no active workspace.
  const workspaceCode = (body: Body) => {
    const code = body.has("workspace") ? body.str("workspace") : "";
    if (code === "") throw fail(400, "noWorkspaceYet");
    return code;
  };

  const invitedRole = async (code: string, email: string): Promise<Role | null> => {
    const row = (await s.db.get("SELECT role FROM invitations WHERE workspace = ? AND email = ?", code, email)) as { role: string } | undefined;
    return row && isRole(row.role) ? row.role : null;
  };

  /** The caller's own open invitation to a workspace, to a proven address; 404 noInvitation when there is none. */
  const openInvitation = async (account: Account, code: string) => {
    const inv = (await s.db.get("SELECT role FROM invitations WHERE workspace = ? AND email = ?", code, account.email)) as { role: string } | undefined;
    if (!inv || !account.verified) throw fail(404, "noInvitation");
    return inv;
  };

  /** An answered invitation: gone, and its notice read. */
  const closeInvitation = async (code: string, email: string) => {
    await s.db.run("DELETE FROM invitations WHERE workspace = ? AND email = ?", code, email);
    await s.db.run("UPDATE notices SET read = 1 WHERE email = ? AND workspace = ? AND kind = 'invite'", email, code);
  };

  return [
    {
      method: "GET",
      path: "workspaces/",
      handler: async (call) => {
        const account = s.caller(call);
        const by = call.query.optStr("by");
        // An address other than the caller's own is unknown to the caller, whether it has an
        // account or not: the answer must not tell. The interface signs out on it.
        if (by !== undefined && canonicalEmail(by) !== account.email) return { body: { workspaces: [], known: false } };
        return { body: { workspaces: await listFor(account), known: true } };
      },
    },
    {
      method: "POST",
      path: "workspaces/create/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("by"));
        const name = workspaceName(call.body);
        const ws = await s.createWorkspace(name, account.email, false);
        await s.activity(ws.code, "member", "ok", `Workspace ${name} created`, "", account.email);
        return { status: 201, body: await record(ws, account.email) };
      }),
    },
    {
      method: "POST",
      path: "workspaces/rename/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        const { ws } = await s.accessFor(account, workspaceCode(call.body), "renameWorkspace");
        const name = workspaceName(call.body);
        await s.db.run("UPDATE workspaces SET name = ? WHERE code = ?", name, ws.code);
        await s.activity(ws.code, "member", "info", `Workspace renamed to ${name}`, `was ${ws.name}`, account.email);
        return { body: { code: ws.code, name } };
      }),
    },
    {
      method: "POST",
      path: "workspaces/delete/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("by"));
        const { ws } = await s.accessFor(account, workspaceCode(call.body), "deleteWorkspace");
        if (ws.personal) throw fail(409, "personalWorkspace");
        const members = (await s.db.all("SELECT email FROM members WHERE workspace = ? AND email != ?", ws.code, account.email)) as {
          email: string;
        }[];
        await s.db.transaction(async () => {
          await s.db.run("DELETE FROM workspaces WHERE code = ?", ws.code);
          await s.db.run("UPDATE notices SET workspace = NULL WHERE workspace = ?", ws.code);
          for (const m of members) await s.notice(m.email, "workspace", `${ws.name} was deleted`, `${account.email} deleted the workspace ${ws.name}.`);
        });
        return { body: { deleted: ws.code } };
      }),
    },
    {
      method: "GET",
      path: "members/",
      handler: async (call) => {
        const account = s.caller(call);
        const code = call.query.optStr("workspace");
        if (code === undefined) return { body: { members: [], invitations: [] } };
        await s.access(account, code);
        const members = (
          (await s.db.all("SELECT email, role, joined FROM members WHERE workspace = ? ORDER BY joined, email", code)) as {
            email: string;
            role: Role;
            joined: string;
          }[]
        ).map((m) => ({ email: m.email, role: roleLabel(m.role), joined: m.joined }));
        const invitations = (await s.db.all("SELECT email, role, workspace, invited_at, invited_by FROM invitations WHERE workspace = ? ORDER BY invited_at, email", code));
        return { body: { members, invitations } };
      },
    },
    {
      method: "POST",
      path: "members/role/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("by"));
        const email = canonicalEmail(call.body.str("email"));
        const role = assignableRole(call.body);
        const { ws, role: myRole } = await s.accessFor(account, workspaceCode(call.body), "changeRole");
        const target = await s.roleIn(ws.code, email);
        if (!target) {
          const invited = (await s.db.get("SELECT 1 FROM invitations WHERE workspace = ? AND email = ?", ws.code, email));
          throw invited ? fail(409, "mustAcceptFirst") : fail(404, "notAMember");
        }
        if (role === "owner") {
          if (myRole !== "owner") throw fail(403, "onlyOwnerCanTransfer");
          if (ws.personal) throw fail(409, "personalWorkspace");
          if (email === account.email) return { body: { email, role: roleLabel("owner") } };
          await s.db.transaction(async () => {
            await s.db.run("UPDATE members SET role = 'admin' WHERE workspace = ? AND email = ?", ws.code, account.email);
            await s.db.run("UPDATE members SET role = 'owner' WHERE workspace = ? AND email = ?", ws.code, email);
            await s.db.run("UPDATE workspaces SET manager_email = ? WHERE code = ?", email, ws.code);
          });
          await s.notice(email, "member", `You now own ${ws.name}`, `${account.email} handed the workspace ${ws.name} to you.`, ws.code);
          await s.activity(ws.code, "member", "warn", `${email} is now the owner`, `handed over by ${account.email}`, account.email, ["owner"]);
          return { body: { email, role: roleLabel("owner") } };
        }
        if (target === "owner") throw fail(409, "transferOwnershipInstead");
        // Roles are changed by someone else: nobody raises or lowers themselves.
        if (email === account.email) throw fail(403, "forbidden");
        if (!mayManageRole(myRole, target, ws.overrides) || !mayManageRole(myRole, role, ws.overrides)) throw forbidden();
        await s.db.run("UPDATE members SET role = ? WHERE workspace = ? AND email = ?", role, ws.code, email);
        if (role !== target) {
          await s.notice(email, "member", `Your role in ${ws.name} is now ${roleLabel(role)}`, `${account.email} changed your role from ${roleLabel(target)}.`, ws.code);
          await s.activity(ws.code, "member", "info", `${email} is now ${roleLabel(role)}`, `was ${roleLabel(target)}`, account.email, [role]);
        }
        return { body: { email, role: roleLabel(role) } };
      }),
    },
    {
      method: "POST",
      path: "members/leave/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("by"));
        const code = workspaceCode(call.body);
        const ws = await s.workspace(code);
        if (!ws) throw fail(404, "no such workspace");
        const role = await s.roleIn(code, account.email);
        if (!role) throw fail(403, "notAMember");
        if (role === "owner") throw fail(409, "ownerCannotLeave");
        await s.db.run("DELETE FROM members WHERE workspace = ? AND email = ?", code, account.email);
        await s.activity(code, "member", "info", `${account.email} left`, "", account.email);
        return { body: { left: code } };
      }),
    },
    {
      method: "POST",
      path: "members/remove/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("by"));
        const email = canonicalEmail(call.body.str("email"));
        const { ws, role: myRole } = await s.accessFor(account, workspaceCode(call.body), "removeMember");
        const target = await s.roleIn(ws.code, email);
        if (!target) {
          const invited = (await s.db.get("SELECT 1 FROM invitations WHERE workspace = ? AND email = ?", ws.code, email));
          // An invitation is withdrawn, not removed.
          throw invited ? fail(409, "mustAcceptFirst") : fail(404, "notAMember");
        }
        if (target === "owner") throw fail(409, "transferOwnershipInstead");
        // Nobody removes themselves (that is leaving), nor anyone they could not have put in that role.
        if (email === account.email || !mayManageRole(myRole, target, ws.overrides)) throw forbidden();
        await s.db.run("DELETE FROM members WHERE workspace = ? AND email = ?", ws.code, email);
        await s.notice(email, "member", `You were removed from ${ws.name}`, `${account.email} removed you from the workspace ${ws.name}.`, ws.code);
        await s.activity(ws.code, "member", "warn", `${email} removed`, `was ${roleLabel(target)}`, account.email, [target]);
        return { body: { removed: email } };
      }),
    },
    {
      method: "POST",
      path: "invite/",
      handler: async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("by"));
        const typed = call.body.str("email").trim();
        if (!isValidEmail(typed)) throw fail(400, "emailInvalid");
        const email = canonicalEmail(typed);
        const role = assignableRole(call.body);
        if (role === "owner") throw unprocessable("role must be admin, operator or viewer");
        // Checked and written in one transaction; the mail goes once it is committed.
        const ws = await s.db.transaction(async () => {
          const { ws, role: myRole } = await s.accessFor(account, workspaceCode(call.body), "invite");
          if (!mayManageRole(myRole, role, ws.overrides)) throw forbidden();
          if (await s.roleIn(ws.code, email)) throw fail(409, "emailExists");
          // Inviting again changes the open invitation: its role must be one the caller could have given.
          const open = await invitedRole(ws.code, email);
          if (open && !mayManageRole(myRole, open, ws.overrides)) throw forbidden();
          // Everyone is invited, an account or not: nobody becomes a member without saying yes.
          // Somebody with an account accepts or declines in the program; anyone else joins on
          // verifying the address, which proves the mailbox the invitation went to.
          await s.db.run("INSERT INTO invitations (workspace, email, role, invited_at, invited_by) VALUES (?, ?, ?, ?, ?) ON CONFLICT (workspace, email) DO UPDATE SET role = excluded.role, invited_at = excluded.invited_at, invited_by = excluded.invited_by", ws.code, email, role, s.iso(), account.email);
          // One open notice per invitation: a new one replaces an unread earlier one.
          await s.db.run("DELETE FROM notices WHERE email = ? AND workspace = ? AND kind = 'invite' AND read = 0", email, ws.code);
          await s.notice(email, "invite", `Invitation to ${ws.name}`, `${account.email} invited you to join as ${roleLabel(role)}.`, ws.code);
          await s.activity(ws.code, "member", "info", `${email} invited as ${roleLabel(role)}`, "", account.email, [role]);
          return ws;
        });
        const link = `${s.portalBase}/invite/?workspace=${encodeURIComponent(ws.code)}&email=${encodeURIComponent(email)}`;
        const mailed = await s.log.mail("invite", email, { workspace: ws.code, name: ws.name, role, by: account.email, link });
        return { body: { joined_now: false, emailed: mailed.sent, email_error: mailed.sent ? "" : mailed.error } };
      },
    },
    {
      method: "POST",
      path: "invite/revoke/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("by"));
        const email = canonicalEmail(call.body.str("email"));
        const { ws, role: myRole } = await s.accessFor(account, workspaceCode(call.body), "revokeInvitation");
        // Nobody withdraws an invitation to a role they could not have given.
        const open = await invitedRole(ws.code, email);
        if (open && !mayManageRole(myRole, open, ws.overrides)) throw forbidden();
        const revoked = await s.db.run("DELETE FROM invitations WHERE workspace = ? AND email = ?", ws.code, email);
        if (revoked) {
          await s.db.run("DELETE FROM notices WHERE email = ? AND workspace = ? AND kind = 'invite' AND read = 0", email, ws.code);
          await s.activity(ws.code, "member", "info", `Invitation to ${email} withdrawn`, "", account.email);
        }
        return { body: { revoked } };
      }),
    },
    {
      method: "POST",
      path: "invitations/accept/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        const code = workspaceCode(call.body);
        const inv = await openInvitation(account, code);
        const role = await s.db.transaction(async () => {
          // Already in by another way (verifying the address took up every invitation): the role held stays.
          await s.db.run("INSERT INTO members (workspace, email, role, joined) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING", code, account.email, inv.role, s.iso());
          await closeInvitation(code, account.email);
          return (await s.roleIn(code, account.email))!;
        });
        await s.activity(code, "member", "info", `${account.email} joined`, `accepted the invitation as ${inv.role}`, account.email, [inv.role]);
        return { body: { workspace: code, role: roleLabel(role) } };
      }),
    },
    {
      method: "POST",
      path: "invitations/decline/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        const code = workspaceCode(call.body);
        await openInvitation(account, code);
        await s.db.transaction(() => closeInvitation(code, account.email));
        await s.activity(code, "member", "info", `${account.email} declined the invitation`, "", account.email);
        return { body: { declined: 1 } };
      }),
    },
    {
      method: "GET",
      path: "policy/",
      handler: async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.query.optStr("by"));
        const code = call.query.optStr("workspace");
        if (code === undefined) throw fail(400, "noWorkspaceYet");
        const { ws, role } = await s.access(account, code);
        return { body: { workspace: ws.code, overrides: ws.overrides, my_role: roleLabel(role), owner: ws.manager_email } };
      },
    },
    {
      method: "POST",
      path: "policy/save/",
      handler: s.atomic(async (call) => {
        const account = s.caller(call);
        s.checkSelf(account, call.body.optStr("by"));
        const overrides = call.body.object("overrides");
        for (const [k, v] of Object.entries(overrides)) if (typeof v !== "boolean") throw badRequest(`overrides: ${JSON.stringify(k)} must be true or false`);
        const bad = badOverrideKey(overrides);
        if (bad !== null) throw unprocessable(`overrides: ${JSON.stringify(bad)} is not a permission and an assignable role joined by ":"`);
        const { ws, role } = await s.accessFor(account, workspaceCode(call.body), "savePermissions");
        // Compared in effect, so that saving the matrix back unchanged never counts as a change.
        for (const change of policyChanges(ws.overrides, overrides as Record<string, boolean>))
          if (!maySetPermission(role, change.perm, change.role, change.granted, ws.overrides)) throw forbidden();
        await s.db.run("UPDATE workspaces SET overrides = ? WHERE code = ?", JSON.stringify(overrides), ws.code);
        await s.activity(ws.code, "member", "info", "Permissions changed", `${Object.keys(overrides).length} overrides`, account.email);
        return { body: { workspace: ws.code, overrides } };
      }),
    },
  ];
}
