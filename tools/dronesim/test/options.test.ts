import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { contains, parseNetwork } from "../src/address.js";
import { parseOptions, UsageError } from "../src/options.js";
import { IpProvisioner, parseLink } from "../src/provision.js";

describe("command line", () => {
  it("reads a lab start-up line", () => {
    const o = parseOptions([
      "--scenario", "s.json", "--provision", "ip", "--link", "cable=10.0.5.0/24,fd00:5::/64", "--link", "wifi=192.168.7.0/24",
      "--control", "unix:/run/x.sock", "--log", "/tmp/r.jsonl", "--port", "agent=15050",
    ]);
    assert.equal(o.scenario, "s.json");
    assert.equal(o.provision, "ip");
    assert.deepEqual(o.links.map((l) => l.dev), ["cable", "wifi"]);
    assert.deepEqual(o.control, { kind: "unix", path: "/run/x.sock" });
    assert.equal(o.ports.agent, 15050);
  });

  const bad: Array<[string[], RegExp]> = [
    [[], /--scenario FILE is required/],
    [["--scenario"], /--scenario needs a value/],
    [["--scenario", "s", "--provision", "ip"], /--provision ip needs at least one --link/],
    [["--scenario", "s", "--provision", "sudo"], /--provision takes none or ip/],
    [["--scenario", "s", "--link", "cable"], /expected DEV=CIDR/],
    [["--scenario", "s", "--link", "cable=10.0.5.0"], /"10\.0\.5\.0" is not a network/],
    [["--scenario", "s", "--link", "a-very-long-device=10.0.5.0/24"], /device name of up to 15/],
    [["--scenario", "s", "--control", "0.0.0.0:7070"], /loopback HOST:PORT/],
    [["--scenario", "s", "--control", "10.0.5.1:7070"], /loopback HOST:PORT/],
    [["--scenario", "s", "--control", "unix:"], /needs a socket path/],
    [["--scenario", "s", "--port", "ftp=21"], /SERVICE one of agent, web, module/],
    [["--scenario", "s", "--port", "agent=70000"], /expected SERVICE=PORT/],
    [["--scenario", "s", "--print", "keys"], /--print takes topology or addresses/],
    [["--scenario", "s", "--verbose"], /unknown option --verbose/],
  ];
  for (const [argv, message] of bad) {
    it(`refuses ${argv.join(" ") || "nothing"}`, () => {
      assert.throws(() => parseOptions(argv), (e: unknown) => e instanceof UsageError && message.test((e as Error).message));
    });
  }
});

describe("address placement", () => {
  const provisioner = new IpProvisioner([parseLink("cable=10.0.5.0/24,fd00:5::/64"), parseLink("lan=10.21.0.0/21")]);

  it("places addresses on the link of their network", () => {
    assert.deepEqual(provisioner.problems(["10.0.5.30", "fd00:5::30", "10.21.7.217", "10.21.0.1"]), []);
  });

  it("names every address that is on no link", () => {
    assert.deepEqual(provisioner.problems(["10.0.6.1", "10.21.8.0", "fd00:6::1"]), [
      "10.0.6.1 is on none of the lab's networks (--link)",
      "10.21.8.0 is on none of the lab's networks (--link)",
      "fd00:6::1 is on none of the lab's networks (--link)",
    ]);
  });

  const networks: Array<[string, string, boolean]> = [
    ["10.21.3.7/21", "10.21.7.255", true],
    ["10.21.3.7/21", "10.21.8.0", false],
    ["0.0.0.0/0", "203.0.113.9", true],
    ["fd00:5::/64", "fd00:5::ffff:1", true],
    ["fd00:5::/64", "fd00:6::1", false],
    ["10.0.0.0/8", "fd00::1", false],
  ];
  for (const [cidr, ip, inside] of networks) {
    it(`${ip} is ${inside ? "" : "not "}in ${cidr}`, () => assert.equal(contains(parseNetwork(cidr)!, ip), inside));
  }
  it("clears host bits of a network", () => assert.deepEqual(parseNetwork("10.21.3.7/21"), { family: 4, base: "10.21.0.0", prefix: 21 }));
});
