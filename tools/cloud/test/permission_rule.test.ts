// The permission rule the settings page shares with this service: every case
// of its table is played against a real server, so that what the page offers
// and what the service allows cannot drift apart. Then removing a member.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { ACTIONS, loadRule, RULE, RULE_FILE, type Action, type Overrides, type Role } from "../src/roles.js";
import { addMember, start, type Harness } from "./helpers.js";

let h: Harness;
// One account per role a case can name, two more to act on, and someone outside.
const WHO = ["owner", "admin", "operator", "viewer", "target", "spare", "outsider"] as const;
type Who = (typeof WHO)[number];
const T = {} as Record<Who, string>;
const mail = (who: string) => `${who}@rule.example.org`;
const status = (r: { status: number; body: any }) => [r.status, r.body?.error];
const ok = (n: number) => n >= 200 && n < 300;

before(async () => {
  h = await start();
  for (const who of WHO) T[who] = await h.signUp(mail(who));
});
after(() => h.close());

/** A new workspace of the owner with the overrides and the members given; answers its code. */
async function team(overrides: Overrides, members: [Who, Role][]): Promise<string> {
  const created = await h.post("workspaces/create/", { name: "Rule team" }, T.owner);
  assert.equal(created.status, 201);
  const ws = created.body.code as string;
  for (const [who, role] of members) {
    if (who === "owner") continue;
    await addMember(h, T.owner, ws, mail(who), role, T[who]);
  }
  assert.equal((await h.post("policy/save/", { workspace: ws, overrides }, T.owner)).status, 200);
  return ws;
}

describe("the shared permission rule", () => {
  test("is the file the interface reads, and its defaults are the ones people are told", () => {
    assert.match(RULE_FILE, /ui\/src\/pages\/settings\/permission_rule\.json$/);
    assert.deepEqual(RULE.defaults.users, ["admin"]);
    assert.deepEqual(RULE.ownerOnly, ["workspace", "perms"]);
  });

  test("each role may take exactly the actions the table lists", async () => {
    for (const [index, { overrides, may }] of RULE.cases.actions.entries())
      for (const me of ["owner", "admin", "operator", "viewer"] as const) {
        const ws = await team(overrides, [
          [me, me],
          ["target", "viewer"],
          ["spare", "viewer"],
        ]);
        const calls: Record<Action, [string, object]> = {
          savePermissions: ["policy/save/", { overrides }],
          renameWorkspace: ["workspaces/rename/", { name: "Rule team" }],
          invite: ["invite/", { email: `guest-${index}-${me}@rule.example.org`, role: "viewer" }],
          revokeInvitation: ["invite/revoke/", { email: `guest-${index}-${me}@rule.example.org` }],
          changeRole: ["members/role/", { email: mail("target"), role: "viewer" }],
          removeMember: ["members/remove/", { email: mail("spare") }],
          // Last: it ends the workspace.
          deleteWorkspace: ["workspaces/delete/", {}],
        };
        assert.deepEqual(Object.keys(calls).sort(), [...ACTIONS].sort());
        for (const [action, [path, body]] of Object.entries(calls) as [Action, [string, object]][]) {
          const r = await h.post(path, { workspace: ws, ...body }, T[me]);
          const name = `case ${index}, ${me}: ${action}`;
          if (may[me].includes(action)) assert.ok(ok(r.status), `${name}: ${r.status} ${r.text}`);
          else assert.deepEqual(status(r), [403, "forbidden"], name);
        }
      }
  });

  test("role changes and removals: nobody moves a member into or out of more than they hold", async () => {
    for (const { me, overrides, from, to, allowed } of RULE.cases.members) {
      const ws = await team(overrides, [
        [me, me],
        ["target", from],
      ]);
      const r = to === null
        ? await h.post("members/remove/", { workspace: ws, email: mail("target") }, T[me])
        : await h.post("members/role/", { workspace: ws, email: mail("target"), role: to }, T[me]);
      const name = `${me} ${JSON.stringify(overrides)}: ${from} to ${to ?? "removed"}`;
      if (allowed) assert.ok(ok(r.status), `${name}: ${r.status} ${r.text}`);
      else assert.deepEqual(status(r), [403, "forbidden"], name);
      const role = (await h.get(`members/?workspace=${ws}`, T.owner)).body.members.find((m: any) => m.email === mail("target"))?.role;
      const expected = allowed ? (to === null ? undefined : to) : from;
      assert.equal(role?.toLowerCase(), expected, `${name}: the target's role afterwards`);
    }
  });

  test("switches: the owner's permissions stay the owner's, and nobody grants what they lack", async () => {
    for (const { me, overrides, perm, role, value, allowed } of RULE.cases.switches) {
      const ws = await team(overrides, [[me, me]]);
      // As the page saves a switch: an entry equal to the default is dropped.
      const next: Overrides = { ...overrides };
      const key = `${perm}:${role}`;
      if (RULE.defaults[perm].includes(role) === value) delete next[key];
      else next[key] = value;
      const r = await h.post("policy/save/", { workspace: ws, overrides: next }, T[me]);
      const name = `${me} ${JSON.stringify(overrides)}: ${key} ${value}`;
      if (allowed) assert.equal(r.status, 200, `${name}: ${r.text}`);
      else assert.deepEqual(status(r), [403, "forbidden"], name);
      const stored = (await h.get(`policy/?workspace=${ws}`, T.owner)).body.overrides;
      assert.deepEqual(stored, allowed ? next : overrides, `${name}: the stored matrix`);
    }
  });

  test("a damaged rule file stops the stand-in with the reason", () => {
    const dir = mkdtempSync(join(tmpdir(), "vuvi-rule-"));
    try {
      const good = JSON.parse(readFileSync(RULE_FILE, "utf8"));
      const cases: [string, (rule: any) => unknown, RegExp][] = [
        ["an action nobody checks", (rule) => ({ ...rule, actions: { ...rule.actions, flyAway: ["drones"] } }), /actions must be/],
        ["an action that needs nothing", (rule) => ({ ...rule, actions: { ...rule.actions, invite: [] } }), /actions\.invite/],
        ["a default for the owner", (rule) => ({ ...rule, defaults: { ...rule.defaults, users: ["owner"] } }), /defaults\.users/],
        ["another permission", (rule) => ({ ...rule, permissions: [...rule.permissions, "fly"] }), /permissions must be/],
      ];
      for (const [name, damage, message] of cases) {
        const file = join(dir, "rule.json");
        writeFileSync(file, JSON.stringify(damage(good)));
        assert.throws(() => loadRule(file), message, name);
      }
      assert.throws(() => loadRule(join(dir, "missing.json")), /cannot be read/);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("removing a member", () => {
  test("the member is gone at once: no access, the workspace leaves their list, a notice says why", async () => {
    const ws = await team({}, [
      ["admin", "admin"],
      ["target", "operator"],
    ]);
    assert.equal((await h.get(`members/?workspace=${ws}`, T.target)).status, 200);
    const r = await h.post("members/remove/", { workspace: ws, email: "Target@Rule.example.org", by: mail("admin") }, T.admin);
    assert.deepEqual([r.status, r.body], [200, { removed: mail("target") }]);

    assert.deepEqual(status(await h.get(`members/?workspace=${ws}`, T.target)), [403, "forbidden"]);
    assert.deepEqual(status(await h.get(`activity/?workspace=${ws}`, T.target)), [403, "forbidden"]);
    assert.ok(!(await h.get("workspaces/", T.target)).body.workspaces.some((w: any) => w.code === ws));
    const notice = (await h.get("notifications/", T.target)).body.notifications[0];
    assert.deepEqual([notice.kind, notice.title, notice.workspace?.code], ["member", "You were removed from Rule team", ws]);
    const members = (await h.get(`members/?workspace=${ws}`, T.owner)).body.members.map((m: any) => m.email);
    assert.deepEqual(members, [mail("owner"), mail("admin")]);
  });

  test("refusals", async () => {
    const ws = await team({}, [
      ["admin", "admin"],
      ["target", "viewer"],
    ]);
    await h.post("invite/", { email: "later@rule.example.org", workspace: ws, role: "viewer" }, T.owner);
    const cases: [string, Who, object, number, string][] = [
      ["oneself", "admin", { email: mail("admin") }, 403, "forbidden"],
      ["the owner", "admin", { email: mail("owner") }, 409, "transferOwnershipInstead"],
      ["the owner by the owner", "owner", { email: mail("owner") }, 409, "transferOwnershipInstead"],
      ["an invitee", "admin", { email: "later@rule.example.org" }, 409, "mustAcceptFirst"],
      ["a stranger", "admin", { email: mail("outsider") }, 404, "notAMember"],
      ["by an outsider", "outsider", { email: mail("target") }, 403, "forbidden"],
      ["`by` of somebody else", "admin", { email: mail("target"), by: mail("owner") }, 403, "forbidden"],
      ["no workspace", "admin", { email: mail("target"), workspace: null }, 400, "noWorkspaceYet"],
      ["an unknown workspace", "admin", { email: mail("target"), workspace: "gone_0000000" }, 404, "no such workspace"],
    ];
    for (const [name, who, body, code, error] of cases)
      assert.deepEqual(status(await h.post("members/remove/", { workspace: ws, ...body }, T[who])), [code, error], name);
    assert.deepEqual(status(await h.post("members/remove/", { workspace: ws }, T.admin)), [400, "email is missing"]);
    assert.equal((await h.get(`members/?workspace=${ws}`, T.owner)).body.members.length, 3, "nobody was removed");
  });
});
