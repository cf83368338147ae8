// A plain TCP connect sweep of one network, for lab/selftest to prove that a
// lab network can be scanned host by host. Run it only inside the lab
// (lab/exec node lab/sweep.mjs ...): it refuses networks outside private and
// shared address space, and more than 4094 hosts.
//
//   node sweep.mjs NETWORK/PREFIX PORT [WIDTH] [TIMEOUT_MS]
//
// Prints each address that accepted a connection, then a summary line.
import net from "node:net";

const [cidr, portText, widthText = "256", timeoutText = "2500"] = process.argv.slice(2);
const m = /^(\d+)\.(\d+)\.(\d+)\.(\d+)\/(\d+)$/.exec(cidr ?? "");
const port = Number(portText);
const width = Number(widthText);
const timeout = Number(timeoutText);
if (!m || !(port > 0 && port < 65536) || !(width >= 1 && width <= 1024) || !(timeout >= 1 && timeout <= 10000)) {
  console.error("usage: node sweep.mjs NETWORK/PREFIX PORT [WIDTH] [TIMEOUT_MS]");
  process.exit(2);
}
const octets = m.slice(1, 5).map(Number);
const prefix = Number(m[5]);
if (octets.some((o) => o > 255) || prefix < 20 || prefix > 30) {
  console.error("sweep.mjs: give a network of prefix 20 to 30");
  process.exit(2);
}
const base = ((octets[0] << 24) | (octets[1] << 16) | (octets[2] << 8) | octets[3]) >>> 0;
const inside = (a, b, bits) => (a >>> (32 - bits)) === (b >>> (32 - bits));
const allowed = [[0x0a000000, 8], [0xac100000, 12], [0xc0a80000, 16], [0x64400000, 10]];
if (!allowed.some(([net, bits]) => inside(base, net, bits))) {
  console.error("sweep.mjs: only private (10/8, 172.16/12, 192.168/16) and shared (100.64/10) networks");
  process.exit(2);
}
const size = 2 ** (32 - prefix);
const first = (base & ~(size - 1)) >>> 0;
const hosts = [];
for (let i = 1; i < size - 1; i++) {
  const a = first + i;
  hosts.push([a >>> 24, (a >>> 16) & 255, (a >>> 8) & 255, a & 255].join("."));
}

function probe(host) {
  return new Promise((resolve) => {
    const socket = net.connect({ host, port });
    const timer = setTimeout(() => finish(false), timeout);
    function finish(open) {
      clearTimeout(timer);
      socket.destroy();
      resolve(open);
    }
    socket.once("connect", () => finish(true));
    socket.once("error", () => finish(false));
  });
}

const started = performance.now();
const open = [];
let next = 0;
async function worker() {
  while (next < hosts.length) {
    const host = hosts[next++];
    if (await probe(host)) open.push(host);
  }
}
await Promise.all(Array.from({ length: Math.min(width, hosts.length) }, worker));
for (const host of open) console.log(host);
console.log(`# ${hosts.length} hosts, ${open.length} open, ${Math.round(performance.now() - started)} ms`);
