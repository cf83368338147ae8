import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { keyFromId } from "../src/identity.js";
import { loadScenario, parseScenario, ScenarioError } from "../src/scenario.js";

const drone = (extra: Record<string, unknown> = {}) => ({ id: "d1", addresses: [{ ip: "10.0.5.30", iface: "eth0" }], ...extra });
const fleet = (...drones: unknown[]) => ({ drones });

describe("scenario parsing", () => {
  it("fills in defaults for a minimal drone", () => {
    const s = parseScenario(fleet(drone()));
    assert.equal(s.topology, "standard");
    const d = s.drones[0]!;
    assert.equal(d.hkey, keyFromId("d1"));
    assert.match(d.hkey, /^[0-9a-f]{32}$/);
    assert.equal(d.keyForm, "plain");
    assert.deepEqual(d.services, ["agent", "web"]);
    assert.deepEqual(d.ifconfig, { format: "linux", wrap: "none", eol: "lf" });
    assert.deepEqual(d.addresses[0], { ip: "10.0.5.30", prefix: 24, iface: "eth0", appearAtMs: 0, vanishAtMs: null });
    assert.equal(d.vanishMode, "silent");
  });

  it("writes addresses in canonical form and gives IPv6 a /64", () => {
    const s = parseScenario(fleet(drone({ addresses: [{ ip: "FD00:5:0::30", iface: "eth0" }] })));
    assert.equal(s.drones[0]!.addresses[0]!.ip, "fd00:5::30");
    assert.equal(s.drones[0]!.addresses[0]!.prefix, 64);
  });

  it("reads faults with their bodies", () => {
    const s = parseScenario(fleet(drone({ faults: { "/hkey": { mode: "close", count: 2 }, "*": { bodyBase64: "AP8=", status: 500 } } })));
    const f = s.drones[0]!.faults;
    assert.deepEqual(f["/hkey"], { delayMs: 0, mode: "close", count: 2 });
    assert.deepEqual(f["*"]!.body, Buffer.from([0, 255]));
    assert.equal(f["*"]!.status, 500);
  });

  const bad: Array<[string, unknown, RegExp]> = [
    ["not an object", [], /scenario: must be an object/],
    ["unknown top member", { drones: [], fleet: [] }, /unknown member "fleet"/],
    ["no drones member", {}, /scenario\.drones: must be an array/],
    ["unknown drone member", fleet(drone({ hkeyy: "x" })), /drones\[0\]: unknown member "hkeyy"/],
    ["upper-case true key", fleet(drone({ hkey: "A".repeat(32) })), /drones\[0\]\.hkey: must be 32 lower-case/],
    ["31-character true key", fleet(drone({ hkey: "a".repeat(31) })), /drones\[0\]\.hkey/],
    ["bad id", fleet(drone({ id: "Alpha One" })), /drones\[0\]\.id/],
    ["duplicate id", fleet(drone(), drone({ addresses: [{ ip: "10.0.5.31", iface: "eth0" }] })), /id "d1" is already used by drones\[0\]/],
    ["address owned twice", fleet(drone(), drone({ id: "d2" })), /address 10\.0\.5\.30 is already owned by "d1"/],
    ["address owned twice, IPv6 spelled differently", fleet(
      drone({ addresses: [{ ip: "fd00::1", iface: "eth0" }] }),
      drone({ id: "d2", addresses: [{ ip: "fd00:0::1", iface: "eth0" }] })), /fd00::1 is already owned/],
    ["no addresses", fleet(drone({ addresses: [] })), /addresses: must hold at least one address/],
    ["not an address", fleet(drone({ addresses: [{ ip: "10.0.5.300", iface: "eth0" }] })), /addresses\[0\]\.ip: "10\.0\.5\.300" is not an IP address/],
    ["zoned IPv6", fleet(drone({ addresses: [{ ip: "fe80::1%eth0", iface: "eth0" }] })), /is not an IP address/],
    ["prefix too long", fleet(drone({ addresses: [{ ip: "10.0.5.30", prefix: 33, iface: "eth0" }] })), /prefix: must be a whole number from 0 to 32/],
    ["interface name with space", fleet(drone({ addresses: [{ ip: "10.0.5.30", iface: "eth 0" }] })), /iface: "eth 0" is not an interface name/],
    ["interface name too long", fleet(drone({ addresses: [{ ip: "10.0.5.30", iface: "a".repeat(16) }] })), /is not an interface name/],
    ["unknown key form", fleet(drone({ keyForm: "lower" })), /keyForm: must be one of plain, /],
    ["unknown service", fleet(drone({ services: ["ftp"] })), /services\[0\]: must be one of agent/],
    ["unknown fault mode", fleet(drone({ faults: { "/hkey": { mode: "sleep" } } })), /faults\.\/hkey\.mode: must be one of answer, hang/],
    ["fault key without slash", fleet(drone({ faults: { hkey: {} } })), /fault key "hkey" must be a path/],
    ["fault delay negative", fleet(drone({ faults: { "/hkey": { delayMs: -1 } } })), /delayMs: must be a whole number/],
    ["fault delay fractional", fleet(drone({ faults: { "/hkey": { delayMs: 1.5 } } })), /delayMs: must be a whole number/],
    ["fault with two bodies", fleet(drone({ faults: { "/hkey": { body: "x", bodyBase64: "eA==" } } })), /give "body" or "bodyBase64"/],
    ["fault body not base64", fleet(drone({ faults: { "/hkey": { bodyBase64: "!!" } } })), /bodyBase64: is not base64/],
    ["fault count zero", fleet(drone({ faults: { "/hkey": { count: 0 } } })), /count: must be a whole number from 1/],
    ["fault on a non-address", fleet(drone({ faults: { "/hkey": { on: ["x"] } } })), /on\[0\]: "x" is not an IP address/],
    ["faults as a list", fleet(drone({ faults: [] })), /faults: must be an object/],
    ["vanish before appear", fleet(drone({ appearAtMs: 500, vanishAtMs: 500 })), /vanishAtMs: must be later than appearAtMs/],
    ["address vanish before appear", fleet(drone({ addresses: [{ ip: "10.0.5.30", iface: "eth0", appearAtMs: 9, vanishAtMs: 3 }] })), /addresses\[0\]\.vanishAtMs/],
    ["unknown vanish mode", fleet(drone({ vanishMode: "drop" })), /vanishMode: must be one of silent, refuse/],
    ["unknown listing format", fleet(drone({ ifconfig: { format: "windows" } })), /ifconfig\.format: must be one of linux, bsd/],
    ["extra interface inet is IPv6", fleet(drone({ extraInterfaces: [{ name: "usb0", inet: "fd00::1" }] })), /inet: must be an IPv4 address/],
    ["extra interface down not boolean", fleet(drone({ extraInterfaces: [{ name: "usb0", down: "yes" }] })), /down: must be true or false/],
    ["password and its digest", fleet(drone({ password: "a", passwordHash: "0".repeat(32) })), /give "password" or "passwordHash", not both/],
    ["digest in upper case", fleet(drone({ passwordHash: "A".repeat(32) })), /passwordHash: must be 32 lower-case/],
    ["password digest as a setting", fleet(drone({ settings: { "manage.hash": "x" } })), /settings\.manage\.hash: is the password digest/],
    ["setting value on two lines", fleet(drone({ settings: { "wifi.ssid": "a\nb" } })), /settings\.wifi\.ssid: must be one line/],
    ["setting value not text", fleet(drone({ settings: { "camera.fisheye": 1 } })), /settings\.camera\.fisheye: must be a string/],
    ["camera profile the drone lacks", fleet(drone({ cameras: ["A"], settings: { "camera.profile": "B" } })), /"B" is not one of the drone's cameras \(A\)/],
    ["unknown flight pattern", fleet(drone({ flight: { pattern: "loop" } })), /flight\.pattern: must be one of orbit, survey, line, grounded/],
    ["home off the map", fleet(drone({ flight: { home: { lat: 95, lon: 0 } } })), /flight\.home\.lat: must be a number from -89 to 89/],
    ["battery start below the swap", fleet(drone({ battery: { startPercent: 5 } })), /battery\.startPercent: must be a number from 11/],
    ["public host with a space", fleet(drone({ pubaddr: { host: "a b" } })), /pubaddr\.host: "a b" is not a host name/],
    ["failure percentage on the install stage", fleet(drone({ install: { fail: { stage: "install", atPct: 5 } } })), /fail\.atPct: applies to the "download" stage only/],
    ["device with a space", fleet(drone({ install: { devices: ["a b"] } })), /install\.devices\[0\]: must be up to 64 characters/],
    ["unknown module member", fleet(drone({ module: { state: "x" } })), /module: unknown member "state"/],
    ["fault members without a form", fleet(drone({ faults: { "/cpujson": { members: ["x"] } } })), /members: applies with "form" only/],
    ["fault form with a body", fleet(drone({ faults: { "/cpujson": { form: "html", body: "x" } } })), /give "form" or a body, not both/],
    ["truncate without effects", fleet(drone({ faults: { "/locals": { mode: "truncate", effects: false } } })), /cannot be false with mode "truncate"/],
  ];
  for (const [name, input, message] of bad) {
    it(`refuses ${name}`, () => {
      assert.throws(() => parseScenario(input), (e: unknown) => e instanceof ScenarioError && message.test((e as Error).message));
    });
  }
});

describe("drone profile", () => {
  it("starts from defaults that make a working drone", () => {
    const p = parseScenario(fleet(drone())).drones[0]!.profile;
    assert.equal(p.passwordHash, "");
    assert.equal(p.sdLocked, false);
    assert.ok(p.install.devices.includes("00:00:00:00:00:00"));
    assert.equal(p.pubaddr.activeTtlMin, null);
    assert.deepEqual(p.settings, {});
  });

  it("reads every member, merged over the defaults", () => {
    const p = parseScenario(fleet(drone({
      password: "secret", sdLocked: true, cameras: ["A", "B"], settings: { "camera.profile": "B" },
      flight: { pattern: "survey", gps: "vision" }, battery: { pack: false }, pubaddr: { activeTtlMin: 0 },
      install: { fail: { stage: "download" } }, power: { rebootMs: 100 }, module: { status: "starting" },
    }))).drones[0]!.profile;
    assert.equal(p.passwordHash, "5ebe2294ecd0e0f08eab7690d2a6ee69");
    assert.deepEqual([p.flight.pattern, p.flight.gps, p.flight.speedMs], ["survey", "vision", 9]);
    assert.deepEqual(p.install.fail, { stage: "download", atPct: 40, text: "Download failed: checksum mismatch" });
    assert.deepEqual([p.battery.pack, p.pubaddr.activeTtlMin, p.power.rebootMs, p.module.status], [false, 0, 100, "starting"]);
  });

  it("a fault key may cover a path and everything below it", () => {
    const f = parseScenario(fleet(drone({ faults: { "/pass/*": { status: 403, effects: false }, "/download/": { mode: "hang" } } }))).drones[0]!.faults;
    assert.deepEqual(Object.keys(f), ["/pass/*", "/download/"]);
  });
});

describe("shipped scenarios", () => {
  const dir = join(dirname(fileURLToPath(import.meta.url)), "../../scenarios");
  const files = readdirSync(dir).filter((f) => f.endsWith(".json"));

  it("are all there", () => {
    for (const f of ["default.json", "faults.json", "drone-faults.json", "bench-24.json", "bench-21.json", "slow-links.json", "hostile.json"]) assert.ok(files.includes(f), f);
  });

  for (const f of files) {
    it(`${f} is a valid scenario`, () => {
      const s = loadScenario(join(dir, f));
      assert.ok(s.drones.length > 0);
    });
  }

  it("the benchmark fleets have 20 and 40 drones with distinct keys", () => {
    for (const [f, n] of [["bench-24.json", 20], ["bench-21.json", 40]] as const) {
      const s = loadScenario(join(dir, f));
      assert.equal(s.drones.length, n);
      assert.equal(new Set(s.drones.map((d) => d.hkey)).size, n);
    }
  });

  it("the default fleet has a drone on two networks with one key", () => {
    const s = loadScenario(join(dir, "default.json"));
    const v4 = (d: (typeof s.drones)[number]) => d.addresses.filter((a) => !a.ip.includes(":"));
    assert.ok(s.drones.some((d) => v4(d).length >= 2 && new Set(v4(d).map((a) => a.ip.split(".")[0])).size === 2));
  });

  it("the default fleet differs on board: passwords, a locked card, a public address, installs, the module", () => {
    const s = loadScenario(join(dir, "default.json"));
    const drones = s.drones.filter((d) => d.services.includes("web"));
    assert.ok(drones.filter((d) => d.profile.passwordHash !== "").length >= 2, "passwords");
    assert.ok(drones.some((d) => d.profile.sdLocked), "a locked SD card");
    assert.ok(drones.some((d) => d.profile.pubaddr.activeTtlMin !== null), "a public address");
    assert.ok(drones.some((d) => d.profile.install.fail === null && d.profile.install.devices.includes("00:00:00:00:00:00")), "an install that succeeds");
    assert.ok(drones.some((d) => d.profile.install.fail !== null), "an install that fails");
    assert.ok(drones.some((d) => d.services.includes("module")), "the module service");
  });

  it("no drone sits on the lab's silent addresses", () => {
    for (const f of files) {
      for (const d of loadScenario(join(dir, f)).drones) {
        for (const a of d.addresses) assert.ok(!["10.0.5.99", "192.168.7.99"].includes(a.ip), `${f}: ${d.id} on ${a.ip}`);
      }
    }
  });
});
