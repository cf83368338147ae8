// A whole drone on loopback: the on-board web service, the agent's lock,
// power and install paths, the module service and the camera, with what they
// did checked through the control interface. Another loopback address as the
// client's own stands for a second computer.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { request } from "node:http";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { Control } from "../src/control.js";
import { Fleet } from "../src/fleet.js";
import { NoProvisioner } from "../src/provision.js";
import { RequestLog } from "../src/request_log.js";
import { parseScenario } from "../src/scenario.js";
import { eventually, fetchText, rawGet, testPort, type Answer } from "./helpers.js";

const agent = testPort();
const web = agent + 1;
const mod = agent + 2;
const net = `127.89.${process.pid % 250}`;
const at = (host: number) => `${net}.${host}`;
const OTHER = "127.0.0.77"; // a second computer
const md5 = (s: string) => createHash("md5").update(s).digest("hex");
const REBOOT_MS = 400;
const quick = { power: { rebootMs: REBOOT_MS } };

const isLogin = (a: Answer) => a.body.trimStart().startsWith("<") && a.type.startsWith("text/html");

describe("a whole drone on loopback", () => {
  let fleet: Fleet;
  let log: RequestLog;
  let control: Control;
  let controlPort: number;

  const drones = [
    { id: "open", addresses: [{ ip: at(2), iface: "eth0" }], services: ["agent", "web", "module"], cameras: ["IMX219-77", "IMX477-BIG", "USB/CAM 2"], ...quick },
    { id: "guarded", addresses: [{ ip: at(3), iface: "eth0" }], password: "pw-1", ...quick },
    { id: "locker", addresses: [{ ip: at(4), iface: "eth0" }], ...quick },
    { id: "installer", addresses: [{ ip: at(5), iface: "eth0" }], ...quick,
      install: { devices: ["eth0", "00:00:00:00:00:00"], downloadMs: 300, installMs: 300, restartMs: 200, build: "Jul 04 2025 12:00:00 new" } },
    { id: "dropper", addresses: [{ ip: at(6), iface: "eth0" }], ...quick,
      faults: { "/reboot": { mode: "close", effects: true }, "/setlocals": { mode: "close", effects: true } } },
    { id: "faulty", addresses: [{ ip: at(7), iface: "eth0" }], ...quick, faults: {
      "/pass/*": { status: 403, body: "no\n", effects: false },
      "/setlocals": { status: 500, body: "write failed\n", effects: false },
      "/cpujson": { form: "html" },
      "/locals": { mode: "truncate" },
      "/localrev": { bodyMs: 300 },
      "/pubaddr/*": { status: 503, effects: false },
      "/pubaddr/status": { delayMs: 0 },
      "*": { contentType: "text/x-test" },
    } },
    { id: "shy", addresses: [{ ip: at(8), iface: "eth0" }], camera: { valid: false }, ...quick, pubaddr: { startMs: 100 } },
    { id: "hostile", addresses: [{ ip: at(9), iface: "eth0" }], ...quick,
      faults: { "*": { form: "wide-object" }, "/ifconfig": { form: "many-networks" }, "/hkey": { delayMs: 0 } } },
  ];

  before(async () => {
    log = new RequestLog(null);
    fleet = new Fleet(parseScenario({ drones }), { ports: { agent, web, module: mod }, provisioner: new NoProvisioner(), log });
    await fleet.start();
    control = new Control(fleet, log);
    await control.listen({ kind: "tcp", host: "127.0.0.1", port: 0 });
    controlPort = control.port()!;
  });
  after(async () => {
    await control.close();
    await fleet.stop();
  });

  async function ctl(method: string, path: string, body?: unknown): Promise<{ status: number; json: any }> {
    const a = await fetchText("127.0.0.1", controlPort, path, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    return { status: a.status, json: JSON.parse(a.body) };
  }
  const state = async (id: string) => (await ctl("GET", `/drones/${id}/state`)).json;
  const W = (host: number, path: string, opts?: Parameters<typeof fetchText>[3]) => fetchText(at(host), web, path, opts);
  const A = (host: number, path: string) => fetchText(at(host), agent, path);

  describe("password", () => {
    const protectedPaths: Array<[string, string?]> = [
      ["/"], ["/cpujson"], ["/localrev"], ["/locals"], ["/camstate"], ["/localsettings"], ["/setcamid/IMX219-120"],
      [`/setpass/${md5("x")}`], ["/removepass"], ["/pubaddr/start?ttl=5"], ["/pubaddr/stop"], ["/pubaddr/status"],
      ["/camera?t=1"], ["/quality"], ["/setlocals", "POST"],
    ];
    it("answers the login page on every protected path and changes nothing", async () => {
      const before = await state("guarded");
      for (const [path, method] of protectedPaths) {
        const a = await W(3, path, { method, body: method ? "camera.fisheye=1\n" : undefined });
        assert.ok(isLogin(a), `${path}: ${a.status} ${a.type} ${a.body.slice(0, 40)}`);
      }
      const now = await state("guarded");
      for (const key of ["password", "camera", "settings", "pubaddr"]) assert.deepEqual(now[key], before[key], key);
    });

    it("a wrong password keeps it locked; the right one lets in this computer only", async () => {
      const wrong = await W(3, `/pass/${md5("nope")}`);
      assert.equal(wrong.status, 200);
      assert.ok(isLogin(wrong));
      assert.ok(isLogin(await W(3, "/localsettings")));
      assert.equal((await W(3, `/pass/${md5("pw-1").toUpperCase()}`)).status, 200);
      assert.ok(isLogin(await W(3, "/localsettings")), "the digest is compared as sent");

      assert.equal((await W(3, `/pass/${md5("pw-1")}`)).body, "ok\n");
      assert.equal(JSON.parse((await W(3, "/localrev")).body).manage.hash, md5("pw-1"));
      assert.ok(isLogin(await W(3, "/cpujson", { from: OTHER })), "another computer still sees the login page");
      const s = await state("guarded");
      assert.deepEqual(s.password.unlocked, ["127.0.0.1"]);
      assert.deepEqual(s.password.events.map((e: { ok: boolean }) => e.ok), [false, false, true]);
    });

    it("a new password locks every other computer out; a bad digest is refused", async () => {
      await W(3, `/pass/${md5("pw-1")}`, { from: OTHER });
      assert.equal((await W(3, "/setpass/not-a-digest")).status, 400);
      assert.equal((await W(3, `/setpass/${md5("pw-2")}`)).body, "ok\n");
      assert.ok(!isLogin(await W(3, "/cpujson")), "the computer that set it stays in");
      assert.ok(isLogin(await W(3, "/cpujson", { from: OTHER })));
      assert.ok(isLogin(await W(3, "/cpujson", { from: OTHER })), "the old session is gone");
      await W(3, `/pass/${md5("pw-1")}`, { from: OTHER });
      assert.ok(isLogin(await W(3, "/cpujson", { from: OTHER })), "the old password is gone");
      assert.match((await W(3, "/locals")).body, new RegExp(`^manage\\.hash="${md5("pw-2")}"$`, "m"));
    });

    it("removing it opens the drone to everyone", async () => {
      assert.equal((await W(3, "/removepass")).body, "ok\n");
      assert.equal(JSON.parse((await W(3, "/localrev", { from: OTHER })).body).manage.hash, "");
      assert.equal((await state("guarded")).password.set, false);
    });
  });

  describe("settings and camera", () => {
    it("reads, writes and shows what was written", async () => {
      const rev = (await state("open")).settings.rev;
      const w = await W(2, "/setlocals", { method: "POST", body: "camera.framerate=60\nwifi.ssid=field ops\ncustom.new_key=7\n" });
      assert.deepEqual([w.status, w.body], [200, "ok\n"]);
      const locals = (await W(2, "/locals")).body;
      assert.match(locals, /^camera\.framerate=60$/m);
      assert.match(locals, /^wifi\.ssid="field ops"$/m);
      assert.match(locals, /^custom\.new_key=7$/m);
      assert.equal(JSON.parse((await W(2, "/cpujson")).body).camera_fps, 60, "telemetry follows the settings");
      const s = await state("open");
      assert.equal(s.settings.rev, rev + 1);
      assert.deepEqual(s.settings.writes.at(-1).changed, ["camera.framerate", "wifi.ssid", "custom.new_key"]);
      assert.equal(s.settings.writes.at(-1).body, "camera.framerate=60\nwifi.ssid=field ops\ncustom.new_key=7\n");
    });

    it("refuses a bad body whole", async () => {
      const before = await state("open");
      const r = await W(2, "/setlocals", { method: "POST", body: "camera.fisheye=1\nno equals sign\n" });
      assert.deepEqual([r.status, r.body], [400, 'line 2: no "=" in "no equals sign"\n']);
      assert.deepEqual((await state("open")).settings.values, before.settings.values);
      assert.equal((await W(2, "/setlocals")).status, 405, "GET is not a write");
    });

    it("a written manage.hash is the new password", async () => {
      await W(2, "/setlocals", { method: "POST", body: `manage.hash=${md5("via-settings")}\n` });
      assert.ok(isLogin(await W(2, "/cpujson")));
      assert.equal((await state("open")).password.hash, md5("via-settings"));
      await W(2, `/pass/${md5("via-settings")}`);
      await W(2, "/removepass");
    });

    const selections: Array<[string, number, string]> = [
      ["IMX477-BIG", 200, "IMX477-BIG"],
      ["USB%2FCAM%202", 200, "USB/CAM 2"],
      ["NOT-A-CAMERA", 404, "USB/CAM 2"],
      ["%E0%A4%A", 400, "USB/CAM 2"],
    ];
    for (const [segment, status, profile] of selections) {
      it(`/setcamid/${segment} answers ${status} and leaves ${profile} selected`, async () => {
        assert.equal((await W(2, `/setcamid/${segment}`)).status, status);
        const cam = JSON.parse((await W(2, "/camstate")).body);
        assert.deepEqual(cam, { camera: profile, cameras: ["IMX219-77", "IMX477-BIG", "USB/CAM 2"], locked: false, streaming: true });
        assert.equal(JSON.parse((await W(2, "/cpujson")).body).camera_id, profile);
        assert.match((await W(2, "/locals")).body, new RegExp(`^camera\\.profile="${profile.replace("/", "\\/")}"$`, "m"));
        const last = (await state("open")).camera.selections.at(-1);
        assert.deepEqual([last.segment, last.accepted], [segment, status === 200]);
      });
    }

    it("describes the settings with the drone's cameras as the camera choices", async () => {
      const doc = JSON.parse((await W(2, "/localsettings")).body);
      assert.deepEqual(Object.keys(doc["camera.profile"].variants), ["IMX219-77", "IMX477-BIG", "USB/CAM 2"]);
      assert.equal(doc["camera.profile"].value, "USB/CAM 2");
    });
  });

  describe("public address", () => {
    it("starts, becomes active with its time to live, and stops", async () => {
      assert.equal((await W(8, "/pubaddr/start?ttl=abc")).status, 400);
      assert.deepEqual(JSON.parse((await W(8, "/pubaddr/start?ttl=30")).body), { state: "starting" });
      await eventually(async () => {
        const s = JSON.parse((await W(8, "/pubaddr/status")).body);
        assert.deepEqual(s, { state: "active", host: "shy.pub.kalveron.invalid", ssh_port: s.ssh_port, expires_in: 1800 });
      });
      assert.deepEqual(JSON.parse((await W(8, "/pubaddr/stop")).body), { state: "inactive" });
      assert.deepEqual((await state("shy")).pubaddr.history.map((h: { action: string; ttl: string }) => [h.action, h.ttl]), [
        ["start", "abc"], ["start", "30"], ["stop", null],
      ]);
    });
  });

  describe("agent", () => {
    it("answers ping, devices and the lock state", async () => {
      assert.equal((await A(2, "/ping")).body, "pong\n");
      assert.deepEqual(JSON.parse((await A(5, "/devices")).body), ["eth0", "00:00:00:00:00:00"]);
      assert.equal((await A(4, "/getlock")).body, "0\n");
    });

    it("/lock reboots: nothing answers for a while, then the card is locked", async () => {
      const lock = await A(4, "/lock");
      assert.equal(lock.body, "ok, rebooting\n");
      const sd = (await state("locker")).sd;
      assert.deepEqual([sd.locked, sd.pending, sd.requests.map((q: { locked: boolean; remote: string }) => [q.locked, q.remote])], [false, true, [[true, "127.0.0.1"]]]);
      await eventually(async () => assert.equal((await rawGet(at(4), agent, "/getlock", 200)).end, "refused"), 1000, 20);
      assert.equal((await rawGet(at(4), web, "/camstate", 200)).end, "refused", "the web service is down too");
      const downAt = performance.now();
      await eventually(async () => assert.equal((await A(4, "/getlock")).body, "1\n"), REBOOT_MS + 1500, 20);
      assert.ok(performance.now() - downAt >= REBOOT_MS - 100, "down for about its reboot time");
      assert.equal(JSON.parse((await W(4, "/camstate")).body).locked, true);
      assert.equal(JSON.parse((await W(4, "/cpujson")).body).locked, true);
      assert.deepEqual((await state("locker")).powerEvents.map((e: { event: string; cause: string }) => [e.event, e.cause]), [["reboot", "lock"], ["up", "reboot"]]);
    });

    it("a reboot that drops the connection still reboots", async () => {
      const r = await rawGet(at(6), agent, "/reboot", 500);
      assert.deepEqual(r, { data: "", end: "fin" });
      await eventually(async () => assert.equal((await state("dropper")).power, "on"), REBOOT_MS + 1500, 30);
      assert.deepEqual((await state("dropper")).powerEvents.map((e: { event: string }) => e.event), ["reboot", "up"]);
    });

    it("/shutdown stays off until switched on from the control interface", async () => {
      assert.equal((await A(4, "/shutdown")).body, "ok, shutting down\n");
      await sleep(REBOOT_MS + 300);
      assert.equal((await rawGet(at(4), agent, "/ping", 200)).end, "refused");
      assert.equal((await ctl("POST", "/drones/locker/reboot")).status, 409);
      await ctl("POST", "/drones/locker/appear");
      assert.equal((await A(4, "/ping")).body, "pong\n");
      assert.equal((await state("locker")).power, "on");
    });

    it("an install walks to its restart, reboots and comes back with the new build", async () => {
      const start = await A(5, "/download/?KEY=pkg%2B1%26x%3Dy&device=00%3A00%3A00%3A00%3A00%3A00");
      assert.deepEqual([start.status, start.body], [200, "ok\n"]);
      const seen = new Set<string>();
      const until = performance.now() + 5000;
      while (performance.now() < until) {
        const r = await rawGet(at(5), agent, "/progress", 300);
        const text = r.end === "refused" ? "(down)" : r.data.split("\r\n\r\n")[1] ?? "";
        seen.add(text.replace(/\d+%/, "N%"));
        if (text === "Install complete") break;
        await sleep(25);
      }
      for (const text of ["Downloading N%", "Restarting", "(down)", "Install complete"]) assert.ok(seen.has(text), `${text} in ${[...seen]}`);
      assert.ok(["Decrypting package", "Unzipping package", "Installing"].some((t) => seen.has(t)), `installing in ${[...seen]}`);
      const s = await state("installer");
      assert.equal(s.build, "Jul 04 2025 12:00:00 new");
      assert.equal(JSON.parse((await W(5, "/cpujson")).body).build, "Jul 04 2025 12:00:00 new");
      assert.deepEqual([s.install.key, s.install.device, s.install.rawQuery], ["pkg+1&x=y", "00:00:00:00:00:00", "KEY=pkg%2B1%26x%3Dy&device=00%3A00%3A00%3A00%3A00%3A00"]);
      assert.deepEqual(s.powerEvents.map((e: { cause: string }) => e.cause), ["install", "reboot"]);
    });

    it("an install on a device the drone does not have fails with a message", async () => {
      assert.equal((await A(5, "/download/?KEY=k&device=eth9")).status, 200);
      assert.equal((await A(5, "/progress")).body, "Install failed: unknown device eth9");
      assert.equal((await A(5, "/download/?device=eth0")).status, 400);
    });
  });

  describe("module service and camera", () => {
    it("the module answers its state; a drone without it refuses port 8000", async () => {
      const s = JSON.parse((await fetchText(at(2), mod, "/api/state")).body);
      assert.deepEqual([s.status, s.module], ["running", "drovik"]);
      assert.equal((await rawGet(at(3), mod, "/api/state")).end, "refused");
    });

    it("serves JPEG snapshots, and none without a camera", async () => {
      const snap = await W(2, "/camera?t=7");
      assert.deepEqual([snap.status, snap.type], [200, "image/jpeg"]);
      assert.deepEqual([...snap.raw.subarray(0, 2), ...snap.raw.subarray(-2)], [0xff, 0xd8, 0xff, 0xd9]);
      assert.equal((await W(8, "/camera?t=7")).status, 503);
      assert.equal((await W(8, "/quality")).status, 503);
    });

    it("streams frames as multipart JPEG until the viewer leaves", async () => {
      const frames = await new Promise<{ type: string; parts: Buffer[] }>((resolve, reject) => {
        const req = request({ host: at(2), port: web, path: "/quality", agent: false }, (res) => {
          let data = Buffer.alloc(0);
          res.on("data", (c: Buffer) => {
            data = Buffer.concat([data, c]);
            const parts = data.toString("latin1").split("--vuviframe\r\n").slice(1);
            if (parts.length >= 3) {
              req.destroy();
              resolve({ type: String(res.headers["content-type"]), parts: parts.slice(0, 2).map((p) => Buffer.from(p, "latin1")) });
            }
          });
        });
        req.on("error", reject);
        req.end();
      });
      assert.equal(frames.type, "multipart/x-mixed-replace; boundary=vuviframe");
      for (const p of frames.parts) {
        const [head, body] = [p.subarray(0, p.indexOf("\r\n\r\n")).toString(), p.subarray(p.indexOf("\r\n\r\n") + 4)];
        const length = Number(head.match(/Content-Length: (\d+)/)![1]);
        assert.match(head, /Content-Type: image\/jpeg/);
        assert.deepEqual([...body.subarray(0, 2), ...body.subarray(length - 2, length)], [0xff, 0xd8, 0xff, 0xd9]);
      }
      await eventually(() => assert.ok(log.entries({ drone: "open", path: "/quality" }).some((e) => e.outcome === "streamed")));
    });
  });

  describe("faults on the new paths", () => {
    it("a path prefix fault with effects off answers its status and does nothing", async () => {
      const r = await W(7, `/pass/${md5("x")}`);
      assert.deepEqual([r.status, r.body], [403, "no\n"]);
      assert.deepEqual((await state("faulty")).password.events, []);
      const w = await W(7, "/setlocals", { method: "POST", body: "camera.fisheye=1\n" });
      assert.deepEqual([w.status, w.body], [500, "write failed\n"]);
      assert.deepEqual((await state("faulty")).settings.writes, []);
    });

    it("a write that closes the connection is applied all the same", async () => {
      await assert.rejects(W(6, "/setlocals", { method: "POST", body: "camera.fisheye=1\n" }), /socket hang up|ECONNRESET/);
      assert.equal((await state("dropper")).settings.values["camera.fisheye"], "1");
    });

    it("the exact path wins over its prefix, a prefix over *", async () => {
      assert.equal((await W(7, "/pubaddr/start?ttl=1")).status, 503);
      const status = await W(7, "/pubaddr/status");
      assert.equal(status.status, 200, "its own fault (a zero delay) replaces the prefix fault");
      assert.equal(status.type, "application/json");
      assert.equal((await W(7, "/camstate")).type, "text/x-test");
    });

    it("the login page where JSON is expected, a truncated answer, a slow body", async () => {
      assert.ok(isLogin(await W(7, "/cpujson")));
      const t = await rawGet(at(7), web, "/locals", 1000);
      const [head, body] = t.data.split("\r\n\r\n");
      assert.equal(t.end, "fin");
      assert.ok(body!.length < Number(head!.match(/content-length: (\d+)/i)![1]), "less than announced");
      const started = performance.now();
      const slow = await W(7, "/localrev");
      assert.ok(performance.now() - started >= 250, "the body took its time");
      assert.equal(JSON.parse(slow.body).rev, 1);
    });
  });

  describe("a hostile drone", () => {
    it("answers every path with a 1 MiB object of 100,000 members, /ifconfig with 100,000 networks", async () => {
      for (const [service, path] of [["web", "/cpujson"], ["web", "/pubaddr/status"], ["agent", "/devices"], ["agent", "/getlock"]] as const) {
        const r = service === "web" ? await W(9, path) : await A(9, path);
        assert.equal(r.body.length, 1024 * 1024, path);
        assert.equal(Object.keys(JSON.parse(r.body)).length, 100_000, path);
      }
      const listing = (await A(9, "/ifconfig")).body.split("\n");
      const networks = new Set(listing.filter((l) => l.trim().startsWith("inet ")).map((l) => l.trim().split(/\s+/)[1]));
      assert.equal(networks.size, 100_000);
      assert.match(listing[1]!, /^ +inet 10\.0\.0\.1 +netmask 255\.255\.255\.252$/);
    });

    it("still names itself at /hkey", async () => {
      assert.match((await A(9, "/hkey")).body.trim(), /^[0-9a-f]{32}$/);
    });
  });

  describe("control", () => {
    it("shows a summary in the fleet listing", async () => {
      const d = (await ctl("GET", "/drones/shy")).json;
      assert.deepEqual(Object.keys(d.state), ["power", "build", "passwordSet", "sdLocked", "camera", "pubaddr", "install"]);
    });

    it("changes the on-board state, checked first", async () => {
      const r = await ctl("PATCH", "/drones/shy", {
        password: "pw-3", sdLocked: true, build: "2025-08-01 - patched", settings: { "camera.fisheye": "1", "wifi.ssid": null },
        pubaddr: { activeTtlMin: 0, host: "relay.example.invalid" }, install: { devices: ["aa:bb:cc:dd:ee:ff"] },
      });
      assert.equal(r.status, 200);
      const s = await state("shy");
      assert.equal(s.password.hash, md5("pw-3"));
      assert.deepEqual([s.sd.locked, s.build, s.settings.values["camera.fisheye"], "wifi.ssid" in s.settings.values], [true, "2025-08-01 - patched", "1", false]);
      assert.deepEqual([s.pubaddr.state, s.pubaddr.host, s.install.devices], ["active", "relay.example.invalid", ["aa:bb:cc:dd:ee:ff"]]);
      assert.ok(isLogin(await W(8, "/cpujson")));
      await ctl("PATCH", "/drones/shy", { password: null, pubaddr: { activeTtlMin: null } });
      assert.equal(JSON.parse((await W(8, "/pubaddr/status")).body).state, "inactive");
    });

    const refusals: Array<[string, unknown, RegExp]> = [
      ["an unknown member", { passwrd: "x" }, /unknown member "passwrd"/],
      ["an empty password", { password: "" }, /password: must not be empty/],
      ["a setting key without a section", { settings: { fisheye: "1" } }, /"fisheye" is not a setting key/],
      ["a camera the drone does not have", { settings: { "camera.profile": "NOPE-CAM" } }, /"NOPE-CAM" is not one of the drone's cameras/],
      ["a fault form on text with effects off", { faults: { "/locals": { form: "half", effects: false } } }, /effects: cannot be false with "form"/],
      ["an unknown fault form", { faults: { "/cpujson": { form: "xml" } } }, /form: must be one of html, wrong-types/],
      ["a star inside a fault path", { faults: { "/a*/b": {} } }, /fault key "\/a\*\/b" must be a path/],
      ["a flight speed of zero", { flight: { speedMs: 0 } }, /flight\.speedMs: must be a number from 0\.5/],
    ];
    for (const [name, body, message] of refusals) {
      it(`refuses ${name} and changes nothing`, async () => {
        const before = await state("shy");
        const r = await ctl("PATCH", "/drones/shy", { sdLocked: false, ...(body as object) });
        assert.equal(r.status, 400);
        assert.match(r.json.error, message);
        const now = await state("shy");
        for (const key of ["sd", "password", "settings", "build"]) assert.deepEqual(now[key], before[key], key);
      });
    }

    it("forgets the computers that gave the password", async () => {
      await ctl("PATCH", "/drones/shy", { password: "pw-4" });
      await W(8, `/pass/${md5("pw-4")}`);
      assert.ok(!isLogin(await W(8, "/cpujson")));
      await ctl("DELETE", "/drones/shy/unlocked");
      assert.ok(isLogin(await W(8, "/cpujson")));
      await ctl("PATCH", "/drones/shy", { password: null });
    });
  });
});
