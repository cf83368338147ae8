import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { addMember, start, workspaceCode, type Harness } from "./helpers.js";

let h: Harness;
// One team: owner, admin, operator and viewer, plus someone outside it.
const T: Record<"owner" | "admin" | "operator" | "viewer" | "outsider", string> = { owner: "", admin: "", operator: "", viewer: "", outsider: "" };
const mail = (who: string) => `${who}@team.example.org`;
let team = "";

const status = (r: { status: number; body: any }) => [r.status, r.body?.error];

before(async () => {
  h = await start();
  for (const who of Object.keys(T) as (keyof typeof T)[]) T[who] = await h.signUp(mail(who));
  const created = await h.post("workspaces/create/", { name: "Recon Division", by: mail("owner") }, T.owner);
  assert.equal(created.status, 201);
  team = created.body.code;
  for (const role of ["admin", "operator", "viewer"] as const) await addMember(h, T.owner, team, mail(role), role, T[role]);
});
after(() => h.close());

describe("workspaces", () => {
  test("a created workspace: its code, its owner, and the list newest first", async () => {
    assert.match(team, /^recon-division_\d{7}$/);
    h.advance(1000);
    const list = await h.get(`workspaces/?by=${encodeURIComponent(mail("admin"))}`, T.admin);
    assert.deepEqual(
      list.body.workspaces.map((w: any) => [w.name, w.manager_email, w.personal, w.role]),
      [
        ["Recon Division", mail("owner"), false, "admin"],
        ["Personal Workspace", mail("admin"), true, "owner"],
      ],
    );
    const policy = await h.get(`policy/?workspace=${team}&by=${encodeURIComponent(mail("operator"))}`, T.operator);
    assert.deepEqual(policy.body, { workspace: team, overrides: {}, my_role: "Operator", owner: mail("owner") });
  });

  test("the list tells nobody whether another address has an account", async () => {
    // Only the caller's own address is known to the caller; anyone else's answers alike, account or not.
    for (const by of ["ghost@team.example.org", mail("owner")]) {
      const r = await h.get(`workspaces/?by=${encodeURIComponent(by)}`, T.admin);
      assert.deepEqual([r.status, r.body], [200, { workspaces: [], known: false }], by);
    }
    assert.equal((await h.get(`workspaces/?by=${encodeURIComponent(mail("admin").toUpperCase())}`, T.admin)).body.known, true);
  });

  test("members with capitalised roles; invitations with lower-case roles", async () => {
    const r = await h.get(`members/?workspace=${team}`, T.viewer);
    assert.deepEqual(
      r.body.members.map((m: any) => [m.email, m.role]),
      [
        [mail("owner"), "Owner"],
        [mail("admin"), "Admin"],
        [mail("operator"), "Operator"],
        [mail("viewer"), "Viewer"],
      ],
    );
    assert.deepEqual(r.body.invitations, []);
    assert.deepEqual(status(await h.get(`members/?workspace=${team}`, T.outsider)), [403, "forbidden"]);
    assert.deepEqual(status(await h.get("members/?workspace=nope_0000000", T.owner)), [404, "no such workspace"]);
  });
});

describe("what each role may do", () => {
  test("a table of calls by role", async () => {
    const calls: Record<string, (who: keyof typeof T) => [string, unknown]> = {
      invite: (who) => ["invite/", { email: `guest-by-${who}@team.example.org`, workspace: team, role: "viewer", by: mail(who) }],
      revoke: (who) => ["invite/revoke/", { email: "nobody@team.example.org", workspace: team, by: mail(who) }],
      role: (who) => ["members/role/", { email: mail(who === "viewer" ? "operator" : "viewer"), workspace: team, role: "viewer", by: mail(who) }],
      permissions: (who) => ["policy/save/", { workspace: team, overrides: {}, by: mail(who) }],
      rename: () => ["workspaces/rename/", { workspace: team, name: "Recon Division" }],
      delete: (who) => ["workspaces/delete/", { workspace: team, by: mail(who) }],
      "record activity": (who) => ["activity/record/", { kind: "device", level: "ok", title: "t", detail: "", tags: [], workspace: team, by: mail(who) }],
      "register public drone": (who) => ["drones/public/", { workspace: team, address: "d1.example.org", key: null, by: mail(who) }],
    };
    const ok = (n: number) => n >= 200 && n < 300;
    const expected: Record<string, Record<keyof typeof T, boolean>> = {
      invite: { owner: true, admin: true, operator: false, viewer: false, outsider: false },
      revoke: { owner: true, admin: true, operator: false, viewer: false, outsider: false },
      role: { owner: true, admin: true, operator: false, viewer: false, outsider: false },
      permissions: { owner: true, admin: true, operator: false, viewer: false, outsider: false },
      rename: { owner: true, admin: false, operator: false, viewer: false, outsider: false },
      "record activity": { owner: true, admin: true, operator: true, viewer: false, outsider: false },
      "register public drone": { owner: true, admin: true, operator: true, viewer: false, outsider: false },
      // Last: the owner's deletion ends the team.
      delete: { owner: false, admin: false, operator: false, viewer: false, outsider: false },
    };
    for (const [name, allowed] of Object.entries(expected))
      for (const who of ["outsider", "viewer", "operator", "admin", "owner"] as const) {
        if (name === "delete" && who === "owner") continue;
        const [path, body] = calls[name]!(who);
        const r = await h.post(path, body, T[who]);
        if (allowed[who]) assert.ok(ok(r.status), `${name} by ${who}: ${r.status} ${r.text}`);
        else assert.deepEqual(status(r), [403, "forbidden"], `${name} by ${who}`);
      }
  });

  test("overrides open calls to a role, and are checked", async () => {
    const invite = () => h.post("invite/", { email: "friend@team.example.org", workspace: team, role: "viewer" }, T.operator);
    assert.deepEqual(status(await invite()), [403, "forbidden"]);
    assert.equal((await h.post("policy/save/", { workspace: team, overrides: { "users:operator": true } }, T.admin)).status, 200);
    assert.equal((await invite()).status, 200);
    // The workspace's own permission is the owner's to give.
    assert.equal((await h.post("policy/save/", { workspace: team, overrides: { "users:operator": true, "workspace:admin": true } }, T.owner)).status, 200);
    assert.equal((await h.post("workspaces/rename/", { workspace: team, name: "Recon Division" }, T.admin)).status, 200);
    // Saving the matrix back as it is, the owner's keys included, is no change.
    assert.equal((await h.post("policy/save/", { workspace: team, overrides: { "users:operator": true, "workspace:admin": true } }, T.admin)).status, 200);
    assert.deepEqual((await h.get(`policy/?workspace=${team}`, T.viewer)).body.overrides, { "users:operator": true, "workspace:admin": true });

    const bad: [unknown, number, RegExp][] = [
      [{ "users:owner": true }, 422, /users:owner/],
      [{ "fly:admin": false }, 422, /fly:admin/],
      [{ users: true }, 422, /"users"/],
      [{ "users:viewer": "yes" }, 400, /must be true or false/],
      [["users:viewer"], 400, /overrides must be an object/],
    ];
    for (const [overrides, code, message] of bad) {
      const r = await h.post("policy/save/", { workspace: team, overrides }, T.owner);
      assert.equal(r.status, code, JSON.stringify(overrides));
      assert.match(r.body.error, message);
    }
    assert.equal((await h.post("policy/save/", { workspace: team, overrides: {} }, T.owner)).status, 200);
  });

  test("refusals the interface names", async () => {
    const personal = await workspaceCode(h, T.admin);
    await h.post("invite/", { email: "later@team.example.org", workspace: team, role: "operator" }, T.owner);
    const cases: [string, string, unknown, keyof typeof T, number, string][] = [
      ["owner leaves", "members/leave/", { workspace: team, by: mail("owner") }, "owner", 409, "ownerCannotLeave"],
      ["stranger leaves", "members/leave/", { workspace: team }, "outsider", 403, "notAMember"],
      ["personal workspace deleted", "workspaces/delete/", { workspace: personal }, "admin", 409, "personalWorkspace"],
      ["admin hands over", "members/role/", { email: mail("operator"), workspace: team, role: "owner" }, "admin", 403, "onlyOwnerCanTransfer"],
      ["owner's role changed", "members/role/", { email: mail("owner"), workspace: team, role: "admin" }, "admin", 409, "transferOwnershipInstead"],
      ["invitee's role changed", "members/role/", { email: "later@team.example.org", workspace: team, role: "viewer" }, "owner", 409, "mustAcceptFirst"],
      ["stranger's role changed", "members/role/", { email: "ghost@team.example.org", workspace: team, role: "viewer" }, "owner", 404, "notAMember"],
      ["own role changed", "members/role/", { email: mail("admin"), workspace: team, role: "viewer" }, "admin", 403, "forbidden"],
      ["member invited", "invite/", { email: mail("viewer").toUpperCase(), workspace: team, role: "viewer" }, "owner", 409, "emailExists"],
      ["bad address invited", "invite/", { email: "nope", workspace: team, role: "viewer" }, "owner", 400, "emailInvalid"],
      ["invited as owner", "invite/", { email: "x@team.example.org", workspace: team, role: "owner" }, "owner", 422, "role must be admin, operator or viewer"],
      ["unknown role", "members/role/", { email: mail("viewer"), workspace: team, role: "pilot" }, "owner", 422, "role must be admin, operator or viewer"],
      ["`by` of somebody else", "invite/", { email: "y@team.example.org", workspace: team, role: "viewer", by: mail("admin") }, "owner", 403, "forbidden"],
      ["no workspace", "members/leave/", { workspace: null }, "viewer", 400, "noWorkspaceYet"],
      ["empty workspace", "invite/", { email: "z@team.example.org", workspace: "", role: "viewer" }, "owner", 400, "noWorkspaceYet"],
      ["empty name", "workspaces/create/", { name: "   " }, "owner", 422, "name is empty"],
    ];
    for (const [name, path, body, who, code, error] of cases) assert.deepEqual(status(await h.post(path, body, T[who])), [code, error], name);
  });
});

describe("nobody hands out what they do not hold", () => {
  test("the escalation chain: every step refused, nothing changed", async () => {
    const ws = (await h.post("workspaces/create/", { name: "Escalation" }, T.owner)).body.code;
    for (const role of ["admin", "operator", "viewer"] as const) await addMember(h, T.owner, ws, mail(role), role, T[role]);
    // The owner lets operators edit the matrix.
    assert.equal((await h.post("policy/save/", { workspace: ws, overrides: { "perms:operator": true } }, T.owner)).status, 200);
    const state = async () => ({
      name: (await h.get("workspaces/", T.owner)).body.workspaces.find((w: any) => w.code === ws)?.name,
      members: (await h.get(`members/?workspace=${ws}`, T.owner)).body,
      overrides: (await h.get(`policy/?workspace=${ws}`, T.owner)).body.overrides,
      activity: (await h.get(`activity/?workspace=${ws}`, T.owner)).body.activity.length,
    });
    const before = await state();

    const steps: [string, keyof typeof T, string, object][] = [
      ["the admin gives admins the workspace", "admin", "policy/save/", { overrides: { "perms:operator": true, "workspace:admin": true } }],
      ["the admin renames the workspace", "admin", "workspaces/rename/", { name: "Taken over" }],
      ["the admin deletes the workspace", "admin", "workspaces/delete/", {}],
      ["the admin hands the matrix to viewers", "admin", "policy/save/", { overrides: { "perms:operator": true, "perms:viewer": true } }],
      ["the admin takes the matrix from operators", "admin", "policy/save/", { overrides: {} }],
      ["the operator gives itself the workspace", "operator", "policy/save/", { overrides: { "perms:operator": true, "workspace:operator": true } }],
      ["the operator gives itself user management", "operator", "policy/save/", { overrides: { "perms:operator": true, "users:operator": true } }],
      ["the operator takes the matrix from admins", "operator", "policy/save/", { overrides: { "perms:operator": true, "perms:admin": false } }],
      ["the operator takes drone control from admins", "operator", "policy/save/", { overrides: { "perms:operator": true, "drones:admin": false } }],
      ["the operator takes user management from admins", "operator", "policy/save/", { overrides: { "perms:operator": true, "users:admin": false } }],
      ["the operator demotes the admin", "operator", "members/role/", { email: mail("admin"), role: "viewer" }],
      ["the operator makes the viewer an admin", "operator", "members/role/", { email: mail("viewer"), role: "admin" }],
      ["the operator invites an admin", "operator", "invite/", { email: "crony@team.example.org", role: "admin" }],
      ["the operator renames the workspace", "operator", "workspaces/rename/", { name: "Taken over" }],
      ["the operator deletes the workspace", "operator", "workspaces/delete/", {}],
    ];
    for (const [name, who, path, body] of steps) assert.deepEqual(status(await h.post(path, { workspace: ws, ...body }, T[who])), [403, "forbidden"], name);
    assert.deepEqual(await state(), before);

    // What they hold they may still pass on.
    assert.equal((await h.post("policy/save/", { workspace: ws, overrides: { "perms:operator": true, "activity:viewer": true } }, T.operator)).status, 200);
    assert.equal((await h.post("members/role/", { workspace: ws, email: mail("viewer"), role: "operator" }, T.admin)).status, 200);
    assert.equal((await h.post("invite/", { workspace: ws, email: "helper@team.example.org", role: "admin" }, T.admin)).status, 200);
    assert.equal((await h.post("policy/save/", { workspace: ws, overrides: { "perms:operator": true, "activity:viewer": true, "workspace:admin": true } }, T.owner)).status, 200);
    assert.equal((await h.post("workspaces/rename/", { workspace: ws, name: "Handed down" }, T.admin)).status, 200);
  });
});

describe("the rank rule holds for open invitations too", () => {
  test("an operator managing users can neither downgrade nor withdraw an admin's invitation", async () => {
    const ws = (await h.post("workspaces/create/", { name: "Ranked" }, T.owner)).body.code;
    await addMember(h, T.owner, ws, mail("operator"), "operator", T.operator);
    assert.equal((await h.post("policy/save/", { workspace: ws, overrides: { "users:operator": true } }, T.owner)).status, 200);
    await h.post("invite/", { email: "boss@team.example.org", workspace: ws, role: "admin" }, T.owner);
    await h.post("invite/", { email: "helper@team.example.org", workspace: ws, role: "viewer" }, T.owner);
    const invitations = async () =>
      (await h.get(`members/?workspace=${ws}`, T.owner)).body.invitations.map((i: any) => [i.email, i.role, i.invited_by]);
    const before = await invitations();

    const refused: [string, string, object][] = [
      ["re-invited as viewer", "invite/", { email: "boss@team.example.org", role: "viewer" }],
      ["re-invited as operator", "invite/", { email: "Boss@team.example.org", role: "operator" }],
      ["withdrawn", "invite/revoke/", { email: "boss@team.example.org" }],
    ];
    for (const [name, path, body] of refused) assert.deepEqual(status(await h.post(path, { workspace: ws, ...body }, T.operator)), [403, "forbidden"], name);
    assert.deepEqual(await invitations(), before);

    // Within its own rank it may: the viewer's invitation is changed, then withdrawn.
    assert.equal((await h.post("invite/", { email: "helper@team.example.org", workspace: ws, role: "operator" }, T.operator)).status, 200);
    assert.deepEqual((await h.post("invite/revoke/", { email: "helper@team.example.org", workspace: ws }, T.operator)).body, { revoked: 1 });
    // The owner may do both to the admin's.
    assert.equal((await h.post("invite/", { email: "boss@team.example.org", workspace: ws, role: "viewer" }, T.owner)).status, 200);
    assert.deepEqual((await h.post("invite/revoke/", { email: "boss@team.example.org", workspace: ws }, T.owner)).body, { revoked: 1 });
  });
});

describe("invitations", () => {
  test("someone without an account: a pending invitation, a notice and a mail; joins on verifying", async () => {
    const email = "newcomer@team.example.org";
    const r = await h.post("invite/", { email: "NewComer@team.example.org", workspace: team, role: "operator", by: mail("admin") }, T.admin);
    assert.deepEqual(r.body, { joined_now: false, emailed: true, email_error: "" });
    assert.ok(h.lines.some((l) => l.includes(`mail invite to=${email} workspace=${team}`) && l.includes("role=operator")));
    const inv = (await h.get(`members/?workspace=${team}`, T.owner)).body.invitations.find((i: any) => i.email === email);
    assert.deepEqual([inv.role, inv.workspace, inv.invited_by], ["operator", team, mail("admin")]);

    const token = await h.signUp(email);
    const notices = (await h.get(`notifications/?email=${encodeURIComponent(email)}`, token)).body;
    assert.deepEqual(
      notices.notifications.map((n: any) => [n.kind, n.workspace, n.read]),
      [["invite", { code: team, name: "Recon Division" }, false]],
    );
    assert.equal(notices.unread, 1);
    const members = (await h.get(`members/?workspace=${team}`, T.owner)).body;
    assert.ok(members.members.some((m: any) => m.email === email && m.role === "Operator"));
    assert.ok(!members.invitations.some((i: any) => i.email === email));
    assert.equal((await h.get(`policy/?workspace=${team}`, token)).body.my_role, "Operator");
  });

  test("someone with an account: invited, not added; nothing changes for them until they accept", async () => {
    const email = "invitee@team.example.org";
    const token = await h.signUp(email);
    const before = (await h.get(`workspaces/?by=${encodeURIComponent(email)}`, token)).body.workspaces;
    const r = await h.post("invite/", { email: "Invitee@team.example.org", workspace: team, role: "operator", by: mail("admin") }, T.admin);
    assert.deepEqual(r.body, { joined_now: false, emailed: true, email_error: "" });
    assert.ok(h.lines.some((l) => l.includes(`mail invite to=${email} workspace=${team}`)));
    assert.ok(!h.lines.some((l) => l.includes(`mail added to=${email}`)));

    // Still outside: not listed, not a member, no access to the team's data.
    assert.deepEqual((await h.get(`workspaces/?by=${encodeURIComponent(email)}`, token)).body.workspaces, before);
    const members = (await h.get(`members/?workspace=${team}`, T.owner)).body;
    assert.ok(!members.members.some((m: any) => m.email === email));
    assert.deepEqual(members.invitations.filter((i: any) => i.email === email).map((i: any) => i.role), ["operator"]);
    for (const path of [`policy/?workspace=${team}`, `drones/public/?workspace=${team}`, `members/?workspace=${team}`])
      assert.deepEqual(status(await h.get(path, token)), [403, "forbidden"], path);

    const notices = async () => (await h.get(`notifications/?email=${encodeURIComponent(email)}`, token)).body.notifications;
    assert.deepEqual(
      (await notices()).map((n: any) => [n.kind, n.workspace.code, n.read, n.pending]),
      [["invite", team, false, true]],
    );

    const accepted = await h.post("invitations/accept/", { workspace: team }, token);
    assert.deepEqual([accepted.status, accepted.body], [200, { workspace: team, role: "Operator" }]);
    assert.equal((await h.get(`policy/?workspace=${team}`, token)).body.my_role, "Operator");
    assert.ok((await h.get("workspaces/", token)).body.workspaces.some((w: any) => w.code === team));
    assert.ok(!(await h.get(`members/?workspace=${team}`, T.owner)).body.invitations.some((i: any) => i.email === email));
    assert.deepEqual((await notices()).map((n: any) => [n.kind, n.read, n.pending]), [["invite", true, false]]);
    const joined = (await h.get(`activity/?workspace=${team}&limit=1`, T.owner)).body.activity[0];
    assert.deepEqual([joined.title, joined.by], [`${email} joined`, email]);
    // Once taken up, it is no longer open.
    assert.deepEqual(status(await h.post("invitations/accept/", { workspace: team }, token)), [404, "noInvitation"]);
  });

  test("declining: the invitation goes, the notice is read, and nothing else changes", async () => {
    const email = "decliner@team.example.org";
    const token = await h.signUp(email);
    await h.post("invite/", { email, workspace: team, role: "admin" }, T.owner);
    const declined = await h.post("invitations/decline/", { workspace: team }, token);
    assert.deepEqual([declined.status, declined.body], [200, { declined: 1 }]);
    assert.deepEqual(status(await h.get(`policy/?workspace=${team}`, token)), [403, "forbidden"]);
    const list = (await h.get(`members/?workspace=${team}`, T.owner)).body;
    assert.ok(![...list.members, ...list.invitations].some((m: any) => m.email === email));
    const notices = (await h.get("notifications/", token)).body;
    assert.deepEqual([notices.notifications.map((n: any) => [n.kind, n.read, n.pending]), notices.unread], [[["invite", true, false]], 0]);
    const entry = (await h.get(`activity/?workspace=${team}&limit=1`, T.owner)).body.activity[0];
    assert.deepEqual([entry.title, entry.by], [`${email} declined the invitation`, email]);
    assert.deepEqual(status(await h.post("invitations/decline/", { workspace: team }, token)), [404, "noInvitation"]);
    assert.deepEqual(status(await h.post("invitations/accept/", { workspace: team }, token)), [404, "noInvitation"]);
  });

  test("only one's own open invitation can be answered", async () => {
    const invited = "wanted@team.example.org";
    const other = await h.signUp("unwanted@team.example.org");
    const ws = (await h.post("workspaces/create/", { name: "Closed door" }, T.owner)).body.code;
    await h.post("invite/", { email: invited, workspace: ws, role: "admin" }, T.owner);
    await h.post("invite/", { email: "unwanted@team.example.org", workspace: ws, role: "viewer" }, T.owner);
    await h.post("invite/revoke/", { email: "unwanted@team.example.org", workspace: ws }, T.owner);
    const cases: [string, string, object, number, string][] = [
      ["someone else's invitation", "invitations/accept/", { workspace: ws }, 404, "noInvitation"],
      ["a withdrawn invitation", "invitations/decline/", { workspace: ws }, 404, "noInvitation"],
      ["a workspace that does not exist", "invitations/accept/", { workspace: "nope_0000000" }, 404, "noInvitation"],
      ["no workspace", "invitations/accept/", {}, 400, "noWorkspaceYet"],
    ];
    for (const [name, path, body, code, error] of cases) assert.deepEqual(status(await h.post(path, body, other)), [code, error], name);
    assert.deepEqual(status(await h.call("POST", "/api/v1/invitations/accept/", { body: { workspace: ws } })), [401, "not authorised"]);
    assert.deepEqual(status(await h.get(`policy/?workspace=${ws}`, other)), [403, "forbidden"]);
    // The withdrawn invitation's notice no longer offers an answer.
    assert.ok((await h.get("notifications/", other)).body.notifications.every((n: any) => n.pending === false));
  });

  test("revoking counts what it removed", async () => {
    await h.post("invite/", { email: "maybe@team.example.org", workspace: team, role: "viewer" }, T.owner);
    const revoke = () => h.post("invite/revoke/", { email: "Maybe@team.example.org", workspace: team, by: mail("owner") }, T.owner);
    assert.deepEqual((await revoke()).body, { revoked: 1 });
    assert.deepEqual((await revoke()).body, { revoked: 0 });
  });
});

describe("ownership, leaving and deleting", () => {
  test("the owner hands over; the new owner's record shows it", async () => {
    const ws = (await h.post("workspaces/create/", { name: "Handover" }, T.owner)).body.code;
    await addMember(h, T.owner, ws, mail("admin"), "admin", T.admin);
    assert.equal((await h.post("members/role/", { email: mail("admin"), workspace: ws, role: "owner" }, T.owner)).status, 200);
    const policy = (await h.get(`policy/?workspace=${ws}`, T.owner)).body;
    assert.deepEqual([policy.my_role, policy.owner], ["Admin", mail("admin")]);
    const listed = (await h.get("workspaces/", T.admin)).body.workspaces.find((w: any) => w.code === ws);
    assert.equal(listed.manager_email, mail("admin"));
    // Now the old owner may leave.
    assert.equal((await h.post("members/leave/", { workspace: ws }, T.owner)).status, 200);
    assert.ok(!(await h.get("workspaces/", T.owner)).body.workspaces.some((w: any) => w.code === ws));
  });

  test("deleting a team: members are told, the data is gone", async () => {
    const ws = (await h.post("workspaces/create/", { name: "Short lived" }, T.owner)).body.code;
    await addMember(h, T.owner, ws, mail("viewer"), "viewer", T.viewer);
    assert.equal((await h.post("workspaces/delete/", { workspace: ws, by: mail("owner") }, T.owner)).status, 200);
    assert.deepEqual(status(await h.get(`members/?workspace=${ws}`, T.owner)), [404, "no such workspace"]);
    const notices = (await h.get("notifications/", T.viewer)).body.notifications;
    assert.equal(notices[0].title, "Short lived was deleted");
  });
});
