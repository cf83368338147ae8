import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { addMember, start, workspaceCode, type Harness } from "./helpers.js";

let h: Harness;
let owner = "";
let operator = "";
let viewer = "";
let team = "";
const HKEY = "b9824ed7c349098ad934997f9622a5f1";
const HKEY2 = "c40f8b236edd8a6ed4243d94baf5b0b5";
const status = (r: { status: number; body: any }) => [r.status, r.body?.error];

before(async () => {
  h = await start();
  owner = await h.signUp("owner@data.example.org");
  operator = await h.signUp("op@data.example.org");
  viewer = await h.signUp("view@data.example.org");
  team = (await h.post("workspaces/create/", { name: "Data Team" }, owner)).body.code;
  await addMember(h, owner, team, "op@data.example.org", "operator", operator);
  await addMember(h, owner, team, "view@data.example.org", "viewer", viewer);
  const add = (...args: string[]) => h.cloud.service.db.run("INSERT INTO builds (name, package_key, released, updated) VALUES (?, ?, ?, ?)", ...args);
  await add("Helmor 2.5.3", "hm-253", "2026-06-01T08:00:00.000Z", "2026-06-02T08:00:00.000Z");
  await add("Drovik 1.9.2", "dv-192", "2026-08-01T08:00:00.000Z", "2026-08-01T09:00:00.000Z");
  await add("Helmor 2.6.1", "hm-261", "2026-08-10T08:00:00.000Z", "2026-08-11T08:00:00.000Z");
});
after(() => h.close());

describe("activity", () => {
  test("recorded entries come back newest first with `by` from the token", async () => {
    const record = (title: string, extra: object = {}) =>
      h.post("activity/record/", { kind: "device", level: "warn", title, detail: "d", tags: ["A1"], workspace: team, by: "OP@data.example.org", ...extra }, operator);
    assert.equal((await record("first")).status, 201);
    h.advance(1000);
    assert.equal((await record("second", { kind: "build", level: "ok", tags: [] })).status, 201);
    const list = (await h.get(`activity/?workspace=${team}&limit=2&by=op%40data.example.org`, operator)).body.activity;
    assert.deepEqual(
      list.map((a: any) => [a.title, a.kind, a.level, a.detail, a.by, a.tags]),
      [
        ["second", "build", "ok", "d", "op@data.example.org", []],
        ["first", "device", "warn", "d", "op@data.example.org", ["A1"]],
      ],
    );
    assert.equal(typeof list[0].id, "number");
    assert.ok(list[0].at > list[1].at);
  });

  test("bad records are refused: 4xx, so a client drops them", async () => {
    const base = { kind: "device", level: "ok", title: "t", detail: "", tags: [], workspace: team };
    const cases: [string, object, number, string | RegExp][] = [
      ["unknown kind", { kind: "flying" }, 422, /^kind must be one of config, build/],
      ["unknown level", { level: "fatal" }, 422, /^level must be one of ok, warn, crit, info$/],
      ["empty title", { title: " " }, 422, "title is empty"],
      ["title as a number", { title: 5 }, 400, "title must be text"],
      ["tags as text", { tags: "A1" }, 400, "tags must be a list of texts"],
      ["no workspace", { workspace: undefined }, 400, "noWorkspaceYet"],
    ];
    for (const [name, change, code, error] of cases) {
      const r = await h.post("activity/record/", { ...base, ...change }, operator);
      assert.equal(r.status, code, name);
      if (typeof error === "string") assert.equal(r.body.error, error, name);
      else assert.match(r.body.error, error, name);
    }
  });

  test("recording needs a role that may act; `by` is the signed-in account whatever the client sends", async () => {
    const record = (token: string, title: string, by?: string) =>
      h.post("activity/record/", { kind: "system", level: "ok", title, detail: "", tags: [], workspace: team, ...(by ? { by } : {}) }, token);
    const latest = async () => (await h.get(`activity/?workspace=${team}&limit=1`, owner)).body.activity[0];

    // An older client sends somebody else's address: taken, but the entry is the caller's.
    assert.equal((await record(operator, "Workspace handed over", "owner@data.example.org")).status, 201);
    assert.deepEqual([(await latest()).title, (await latest()).by], ["Workspace handed over", "op@data.example.org"]);

    const refused: [string, object, string][] = [
      ["a viewer", {}, viewer],
      // Reading the activity is not writing it.
      ["a viewer allowed to read the activity", { "activity:viewer": true }, viewer],
      ["an operator whose activity permission is taken away", { "activity:operator": false }, operator],
    ];
    for (const [name, overrides, token] of refused) {
      assert.equal((await h.post("policy/save/", { workspace: team, overrides }, owner)).status, 200, name);
      assert.deepEqual(status(await record(token, `${name} was here`)), [403, "forbidden"], name);
      assert.notEqual((await latest()).title, `${name} was here`, name);
    }
    assert.equal((await h.post("policy/save/", { workspace: team, overrides: {} }, owner)).status, 200);
    assert.equal((await record(operator, "back to normal")).status, 201);
  });

  test("reading needs the activity permission; without a workspace the list is empty", async () => {
    assert.deepEqual(status(await h.get(`activity/?workspace=${team}`, viewer)), [403, "forbidden"]);
    assert.deepEqual(status(await h.get(`events/?workspace=${team}`, viewer)), [403, "forbidden"]);
    await h.post("policy/save/", { workspace: team, overrides: { "activity:viewer": true } }, owner);
    assert.equal((await h.get(`activity/?workspace=${team}`, viewer)).status, 200);
    assert.deepEqual((await h.get("activity/?limit=300", viewer)).body, { activity: [] });
    assert.deepEqual(status(await h.get(`activity/?workspace=${team}&limit=0`, owner)), [400, "limit must be a whole number from 1 to 1000"]);
  });
});

describe("builds, install plans, installed builds and downloads", () => {
  test("builds newest first, with package identifiers and modules", async () => {
    const builds = (await h.get("builds/", viewer)).body.builds;
    assert.deepEqual(
      builds.map((b: any) => [b.name, b.key, b.module, b.released]),
      [
        ["Helmor 2.6.1", "hm-261", "helmor", "2026-08-10T08:00:00.000Z"],
        ["Drovik 1.9.2", "dv-192", "drovik", "2026-08-01T08:00:00.000Z"],
        ["Helmor 2.5.3", "hm-253", "helmor", "2026-06-01T08:00:00.000Z"],
      ],
    );
    assert.equal(builds[0].updated, "2026-08-11T08:00:00.000Z");
  });

  test("a plan records the build as installed and as a download of the workspace", async () => {
    const plan = await h.post("installs/plan/", { key: "hm-261", hardware: HKEY.toUpperCase(), build: "Helmor 2.6.1", config: true, workspace: team }, operator);
    assert.equal(plan.status, 201);
    assert.deepEqual(plan.body.workspaces, [team]);
    const installed = (await h.get(`builds/installed/?workspace=${team}&hkeys=${HKEY},${HKEY2}`, viewer)).body.installed;
    assert.deepEqual(Object.keys(installed), [HKEY]);
    assert.equal(installed[HKEY].build, "Helmor 2.6.1");
    assert.deepEqual((await h.get(`builds/installed/?workspace=${team}&hkeys=${HKEY2}`, viewer)).body.installed, {});
    const events = (await h.get(`events/?workspace=${team}&limit=500`, owner)).body.events;
    assert.deepEqual(
      events.map((e: any) => [e.build, e.hardware, e.workspace]),
      [["Helmor 2.6.1", HKEY, { code: team, name: "Data Team" }]],
    );
    for (const member of ["id", "at", "ip", "city", "country"]) assert.ok(member in events[0], member);
  });

  test("a plan without a workspace goes where the drone is known, else to the caller's own", async () => {
    await h.post("drones/public/", { workspace: team, address: "d2.example.org", key: HKEY2 }, operator);
    const known = await h.post("installs/plan/", { key: "dv-192", hardware: HKEY2, build: "Drovik 1.9.2", config: true }, operator);
    assert.deepEqual(known.body.workspaces, [team]);
    const fresh = await h.post("installs/plan/", { key: "dv-192", hardware: "0".repeat(32), build: "Drovik 1.9.2", config: true }, operator);
    assert.deepEqual(fresh.body.workspaces, [await workspaceCode(h, operator)]);
  });

  test("a plan without a workspace goes only where the caller holds the drones permission", async () => {
    const drone = "d".repeat(32);
    const second = (await h.post("workspaces/create/", { name: "Second Team" }, owner)).body.code;
    await addMember(h, owner, second, "op@data.example.org", "operator", operator);
    // The drone is known in both: the owner put a build on it in each.
    for (const ws of [team, second]) await h.post("installs/plan/", { key: "hm-261", hardware: drone, build: "Helmor 2.6.1", config: true, workspace: ws }, owner);
    const plan = () => h.post("installs/plan/", { key: "hm-253", hardware: drone, build: "Helmor 2.5.3", config: true }, operator);
    const installed = async (ws: string) => (await h.get(`builds/installed/?workspace=${ws}&hkeys=${drone}`, owner)).body.installed[drone]?.build ?? null;
    try {
      // Taken from operators in the team: the plan goes to the second workspace only.
      await h.post("policy/save/", { workspace: team, overrides: { "drones:operator": false } }, owner);
      assert.deepEqual((await plan()).body.workspaces, [second]);
      assert.deepEqual([await installed(team), await installed(second)], ["Helmor 2.6.1", "Helmor 2.5.3"]);
      // Taken away in both: refused as a plan naming either would be, and nothing recorded.
      await h.post("policy/save/", { workspace: second, overrides: { "drones:operator": false } }, owner);
      await h.post("installs/plan/", { key: "dv-192", hardware: drone, build: "Drovik 1.9.2", config: true, workspace: second }, owner);
      assert.deepEqual(status(await plan()), [403, "forbidden"]);
      assert.deepEqual([await installed(team), await installed(second)], ["Helmor 2.6.1", "Drovik 1.9.2"]);
    } finally {
      await h.post("policy/save/", { workspace: team, overrides: {} }, owner);
    }
  });

  test("refused plans", async () => {
    const base = { key: "hm-261", hardware: HKEY, build: "Helmor 2.6.1", config: true, workspace: team };
    const cases: [string, object, string, number, string][] = [
      ["unknown build", { build: "Helmor 9" }, operator, 404, "no such build"],
      ["key of another build", { key: "dv-192" }, operator, 422, "key is not the package of that build"],
      ["hardware not a key", { hardware: "abc" }, operator, 422, "hardware must be 32 hexadecimal characters"],
      ["config as text", { config: "yes" }, operator, 400, "config must be true or false"],
      ["viewer", {}, viewer, 403, "forbidden"],
    ];
    for (const [name, change, token, code, error] of cases) assert.deepEqual(status(await h.post("installs/plan/", { ...base, ...change }, token)), [code, error], name);
    assert.deepEqual(status(await h.get(`builds/installed/?workspace=${team}&hkeys=xyz`, owner)), [400, 'hkeys: "xyz" is not 32 hexadecimal characters']);
  });
});

describe("drone names", () => {
  test("each account's own names; a key filter; an empty name removes", async () => {
    const pending = encodeURIComponent("pending:d9.example.org");
    assert.deepEqual((await h.post(`drones/${HKEY}/name/`, { name: "  Falcon Lead " }, operator)).body, { uuid: HKEY, name: "Falcon Lead" });
    await h.post(`drones/${HKEY2}/name/`, { name: "Heron" }, operator);
    await h.post(`drones/${pending}/name/`, { name: "Far one" }, operator);
    assert.deepEqual((await h.get(`drones/names/?keys=${HKEY2},${pending}`, operator)).body.names, { [HKEY2]: "Heron", "pending:d9.example.org": "Far one" });
    assert.deepEqual((await h.get("drones/names/", owner)).body.names, {});
    await h.post(`drones/${HKEY2}/name/`, { name: "" }, operator);
    assert.deepEqual(Object.keys((await h.get("drones/names/", operator)).body.names).sort(), [HKEY, "pending:d9.example.org"]);
    assert.deepEqual(status(await h.post(`drones/${HKEY}/name/`, { name: 7 }, operator)), [400, "name must be text"]);
  });
});

describe("public drones", () => {
  test("register, learn the key, keep it, list and remove", async () => {
    const reg = (body: object) => h.post("drones/public/", { workspace: team, by: "op@data.example.org", ...body }, operator);
    assert.deepEqual(((r) => [r.status, r.body])(await reg({ address: "D1.example.org:2222", key: null })), [201, { address: "d1.example.org:2222", key: null }]);
    assert.deepEqual((await reg({ address: "d1.example.org:2222", key: HKEY.toUpperCase() })).body, { address: "d1.example.org:2222", key: HKEY });
    assert.deepEqual((await reg({ address: "d1.example.org:2222", key: null })).body.key, HKEY);
    const listed = (await h.get(`drones/public/?workspace=${team}&by=view%40data.example.org`, viewer)).body.drones;
    assert.deepEqual(
      listed.map((d: any) => [d.address, d.key]),
      [
        ["d2.example.org", HKEY2],
        ["d1.example.org:2222", HKEY],
      ],
    );
    const del = () => h.post("drones/public/delete/", { workspace: team, address: "d1.example.org:2222" }, operator);
    assert.deepEqual((await del()).body, { deleted: 1 });
    assert.deepEqual((await del()).body, { deleted: 0 });
    assert.deepEqual((await h.get("drones/public/", operator)).body, { drones: [] });
  });

  test("refused registrations", async () => {
    const cases: [string, object, string, number, string][] = [
      ["address with a path", { workspace: team, address: "d1.example.org/x", key: null }, operator, 422, "address must be a host name or an IP address, optionally with :port"],
      ["IPv6 with a zone", { workspace: team, address: "fe80::1%eth0", key: null }, operator, 422, "address must be a host name or an IP address, optionally with :port"],
      ["short key", { workspace: team, address: "d3.example.org", key: "abc" }, operator, 422, "key must be 32 hexadecimal characters"],
      ["no workspace", { address: "d3.example.org", key: null }, operator, 400, "noWorkspaceYet"],
      ["viewer", { workspace: team, address: "d3.example.org", key: null }, viewer, 403, "forbidden"],
    ];
    for (const [name, body, token, code, error] of cases) assert.deepEqual(status(await h.post("drones/public/", body, token)), [code, error], name);
  });
});

// What a drone can be reached on from anywhere: every member's program polls these addresses.
const NOT_PUBLIC = [
  // this machine, however written
  "127.0.0.1", "127.8.9.10:8080", "localhost", "LocalHost.", "drone.localhost", "::1", "[::1]:8080", "0:0:0:0:0:0:0:1",
  // numeric shorthands that mean another address than the one shown
  "2130706433", "0x7f.1", "0177.0.0.1", "127.1", "10.0.0.010", "8.8.2056", "0x08.8.8.8", "127.0.0.1.", "0",
  // unspecified, link-local, multicast and reserved
  "0.0.0.0", "0.1.2.3", "::", "169.254.169.254", "fe80::1", "febf::1", "fec0::1", "224.0.0.1", "240.0.0.1", "255.255.255.255", "ff02::1",
  // the IPv6 forms of IPv4 addresses
  "::ffff:127.0.0.1", "::ffff:8.8.8.8", "[::ffff:10.0.0.1]:22", "::127.0.0.1",
];
const PRIVATE = ["10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.7.35", "100.64.0.1", "100.127.255.254", "fc00::1", "fd12:3456::7"];
const PUBLIC: [string, string][] = [
  ["d7.example.org", "d7.example.org"],
  ["Drone-7.Example.NET.", "drone-7.example.net."],
  ["8.8.8.8", "8.8.8.8"],
  ["198.51.100.7:2222", "198.51.100.7:2222"],
  ["172.32.0.1", "172.32.0.1"],
  ["100.128.0.1", "100.128.0.1"],
  ["0x7f.example.org", "0x7f.example.org"],
  ["2001:DB8:0:0::1", "2001:db8::1"],
  ["[2001:db8::7]:2222", "[2001:db8::7]:2222"],
];

describe("public drone addresses", () => {
  const register = (g: Harness, token: string, ws: string, address: string) => g.post("drones/public/", { workspace: ws, address, key: null }, token);
  // A workspace of its own, so that the lists hold only what these tests put in.
  let ws = "";
  before(async () => (ws = (await h.post("workspaces/create/", { name: "Addresses" }, operator)).body.code));

  test("refused unless a drone can be reached on them from anywhere; host names and public addresses kept", async () => {
    for (const address of [...NOT_PUBLIC, ...PRIVATE])
      assert.deepEqual(status(await register(h, operator, ws, address)), [422, "invalidPublicAddress"], address);
    for (const [address, stored] of PUBLIC) {
      const r = await register(h, operator, ws, address);
      assert.deepEqual([r.status, r.body.address], [201, stored], address);
    }
    const listed = (await h.get(`drones/public/?workspace=${ws}`, operator)).body.drones.map((d: any) => d.address);
    assert.deepEqual(listed.sort(), PUBLIC.map(([, stored]) => stored).sort());
    for (const [, stored] of PUBLIC) assert.deepEqual((await h.post("drones/public/delete/", { workspace: ws, address: stored }, operator)).body, { deleted: 1 }, stored);
  });

  test("one planted before these checks is not handed out, and can still be removed", async () => {
    await h.cloud.service.db.run(
      "INSERT INTO public_drones (workspace, address, key, added, added_by) VALUES (?, '2130706433', NULL, ?, 'owner@data.example.org')",
      ws,
      h.cloud.service.iso(),
    );
    assert.deepEqual((await h.get(`drones/public/?workspace=${ws}`, operator)).body.drones, []);
    assert.deepEqual((await h.post("drones/public/delete/", { workspace: ws, address: "2130706433" }, operator)).body, { deleted: 1 });
  });

  test("a lab's stand-in may take private addresses when told to; never this machine's", async () => {
    const lab = await start({ allowPrivateDrones: true });
    try {
      const token = await lab.signUp("lab@data.example.org");
      const own = await workspaceCode(lab, token);
      for (const address of PRIVATE) assert.equal((await register(lab, token, own, address)).status, 201, address);
      for (const address of NOT_PUBLIC) assert.deepEqual(status(await register(lab, token, own, address)), [422, "invalidPublicAddress"], address);
      assert.equal((await lab.get(`drones/public/?workspace=${own}`, token)).body.drones.length, PRIVATE.length);
    } finally {
      await lab.close();
    }
  });
});

describe("saved configurations", () => {
  test("save new, list, save again under its id, delete", async () => {
    const saved = await h.post(
      "configs/save/",
      { workspace: team, id: null, name: " Recon-Set-12 ", settings: { "camera.profile": "IMX477-BIG", "manage.serial": "X1", "manage.serial.extra": "y" } },
      operator,
    );
    assert.equal(saved.status, 201);
    assert.match(saved.body.id, /^cfg_[0-9a-f]{12}$/);
    assert.equal(saved.body.name, "Recon-Set-12");
    const id = saved.body.id;
    await h.post("configs/save/", { workspace: team, id: null, name: "Second", settings: {} }, operator);
    const list = (await h.get(`configs/?workspace=${encodeURIComponent(team)}`, viewer)).body.configs;
    assert.deepEqual(
      list.map((c: any) => [c.id === id, c.name, c.settings]),
      [
        [true, "Recon-Set-12", { "camera.profile": "IMX477-BIG" }],
        [false, "Second", {}],
      ],
    );
    const again = await h.post("configs/save/", { workspace: team, id, name: "Recon-Set-13", settings: { "flight.altitude_cap": "900" } }, operator);
    assert.deepEqual([again.status, again.body.id, again.body.name], [200, id, "Recon-Set-13"]);
    assert.equal((await h.post("configs/delete/", { id }, operator)).status, 200);
    assert.deepEqual(status(await h.post("configs/delete/", { id }, operator)), [404, "no such configuration"]);
    assert.deepEqual((await h.get(`configs/?workspace=${team}`, owner)).body.configs.map((c: any) => c.name), ["Second"]);
    assert.deepEqual((await h.get("configs/", owner)).body, { configs: [] });
  });

  test("refused saves and deletes", async () => {
    const secondId = (await h.get(`configs/?workspace=${team}`, owner)).body.configs[0].id;
    const cases: [string, string, object, string, number, string][] = [
      ["unknown id", "configs/save/", { workspace: team, id: "cfg_nope", name: "x", settings: {} }, operator, 404, "no such configuration"],
      ["value not text", "configs/save/", { workspace: team, id: null, name: "x", settings: { "zoom.middle": 1.75 } }, operator, 400, 'settings: "zoom.middle" must be text'],
      ["settings as a list", "configs/save/", { workspace: team, id: null, name: "x", settings: [] }, operator, 400, "settings must be an object"],
      ["no workspace", "configs/save/", { id: null, name: "x", settings: {} }, operator, 400, "noWorkspaceYet"],
      ["viewer saves", "configs/save/", { workspace: team, id: null, name: "x", settings: {} }, viewer, 403, "forbidden"],
      ["viewer deletes", "configs/delete/", { id: secondId }, viewer, 403, "forbidden"],
      ["no token", "configs/delete/", { id: secondId }, "", 401, "not authorised"],
    ];
    for (const [name, path, body, token, code, error] of cases) assert.deepEqual(status(await h.post(path, body, token || null)), [code, error], name);
  });
});

describe("notices", () => {
  test("list with unread count; mark some, then all", async () => {
    const token = await h.signUp("notes@data.example.org");
    for (const t of ["one", "two", "three"]) {
      await h.cloud.service.notice("notes@data.example.org", "system", t, `${t} body`, team);
      h.advance(1000);
    }
    const first = (await h.get("notifications/?email=Notes%40data.example.org", token)).body;
    assert.equal(first.unread, 3);
    assert.deepEqual(
      first.notifications.map((n: any) => [n.title, n.body, n.read, n.kind, n.workspace]),
      [
        ["three", "three body", false, "system", { code: team, name: "Data Team" }],
        ["two", "two body", false, "system", { code: team, name: "Data Team" }],
        ["one", "one body", false, "system", { code: team, name: "Data Team" }],
      ],
    );
    const [three, two] = first.notifications;
    assert.deepEqual((await h.post("notifications/read/", { email: "notes@data.example.org", ids: [three.id, String(two.id), 999999] }, token)).body, { marked: 2 });
    assert.deepEqual((await h.post("notifications/read/", { email: "notes@data.example.org" }, token)).body, { marked: 1 });
    assert.equal((await h.get("notifications/?email=notes%40data.example.org", token)).body.unread, 0);
    assert.deepEqual(status(await h.get("notifications/?email=op%40data.example.org", token)), [403, "forbidden"]);
    assert.deepEqual(status(await h.post("notifications/read/", { ids: ["x"] }, token)), [400, "ids must be a list of identifiers"]);
    // Someone else's notices are not marked through one's own ids.
    await h.cloud.service.notice("op@data.example.org", "system", "theirs", "", null);
    const theirs = (await h.get("notifications/", operator)).body.notifications[0].id;
    assert.deepEqual((await h.post("notifications/read/", { ids: [theirs] }, token)).body, { marked: 0 });
  });
});

describe("flight-records hand-off", () => {
  test("a short-lived portal URL for the client", async () => {
    const r = await h.post("cloud/records-session/", { key_id: "client-7" }, operator);
    assert.equal(r.status, 200);
    const url = new URL(r.body.url);
    assert.equal(url.origin, `http://127.0.0.1:${h.port}`);
    assert.equal(url.pathname, "/portal/records/");
    const page = await h.call("GET", url.pathname + url.search);
    assert.equal(page.status, 200);
    assert.match(page.text, /Client client-7/);
    h.advance(10 * 60_000 + 1);
    assert.equal((await h.call("GET", url.pathname + url.search)).status, 404);
    assert.deepEqual(status(await h.post("cloud/records-session/", {}, operator)), [400, "key_id is missing"]);
  });
});
