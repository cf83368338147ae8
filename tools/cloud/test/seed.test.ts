import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { DEMO_EMAIL, DEMO_PASSWORD, PENDING_INVITE, seed, TEAM_MEMBERS, TEAM_NAME } from "../src/seed.js";
import { start, type Harness } from "./helpers.js";

const MAIN = join(dirname(fileURLToPath(import.meta.url)), "..", "src", "main.js");

describe("demo data", () => {
  let h: Harness;
  before(async () => (h = await start()));
  after(() => h.close());

  test("the demo account sees two workspaces, people in every role, builds, a week of activity and downloads", async () => {
    const first = await seed(h.cloud.service);
    assert.equal(first.seeded, true);
    assert.equal((await seed(h.cloud.service)).seeded, false, "a second seed changes nothing");

    const login = await h.post("auth/login/", { email: DEMO_EMAIL, password: DEMO_PASSWORD });
    assert.equal(login.status, 200);
    const token = login.body.token;
    const list = (await h.get(`workspaces/?by=${encodeURIComponent(DEMO_EMAIL)}`, token)).body.workspaces;
    assert.deepEqual(
      list.map((w: any) => [w.name, w.personal]),
      [
        [TEAM_NAME, false],
        ["Personal Workspace", true],
      ],
    );
    const team = list[0].code;
    const members = (await h.get(`members/?workspace=${team}`, token)).body;
    assert.deepEqual(members.members.map((m: any) => m.role).sort(), ["Admin", "Operator", "Owner", "Viewer"]);
    assert.deepEqual(members.invitations.map((i: any) => [i.email, i.role]), [[PENDING_INVITE.email, PENDING_INVITE.role]]);

    const builds = (await h.get("builds/", token)).body.builds;
    assert.ok(builds.some((b: any) => b.module === "helmor") && builds.some((b: any) => b.module === "drovik"));
    assert.ok(builds.every((b: any) => b.released && b.key));

    const now = Date.parse(h.cloud.service.iso());
    const days = (list: { at: string }[]) => new Set(list.map((a) => Math.floor((now - Date.parse(a.at)) / 86_400_000)));
    const activity = (await h.get(`activity/?workspace=${team}&limit=300`, token)).body.activity;
    assert.deepEqual([...days(activity)].sort(), [0, 1, 2, 3, 4, 5, 6]);
    assert.ok(new Set(activity.map((a: any) => a.by)).size >= 3);
    const events = (await h.get(`events/?workspace=${team}&limit=500`, token)).body.events;
    assert.ok(days(events).size >= 5);
    assert.equal((await h.get("notifications/", token)).body.unread, 1);
    assert.equal((await h.get(`configs/?workspace=${team}`, token)).body.configs.length, 1);
    assert.ok(Object.keys((await h.get(`builds/installed/?workspace=${team}`, token)).body.installed).length > 0);

    // The team's members sign in with the same password, each in their role.
    for (const m of TEAM_MEMBERS) {
      const t = (await h.post("auth/login/", { email: m.email, password: DEMO_PASSWORD })).body.token;
      assert.equal((await h.get(`policy/?workspace=${team}`, t)).body.my_role.toLowerCase(), m.role);
    }
  });
});

describe("the program", () => {
  let dir = "";
  before(() => (dir = mkdtempSync(join(tmpdir(), "vuvi-cloud-seed-"))));
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("seed into a file twice, then serve it on a free port and sign in", async () => {
    const db = join(dir, "cloud.sqlite");
    const once = spawnSync(process.execPath, [MAIN, "seed", "--db", db], { encoding: "utf8", timeout: 30_000 });
    assert.equal(once.status, 0, once.stderr);
    assert.match(once.stderr, new RegExp(`sign in as ${DEMO_EMAIL} with password ${DEMO_PASSWORD}`));
    const twice = spawnSync(process.execPath, [MAIN, "seed", "--db", db], { encoding: "utf8", timeout: 30_000 });
    assert.equal(twice.status, 0);
    assert.match(twice.stderr, /already seeded/);

    const bad = spawnSync(process.execPath, [MAIN, "--host", "0.0.0.0"], { encoding: "utf8", timeout: 10_000 });
    assert.equal(bad.status, 2);
    assert.match(bad.stderr, /only a loopback address/);

    const child = spawn(process.execPath, [MAIN, "--db", db, "--port", "0"], { stdio: ["ignore", "pipe", "pipe"] });
    try {
      const url = await new Promise<string>((resolve, reject) => {
        let out = "";
        const timer = setTimeout(() => reject(new Error(`no listening line: ${out}`)), 10_000);
        child.stdout.on("data", (d: Buffer) => {
          out += d.toString();
          const m = /listening url=(\S+)/.exec(out);
          if (m) {
            clearTimeout(timer);
            resolve(m[1]!);
          }
        });
        child.on("exit", (code) => reject(new Error(`exited ${code}`)));
      });
      assert.match(url, /^http:\/\/127\.0\.0\.1:\d+$/);
      const res = await fetch(`${url}/api/v1/auth/login/`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ email: DEMO_EMAIL, password: DEMO_PASSWORD }),
      });
      assert.equal(res.status, 200);
    } finally {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    }
  });
});
