import assert from "node:assert/strict";
import { isIPv4 } from "node:net";
import { describe, it } from "node:test";
import { dottedMask, hexMask } from "../src/address.js";
import { renderIfconfig, type IfconfigStyle, type InterfaceView } from "../src/ifconfig.js";

// How a client reads the listing: interface headers start at the first column,
// "inet " lines give address and mask (dotted or 0x), loopback "lo" is
// skipped. Kept small and separate from the renderer so that a change in the
// rendered text that a client would misread makes these tests fail.
function readListing(text: string): { names: Record<string, string>; networks: string[] } {
  const names: Record<string, string> = {};
  const networks: string[] = [];
  let current = "";
  for (let line of text.split("\n")) {
    if (line.endsWith("\r")) line = line.slice(0, -1);
    if (line !== "" && !/^\s/.test(line)) {
      const colon = line.indexOf(":");
      if (colon < 0) continue;
      current = line.slice(0, colon).trim();
      while (current.startsWith("<pre>")) current = current.slice(5);
      continue;
    }
    const t = line.trim();
    if (!t.startsWith("inet ") || current === "" || current === "lo") continue;
    const words = t.slice(5).trim().split(/\s+/);
    if (!isIPv4(words[0]!)) continue;
    names[words[0]!] = current;
    const at = words.indexOf("netmask");
    if (at < 0 || at === words.length - 1) continue;
    const maskText = words[at + 1]!;
    let mask: number;
    if (isIPv4(maskText)) mask = maskText.split(".").reduce((a, o) => a * 256 + Number(o), 0);
    else {
      let hex = maskText;
      while (hex.startsWith("0x")) hex = hex.slice(2);
      if (!/^\+?[0-9a-fA-F]{1,8}$/.test(hex)) continue;
      mask = parseInt(hex, 16);
    }
    const ones = mask.toString(2).padStart(32, "0");
    if (!/^1*0*$/.test(ones)) continue;
    const prefix = ones.indexOf("0") < 0 ? 32 : ones.indexOf("0");
    const base = words[0]!.split(".").reduce((a, o) => a * 256 + Number(o), 0);
    const net = prefix === 0 ? 0 : Math.floor(base / 2 ** (32 - prefix)) * 2 ** (32 - prefix);
    const text = `${[24, 16, 8, 0].map((s) => Math.floor(net / 2 ** s) % 256).join(".")}/${prefix}`;
    if (!networks.includes(text)) networks.push(text);
  }
  return { names, networks };
}

const drone: InterfaceView[] = [
  { name: "eth0", inet: [{ ip: "10.0.5.30", prefix: 24 }, { ip: "10.20.30.42", prefix: 24 }], inet6: [{ ip: "fd00:5::30", prefix: 64 }] },
  { name: "wlan0", inet: [{ ip: "192.168.7.30", prefix: 24 }], inet6: [] },
  { name: "tailscale0", inet: [{ ip: "100.96.7.31", prefix: 32 }], inet6: [] },
  { name: "usb0", inet: [{ ip: "192.168.42.1", prefix: 23 }], inet6: [] },
  { name: "wlan1", inet: [], inet6: [], down: true },
];
const names = { "10.0.5.30": "eth0", "10.20.30.42": "eth0", "192.168.7.30": "wlan0", "100.96.7.31": "tailscale0", "192.168.42.1": "usb0" };
const networks = ["10.0.5.0/24", "10.20.30.0/24", "100.96.7.31/32", "192.168.42.0/23", "192.168.7.0/24"];

describe("interface listing", () => {
  const styles: Array<[IfconfigStyle, Record<string, string>, string[]]> = [
    [{ format: "linux", wrap: "none", eol: "lf" }, names, networks],
    [{ format: "linux", wrap: "pre", eol: "crlf" }, names, networks],
    // BSD names its loopback lo0, which a client does not skip.
    [{ format: "bsd", wrap: "none", eol: "lf" }, { ...names, "127.0.0.1": "lo0" }, [...networks, "127.0.0.0/8"]],
    [{ format: "bsd", wrap: "pre", eol: "crlf" }, { ...names, "127.0.0.1": "lo0" }, [...networks, "127.0.0.0/8"]],
  ];
  for (const [style, wantNames, wantNetworks] of styles) {
    it(`${style.format}, wrap ${style.wrap}, ${style.eol}: names every address and network`, () => {
      const text = renderIfconfig("seed", drone, style, 12);
      const got = readListing(text);
      assert.deepEqual(got.names, wantNames);
      assert.deepEqual([...got.networks].sort(), [...wantNetworks].sort());
    });
  }

  it("writes masks dotted in Linux style and in hexadecimal in BSD style", () => {
    const linux = renderIfconfig("seed", drone, { format: "linux", wrap: "none", eol: "lf" });
    const bsd = renderIfconfig("seed", drone, { format: "bsd", wrap: "none", eol: "lf" });
    assert.match(linux, /inet 10\.0\.5\.30 {2}netmask 255\.255\.255\.0 {2}broadcast 10\.0\.5\.255/);
    assert.doesNotMatch(linux, /netmask 0x/);
    assert.match(bsd, /inet 10\.0\.5\.30 netmask 0xffffff00 broadcast 10\.0\.5\.255/);
    assert.match(bsd, /inet 192\.168\.42\.1 netmask 0xfffffe00/);
    assert.doesNotMatch(bsd, /netmask 255\./);
  });

  it("lists a second IPv4 address of an interface as an alias in Linux style", () => {
    const linux = renderIfconfig("seed", drone, { format: "linux", wrap: "none", eol: "lf" });
    assert.match(linux, /^eth0:1: flags=4163<UP,BROADCAST,RUNNING,MULTICAST> {2}mtu 1500\n {8}inet 10\.20\.30\.42 {2}netmask/m);
    const bsd = renderIfconfig("seed", drone, { format: "bsd", wrap: "none", eol: "lf" });
    assert.doesNotMatch(bsd, /eth0:1/);
  });

  it("wraps in <pre> and ends lines with CR LF when asked", () => {
    const text = renderIfconfig("seed", drone, { format: "linux", wrap: "pre", eol: "crlf" });
    assert.ok(text.startsWith("<pre>eth0: flags="));
    assert.ok(text.trimEnd().endsWith("</pre>"));
    const lines = text.split("\n").slice(0, -2);
    assert.ok(lines.every((l) => l.endsWith("\r")));
  });

  it("keeps MAC addresses stable per drone and apart between drones", () => {
    const a1 = renderIfconfig("drone-a", drone, { format: "linux", wrap: "none", eol: "lf" });
    const a2 = renderIfconfig("drone-a", drone, { format: "linux", wrap: "none", eol: "lf" });
    const b = renderIfconfig("drone-b", drone, { format: "linux", wrap: "none", eol: "lf" });
    const macs = (t: string) => [...t.matchAll(/ether (\S+)/g)].map((m) => m[1]);
    assert.deepEqual(macs(a1), macs(a2));
    assert.notDeepEqual(macs(a1), macs(b));
  });

  const masks: Array<[number, string, string]> = [
    [0, "0.0.0.0", "0x00000000"],
    [21, "255.255.248.0", "0xfffff800"],
    [24, "255.255.255.0", "0xffffff00"],
    [31, "255.255.255.254", "0xfffffffe"],
    [32, "255.255.255.255", "0xffffffff"],
  ];
  for (const [prefix, dotted, hex] of masks) {
    it(`writes the /${prefix} mask as ${dotted} and ${hex}`, () => {
      assert.equal(dottedMask(prefix), dotted);
      assert.equal(hexMask(prefix), hex);
    });
  }
});
