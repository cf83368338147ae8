// The fleet served on loopback addresses (all of 127.0.0.0/8 is local, so
// every drone gets addresses of its own without root or a namespace).
import assert from "node:assert/strict";
import { request } from "node:http";
import { after, before, describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { Control } from "../src/control.js";
import { Fleet } from "../src/fleet.js";
import { NoProvisioner } from "../src/provision.js";
import { RequestLog } from "../src/request_log.js";
import { parseScenario } from "../src/scenario.js";
import { bodyOf, get, rawGet, testPort } from "./helpers.js";

const port = testPort();
const net = `127.88.${process.pid % 250}`;
const at = (host: number) => `${net}.${host}`;
const one = (host: number, iface = "eth0") => [{ ip: at(host), iface }];

async function startFleet(drones: unknown[]) {
  const log = new RequestLog(null);
  const fleet = new Fleet(parseScenario({ drones }), { ports: { agent: port, web: port + 1, module: port + 2 }, provisioner: new NoProvisioner(), log });
  await fleet.start();
  return { fleet, log };
}

describe("a fleet on loopback", () => {
  let fleet: Fleet;
  let log: RequestLog;
  let control: Control;
  let controlPort: number;

  before(async () => {
    ({ fleet, log } = await startFleet([
      { id: "alpha", addresses: [{ ip: at(2), iface: "eth0" }, { ip: at(3), iface: "wlan0" }] },
      { id: "slow", addresses: one(4), faults: { "/hkey": { delayMs: 300 } } },
      { id: "closer", addresses: one(5), faults: { "/hkey": { mode: "close" } } },
      { id: "resetter", addresses: one(6), faults: { "/hkey": { mode: "reset" } } },
      { id: "hanger", addresses: one(7), faults: { "/hkey": { mode: "hang" } } },
      { id: "endless", addresses: one(8), faults: { "/hkey": { mode: "endless" } } },
      { id: "second-try", addresses: one(9), faults: { "/hkey": { mode: "close", count: 1 } } },
      { id: "one-side", addresses: [{ ip: at(10), iface: "eth0" }, { ip: at(11), iface: "wlan0" }], faults: { "/hkey": { mode: "close", on: [at(10)] } } },
      { id: "busy", addresses: one(12), faults: { "/hkey": { status: 503, body: "busy", contentType: "text/html" } } },
      { id: "no-agent", addresses: one(13), services: [] },
      { id: "everything-slow", addresses: one(14), faults: { "*": { delayMs: 200 } } },
    ]));
    control = new Control(fleet, log);
    await control.listen({ kind: "tcp", host: "127.0.0.1", port: 0 });
    controlPort = control.port()!;
  });
  after(async () => {
    await control.close();
    await fleet.stop();
  });

  const keyOf = (id: string) => fleet.get(id).hkey;

  it("answers /hkey on each of a drone's own addresses", async () => {
    assert.equal(bodyOf(await get(at(2), port, "/hkey")), keyOf("alpha"));
    assert.equal(bodyOf(await get(at(3), port, "/hkey")), keyOf("alpha"));
  });

  it("answers on no address it does not own", async () => {
    assert.equal((await rawGet(at(99), port, "/hkey")).end, "refused");
    assert.equal((await rawGet(at(13), port, "/hkey")).end, "refused", "a drone without agent");
  });

  it("lists its interfaces at /ifconfig", async () => {
    const text = bodyOf(await get(at(3), port, "/ifconfig"));
    assert.match(text, new RegExp(`^eth0: flags=[\\s\\S]*inet ${at(2).replace(/\./g, "\\.")}  netmask 255\\.255\\.255\\.0`, "m"));
    assert.match(text, new RegExp(`^wlan0: flags=[\\s\\S]*inet ${at(3).replace(/\./g, "\\.")}  netmask`, "m"));
  });

  it("answers 404 and 405 like a small web server", async () => {
    const r = await get(at(2), port, "/nothing");
    assert.ok(!("error" in r) && r.status === 404);
    const post = await new Promise<number>((resolve) => {
      const req = request({ host: at(2), port, path: "/hkey", method: "POST", agent: false }, (res) => {
        res.resume();
        resolve(res.statusCode ?? 0);
      });
      req.end();
    });
    assert.equal(post, 405);
  });

  const faults: Array<[string, number, (r: Awaited<ReturnType<typeof rawGet>>) => void]> = [
    ["close: the connection ends without an answer", 5, (r) => assert.deepEqual(r, { data: "", end: "fin" })],
    ["reset: the connection is reset", 6, (r) => assert.equal(r.end, "reset")],
    ["hang: the request stays unanswered", 7, (r) => assert.deepEqual(r, { data: "", end: "timeout" })],
    ["busy: status, type and body are replaced", 12, (r) => {
      assert.match(r.data, /^HTTP\/1\.1 503 /);
      assert.match(r.data, /content-type: text\/html/i);
      assert.ok(r.data.endsWith("\r\n\r\nbusy"));
    }],
  ];
  for (const [name, host, expect] of faults) {
    it(name, async () => expect(await rawGet(at(host), port, "/hkey", 500)));
  }

  it("slow: answers after the delay", async () => {
    const r = await get(at(4), port, "/hkey");
    assert.equal(bodyOf(r), keyOf("slow"));
    assert.ok(r.ms >= 290, `answered after ${r.ms} ms`);
  });

  it("endless: the body keeps coming", async () => {
    const r = await get(at(8), port, "/hkey", 5000, 20_000);
    assert.ok("error" in r && r.error.startsWith("read "), JSON.stringify(r));
  });

  it("a fault limited by count passes after its uses", async () => {
    assert.equal((await rawGet(at(9), port, "/hkey")).end, "fin");
    assert.equal(bodyOf(await get(at(9), port, "/hkey")), keyOf("second-try"));
    assert.equal(bodyOf(await get(at(9), port, "/hkey")), keyOf("second-try"));
  });

  it("a fault limited to one address leaves the others alone", async () => {
    assert.equal((await rawGet(at(10), port, "/hkey")).end, "fin");
    assert.equal(bodyOf(await get(at(11), port, "/hkey")), keyOf("one-side"));
  });

  it("a fault on * applies to every path", async () => {
    for (const path of ["/hkey", "/ifconfig"]) {
      const r = await get(at(14), port, path);
      assert.ok(!("error" in r) && r.ms >= 190, `${path}: ${JSON.stringify(r)}`);
    }
  });

  it("logs requests and connections with their outcome", async () => {
    const since = log.lastSeq();
    await get(at(2), port, "/hkey");
    await rawGet(at(5), port, "/hkey");
    const entries = log.entries({ since });
    const requests = entries.filter((e) => e.event === "request");
    assert.deepEqual(requests.map((e) => [e.drone, e.path, e.outcome]), [["alpha", "/hkey", "answered"], ["closer", "/hkey", "closed"]]);
    assert.equal(requests[0]!.local, `${at(2)}:${port}`);
    assert.equal(entries.filter((e) => e.event === "connect").length, 2);
  });

  async function call(method: string, path: string, body?: unknown): Promise<{ status: number; json: any }> {
    return new Promise((resolve, reject) => {
      const req = request({ host: "127.0.0.1", port: controlPort, path, method, agent: false }, (res) => {
        let text = "";
        res.on("data", (c) => (text += c));
        res.on("end", () => resolve({ status: res.statusCode ?? 0, json: JSON.parse(text) }));
      });
      req.on("error", reject);
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  }

  describe("control", () => {
    it("shows the fleet", async () => {
      const status = await call("GET", "/status");
      assert.equal(status.json.ready, true);
      assert.equal(status.json.drones, 11);
      const alpha = (await call("GET", "/drones/alpha")).json;
      assert.equal(alpha.hkey, keyOf("alpha"));
      assert.deepEqual(alpha.addresses.map((a: { state: string }) => a.state), ["up", "up"]);
      assert.equal(alpha.keyValid, true);
    });

    it("vanishes and brings back one address", async () => {
      await call("POST", `/drones/alpha/vanish?address=${at(3)}`);
      assert.equal((await rawGet(at(3), port, "/hkey")).end, "refused");
      assert.equal(bodyOf(await get(at(2), port, "/hkey")), keyOf("alpha"));
      const back = await call("POST", "/drones/alpha/appear");
      assert.deepEqual(back.json.addresses.map((a: { state: string }) => a.state), ["up", "up"]);
      assert.equal(bodyOf(await get(at(3), port, "/hkey")), keyOf("alpha"));
    });

    it("changes the key form and faults, and checks them first", async () => {
      const bad = await call("PATCH", "/drones/alpha", { keyForm: "short", faults: { "/hkey": { mode: "sleep" } } });
      assert.equal(bad.status, 400);
      assert.match(bad.json.error, /mode: must be one of/);
      assert.equal(bodyOf(await get(at(2), port, "/hkey")), keyOf("alpha"), "nothing changed");

      await call("PATCH", "/drones/alpha", { keyForm: "short" });
      assert.equal(bodyOf(await get(at(2), port, "/hkey")).length, 31);
      await call("PATCH", "/drones/alpha", { keyForm: "plain", faults: { "/ifconfig": { mode: "close" } } });
      assert.equal((await rawGet(at(2), port, "/ifconfig")).end, "fin");
      await call("PATCH", "/drones/alpha", { faults: { "/ifconfig": null } });
      assert.match(bodyOf(await get(at(2), port, "/ifconfig")), /^eth0: /);
    });

    const refusals: Array<[string, string, number, RegExp]> = [
      ["unknown drone", "/drones/zulu", 404, /no drone "zulu"/],
      ["unknown address", "/drones/alpha/vanish?address=10.9.9.9", 404, /has no address 10\.9\.9\.9/],
      ["unknown vanish mode", "/drones/alpha/vanish?mode=drop", 400, /mode must be one of silent, refuse/],
      ["unknown endpoint", "/reboot", 404, /no control endpoint/],
      ["bad since", "/requests?since=x", 400, /since must be a whole number/],
    ];
    for (const [name, path, status, message] of refusals) {
      it(`refuses ${name}`, async () => {
        const method = path.includes("/vanish") ? "POST" : "GET";
        const r = await call(method, path);
        assert.equal(r.status, status);
        assert.match(r.json.error, message);
      });
    }

    it("reads the request log with filters", async () => {
      const since = log.lastSeq();
      await get(at(2), port, "/hkey");
      await get(at(2), port, "/ifconfig");
      const r = await call("GET", `/requests?since=${since}&path=/hkey&drone=alpha`);
      assert.deepEqual(r.json.entries.map((e: { path: string }) => e.path), ["/hkey"]);
    });
  });
});

describe("timeline", () => {
  it("brings drones up and down at their times, counted from ready", async () => {
    const { fleet } = await startFleet([
      { id: "late", appearAtMs: 300, addresses: one(40) },
      { id: "brief", vanishAtMs: 300, vanishMode: "refuse", addresses: one(41) },
      { id: "partly", addresses: [{ ip: at(42), iface: "eth0" }, { ip: at(43), iface: "wlan0", vanishAtMs: 300 }] },
    ]);
    try {
      assert.equal((await rawGet(at(40), port, "/hkey")).end, "refused");
      assert.equal(bodyOf(await get(at(41), port, "/hkey")), fleet.get("brief").hkey);
      assert.equal(bodyOf(await get(at(43), port, "/hkey")), fleet.get("partly").hkey);
      await sleep(500);
      assert.equal(bodyOf(await get(at(40), port, "/hkey")), fleet.get("late").hkey);
      assert.equal((await rawGet(at(41), port, "/hkey")).end, "refused");
      assert.equal(fleet.get("brief").addressState.get(at(41)), "refusing");
      assert.equal(bodyOf(await get(at(42), port, "/hkey")), fleet.get("partly").hkey);
      assert.equal(fleet.get("partly").addressState.get(at(43)), "gone");
    } finally {
      await fleet.stop();
    }
  });

  it("fails to start with a clear reason when an address is missing", async () => {
    const log = new RequestLog(null);
    const fleet = new Fleet(parseScenario({ drones: [{ id: "far", addresses: [{ ip: "192.0.2.77", iface: "eth0" }] }] }), {
      ports: { agent: port, web: port + 1, module: port + 2 },
      provisioner: new NoProvisioner(),
      log,
    });
    await assert.rejects(fleet.start(), /drone "far" cannot listen on 192\.0\.2\.77: EADDRNOTAVAIL \(the address does not exist here/);
    await fleet.stop();
  });
});
