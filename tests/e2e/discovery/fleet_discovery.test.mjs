// Discovery end to end: vuvictl in the lab's station against the default
// simulated fleet. One lab run, in order:
//   1. one-shot list_drones and discover_drone (records, order, faulty agents,
//      a hostile routes file replaced);
//   2. discover_drone through a session (typed forms, key forms, retries,
//      silent and refusing addresses, typed-address errors);
//   3. one long session: the background sweep finds the routed network, the
//      gateway search finds the gateway network (trace), a vanished drone
//      ages out after 45 s, one gateway search per 60 s;
//   4. the routes file the session left, and two new processes side by side,
//      one with that file and one without, while the gateway search is made
//      blind: only the remembered routes lead to the gateway network.
//
//   node fleet_discovery.test.mjs [PATH/TO/vuvictl]      (root; exits 77 without)
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Lab, S, ipv4, isRememberable, skipUnlessRoot, vuvictlPath } from '../lib/lab.mjs';

skipUnlessRoot('discovery end-to-end tests');
const vuvictl = vuvictlPath();

// One-way delays of the lab's slow links. The core's connect latency
// includes the time its runtime takes to start and finish a few hundred other
// probes (up to about 25 ms on a busy machine), and the first connect over
// Wi-Fi waits for ARP (two round trips). With the lab defaults (3 ms, 20 ms)
// cable, Wi-Fi and overlay swap places now and then; these delays keep
// "fastest first" about the network, not the scheduler.
const WIFI_DELAY_MS = 25;
const OVERLAY_DELAY_MS = 100;

const OWN_NETWORKS = ['10.0.5.0/24', '192.168.7.0/24', '100.96.7.0/24'];
const APP_DIR = 'com.kalveron.vuvi';
const ROUTES_FILE = 'discovery-routes.json';
const NO_EXTRA = { extraCidrs: [] };

// What one scan of the station's own networks must answer, per drone of
// default.json: its routes as [address, iface, medium], fastest first
// (cable, then Wi-Fi, then the overlay). The overlay is not a LAN: public.
const OWN_NETWORK_DRONES = {
  alpha: [['10.0.5.30', 'eth0', 'ethernet'], ['192.168.7.30', 'wlan0', 'wifi']],
  bravo: [['192.168.7.31', 'wlan0', 'wifi'], ['100.96.7.31', 'tailscale0', 'public']],
  charlie: [['10.0.5.32', 'eth0', 'ethernet']],
  delta: [['192.168.7.33', 'wlan0', 'wifi']],
  hotel: [['100.96.7.22', 'tailscale0', 'public']],
  india: [['100.96.7.40', 'tailscale0', 'public']],
  juliet: [['10.0.5.34', 'eth0', 'ethernet']],
  kilo: [['192.168.7.35', 'wlan0', 'wifi']],
  lima: [['10.0.5.36', 'eth0', 'ethernet']],
  mike: [['192.168.7.37', 'wlan0', 'wifi']],
  november: [['10.0.5.38', 'enp1s0', 'ethernet'], ['192.168.7.38', 'wlp2s0', 'wifi']],
  oscar: [['10.0.5.42', 'eth0', 'ethernet']],
  papa: [['10.0.5.56', '', 'unknown']], // its listing is a sign-in page
};
// Agents that answer no identity key (or none at all): never a drone.
const NOT_DRONES = ['bad-short', 'bad-long', 'bad-char', 'bad-html', 'bad-close', 'printer'];

const lab = new Lab('vuvi-lab-e2e-disc', { prefix: 'vuvi-lab-e2e-' });
let fleet; // id -> the simulator's view, read after lab/up
const keyOf = (id) => fleet.get(id).hkey;
const idOfKey = (hkey) => [...fleet.values()].find((d) => d.hkey === hkey)?.id ?? hkey;
let firstAt; // when the session's first list_drones answered (its gateway search began)
let routesDataHome; // the data directory whose routes file the session left

before(async () => {
  lab.up('default.json', [
    '--wifi-delay-ms', String(WIFI_DELAY_MS),
    '--overlay-delay-ms', String(OVERLAY_DELAY_MS),
  ]);
  fleet = await lab.fleet();
});
after(() => lab.down());

// --- checks shared by every answer ----------------------------------------------

function checkDroneRecord(drone) {
  assert.deepEqual(Object.keys(drone), ['hkey', 'routes', 'online', 'last_seen_s']);
  assert.match(drone.hkey, /^[0-9a-f]{32}$/);
  assert.equal(drone.online, true);
  assert.ok(Number.isInteger(drone.last_seen_s) && drone.last_seen_s >= 0, `last_seen_s ${drone.last_seen_s}`);
  assert.ok(drone.routes.length > 0);
  for (const route of drone.routes) {
    assert.deepEqual(Object.keys(route), ['address', 'latency_ms', 'reachable', 'iface', 'medium']);
    assert.ok(Number.isInteger(route.latency_ms) && route.latency_ms >= 0, `latency_ms ${route.latency_ms}`);
    assert.equal(route.reachable, true);
    assert.equal(typeof route.iface, 'string');
    assert.ok(['ethernet', 'wifi', 'public', 'unknown'].includes(route.medium), route.medium);
  }
}

// The shape every list_drones answer has, whatever the fleet did meanwhile.
function checkListAnswer(answer) {
  assert.deepEqual(Object.keys(answer), ['subnets', 'drones']);
  for (const s of answer.subnets) assert.match(s, /^\d+\.\d+\.\d+\.\d+\/\d+$/);
  assert.equal(new Set(answer.subnets).size, answer.subnets.length, `duplicate subnets: ${answer.subnets}`);
  assert.deepEqual(answer.subnets.slice(0, 3).sort(), [...OWN_NETWORKS].sort(), 'own networks come first');
  const keys = answer.drones.map((d) => d.hkey);
  assert.deepEqual(keys, [...keys].sort(), 'drones sorted by hkey');
  assert.equal(new Set(keys).size, keys.length, 'one record per drone');
  for (const drone of answer.drones) {
    checkDroneRecord(drone);
    assert.ok(drone.last_seen_s <= 45, `${idOfKey(drone.hkey)} answered ${drone.last_seen_s} s after it was seen`);
    const latencies = drone.routes.map((r) => r.latency_ms);
    assert.deepEqual(latencies, [...latencies].sort((a, b) => a - b), `${idOfKey(drone.hkey)}: routes fastest first`);
    assert.equal(new Set(drone.routes.map((r) => r.address)).size, drone.routes.length);
  }
  for (const id of NOT_DRONES) assert.ok(!keys.includes(keyOf(id)), `${id} is no drone`);
}

const byKey = (answer) => new Map(answer.drones.map((d) => [d.hkey, d]));
const routeTriples = (drone) => drone.routes.map((r) => [r.address, r.iface, r.medium]);

// Drones whose presence changed while a call ran (lima and mike switch on a
// timer) are left out of exact comparisons.
function presentThroughout(atStart, atEnd) {
  const ids = new Set();
  for (const [id, d] of atStart) if (d.present && atEnd.get(id)?.present) ids.add(id);
  const unsure = new Set([...atStart.keys()].filter((id) => atStart.get(id).present !== atEnd.get(id)?.present));
  return { ids, unsure };
}

// --- 1. one-shot -----------------------------------------------------------------

describe('one-shot vuvictl', () => {
  test('list_drones finds the own-network fleet: one drone per key, routes fastest first, interfaces from the listing', async (t) => {
    const fleetBefore = await lab.fleet();
    const dataHome = lab.tempDir('oneshot');
    // A routes file that is damaged (text after the object) loads as empty:
    // its route must not survive into the file the scan writes.
    mkdirSync(path.join(dataHome, APP_DIR));
    const hostile = { routes: [{ address: '10.0.5.200', subnet: { base: '10.0.5.0', prefix: 24 }, hkey: 'f'.repeat(32), last_seen: Math.floor(Date.now() / 1000) }] };
    writeFileSync(path.join(dataHome, APP_DIR, ROUTES_FILE), `${JSON.stringify(hostile)}\nx`);

    const startedS = Math.floor(Date.now() / 1000);
    const run = await lab.run([vuvictl, 'list_drones', JSON.stringify(NO_EXTRA)], { env: { XDG_DATA_HOME: dataHome } });
    const fleetAfter = await lab.fleet();
    assert.equal(run.code, 0, run.stderr);
    assert.equal(run.stderr, '');
    t.diagnostic(`one-shot list_drones: ${(run.ms / S).toFixed(2)} s`);
    assert.ok(run.stdout.endsWith('\n') && run.stdout.indexOf('\n') === run.stdout.length - 1, 'one line of JSON');
    const answer = JSON.parse(run.stdout);
    checkListAnswer(answer);

    const { ids, unsure } = presentThroughout(fleetBefore, fleetAfter);
    const expected = Object.keys(OWN_NETWORK_DRONES).filter((id) => ids.has(id));
    const found = answer.drones.map((d) => idOfKey(d.hkey)).filter((id) => !unsure.has(id));
    assert.deepEqual(found.sort(), expected.sort(), 'the drones on the own networks, nothing else');
    for (const drone of answer.drones) {
      const id = idOfKey(drone.hkey);
      if (unsure.has(id)) continue;
      assert.deepEqual(routeTriples(drone), OWN_NETWORK_DRONES[id], `routes of ${id}`);
      assert.equal(drone.last_seen_s, 0, `${id} was just found`);
    }
    assert.deepEqual(answer.subnets.slice(0, 3), OWN_NETWORKS, 'the station lists eth0, wlan0, tailscale0 in this order');

    // The hostile file was replaced by the routes of this scan.
    const routes = readRoutesFile(dataHome);
    const answered = answer.drones.flatMap((d) => d.routes.map((r) => r.address)).filter(isRememberable);
    assert.deepEqual(routes.map((r) => r.address).sort(), answered.sort());
    checkRememberedRoutes(routes, startedS);
  });

  test('discover_drone answers the record on stdout, a typed-address error on stderr', async () => {
    const dataHome = lab.tempDir('oneshot-discover');
    const env = { XDG_DATA_HOME: dataHome };
    const [good, bad] = await Promise.all([
      lab.run([vuvictl, 'discover_drone', JSON.stringify({ address: '10.0.5.30' })], { env }),
      lab.run([vuvictl, 'discover_drone', JSON.stringify({ address: 'ftp://10.0.5.30' })], { env }),
    ]);
    assert.equal(good.code, 0, good.stderr);
    const drone = JSON.parse(good.stdout);
    assert.deepEqual(withoutLatency(drone), exactDiscovered(keyOf('alpha'), '10.0.5.30'));
    assert.equal(bad.code, 1);
    assert.equal(bad.stdout, '');
    assert.equal(bad.stderr, 'only HTTP device addresses are supported\n');
    assert.ok(!existsSync(path.join(dataHome, APP_DIR, ROUTES_FILE)), 'discover_drone remembers nothing');
  });
});

function exactDiscovered(hkey, address) {
  return { hkey, routes: [{ address, latency_ms: 'any', reachable: true, iface: '', medium: 'public' }], online: true, last_seen_s: 0 };
}

function withoutLatency(drone) {
  checkDroneRecord(drone);
  return { ...drone, routes: drone.routes.map((r) => ({ ...r, latency_ms: 'any' })) };
}

// --- the routes file ---------------------------------------------------------------

function readRoutesFile(dataHome) {
  const dir = path.join(dataHome, APP_DIR);
  const text = readFileSync(path.join(dir, ROUTES_FILE), 'utf8');
  const file = JSON.parse(text);
  assert.deepEqual(Object.keys(file), ['routes']);
  // The exact layout: two-space pretty form, members in this order, no final line break.
  const canonical = {
    routes: file.routes.map((r) => ({
      address: r.address,
      subnet: { base: r.subnet.base, prefix: r.subnet.prefix },
      hkey: r.hkey,
      last_seen: r.last_seen,
    })),
  };
  assert.equal(text, JSON.stringify(canonical, null, 2), 'routes file layout');
  assert.deepEqual(readdirSync(dir), [ROUTES_FILE], 'no temporary file left behind');
  return file.routes;
}

// Every remembered route: a private or shared address of the drone that owns
// it, in the network its listing gives, seen during this test.
function checkRememberedRoutes(routes, sinceS) {
  const nowS = Math.floor(Date.now() / 1000);
  const owners = new Map();
  for (const d of fleet.values()) for (const a of d.addresses) owners.set(a.ip, { hkey: d.hkey, prefix: a.prefix });
  assert.equal(new Set(routes.map((r) => r.address)).size, routes.length, 'one route per address');
  for (const r of routes) {
    assert.ok(ipv4(r.address) !== null && isRememberable(r.address), `remembered ${r.address}`);
    const owner = owners.get(r.address);
    assert.ok(owner, `${r.address} belongs to a drone`);
    assert.equal(r.hkey, owner.hkey, `key at ${r.address}`);
    const base = ipv4(r.address) & ((0xffffffff << (32 - owner.prefix)) >>> 0);
    const baseText = [base >>> 24, (base >>> 16) & 255, (base >>> 8) & 255, base & 255].join('.');
    assert.deepEqual(r.subnet, { base: baseText, prefix: owner.prefix }, `network of ${r.address}`);
    assert.ok(r.last_seen >= sinceS - 1 && r.last_seen <= nowS + 1, `last_seen ${r.last_seen} of ${r.address}`);
  }
}

// --- 2. discover_drone through a session ----------------------------------------------

const SILENT = '10.0.5.99'; // swallows every packet: both 10 s attempts run out

describe('session', () => {
  let session;
  let dataHome;
  let sessionStartS;
  let silentAnswer; // pending while the rest runs
  let first; // the first list_drones answer
  const answers = []; // every later list_drones answer, in order

  before(() => {
    dataHome = lab.tempDir('session');
    sessionStartS = Math.floor(Date.now() / 1000);
    session = lab.session(vuvictl, { dataHome, trace: true });
  });
  after(async () => {
    if (session) await session.close();
  });

  test('discover_drone: typed forms reach port 5050, key forms, a second attempt, exact errors', async () => {
    // kilo drops its next /hkey request: the answer comes from the second attempt.
    await lab.ctl('PATCH', '/drones/kilo', { faults: { '/hkey': { mode: 'close', count: 1 } } });
    silentAnswer = session.call('discover_drone', { address: SILENT }, 40 * S);
    const alpha = keyOf('alpha');
    const cases = [
      ['10.0.5.30', alpha, '10.0.5.30'],
      ['  10.0.5.30 \t', alpha, '10.0.5.30'],
      ['10.0.5.30:8080', alpha, '10.0.5.30'],
      ['http://10.0.5.30:8080/status', alpha, '10.0.5.30'],
      ['https://10.0.5.30/', alpha, '10.0.5.30'],
      ['192.168.7.30', alpha, '192.168.7.30'],
      ['fd00:5::30', alpha, 'fd00:5::30'],
      ['http://[FD00:5:0:0::30]:8080/x', alpha, 'fd00:5::30'],
      ['192.168.7.33', keyOf('delta'), '192.168.7.33'], // upper case with a line feed
      ['10.20.30.41', keyOf('foxtrot'), '10.20.30.41'], // padded, on the routed network
      ['192.168.7.35', keyOf('kilo'), '192.168.7.35'],
      ['10.0.5.50', 'no drone answered at 10.0.5.50:5050'], // 31 characters
      ['192.168.7.53', 'no drone answered at 192.168.7.53:5050'], // sign-in page
      ['10.0.5.55', 'no drone answered at 10.0.5.55:5050'], // port 5050 refuses
      ['', 'enter a hostname or IP address'],
      ['http://', 'enter a valid hostname or IP address'],
      ['ftp://10.0.5.30', 'only HTTP device addresses are supported'],
      ['admin@10.0.5.30', 'an address cannot contain credentials'],
      ['dr_one', 'not an address: dr_one'],
    ];
    const results = await Promise.all(cases.map(([address]) => session.call('discover_drone', { address }, 30 * S)));
    for (const [i, [address, keyOrError, route]] of cases.entries()) {
      const r = results[i];
      if (route === undefined) {
        assert.equal(r.error, keyOrError, `error for "${address}"`);
        assert.ok(!('ok' in r));
      } else {
        assert.ok(r.ok, `"${address}": ${r.error}`);
        assert.deepEqual(withoutLatency(r.ok), exactDiscovered(keyOrError, route), `record for "${address}"`);
      }
    }
    const kilo = results[cases.findIndex(([a]) => a === '192.168.7.35')].ok;
    assert.ok(kilo.routes[0].latency_ms >= 150, `kilo's latency ${kilo.routes[0].latency_ms} ms includes the 150 ms pause`);
    const refused = results[cases.findIndex(([a]) => a === '10.0.5.55')];
    assert.ok(refused.ms < 3 * S, `a refusing address fails fast (${Math.round(refused.ms)} ms)`);
  });

  test('list_drones: the background sweep finds the routed network, the gateway search the gateway network', async (t) => {
    first = (await session.call('list_drones', NO_EXTRA, 60 * S)).ok;
    checkListAnswer(first);
    const firstKeys = new Set(first.drones.map((d) => d.hkey));
    for (const id of ['echo', 'foxtrot', 'golf']) assert.ok(!firstKeys.has(keyOf(id)), `${id} is not on an own network`);
    firstAt = performance.now();

    await sleep(12 * S);
    const second = await session.call('list_drones', NO_EXTRA, 60 * S);
    answers.push(second);
    const answer = second.ok;
    checkListAnswer(answer);
    const drones = byKey(answer);
    const expectRoutes = {
      echo: [['10.20.30.40', 'eth0', 'ethernet']],
      foxtrot: [['10.20.30.41', 'usb0', 'ethernet']],
      golf: [['172.20.0.21', 'eth0', 'ethernet']],
    };
    for (const [id, routes] of Object.entries(expectRoutes)) {
      const drone = drones.get(keyOf(id));
      assert.ok(drone, `${id} is answered on the later call`);
      assert.deepEqual(routeTriples(drone), routes, `routes of ${id}`);
      assert.ok(drone.last_seen_s > 0, `${id} was seen by background work, ${drone.last_seen_s} s ago`);
    }
    // Found by the scan and by background work: merged, seen just now.
    const oscar = drones.get(keyOf('oscar'));
    assert.deepEqual(routeTriples(oscar).sort(), [['10.0.5.42', 'eth0', 'ethernet'], ['10.20.30.42', 'eth0', 'ethernet']]);
    assert.equal(oscar.last_seen_s, 0);
    const hotel = drones.get(keyOf('hotel'));
    assert.deepEqual(routeTriples(hotel), [['172.20.0.22', 'wlan0', 'wifi'], ['100.96.7.22', 'tailscale0', 'public']]);
    assert.equal(hotel.last_seen_s, 0);

    // Learned (the site network from echo's listing), live (the gateway network).
    for (const n of ['10.20.30.0/24', '172.20.0.0/24']) assert.ok(answer.subnets.includes(n), `subnets lists ${n}`);
  });

  test('the gateway search traces its passes: the gateway network answered and was swept', async () => {
    // The search began with the first call; wait for its fifth pass.
    await waitFor(() => session.traceLines(/^pass /).length >= 5, 40 * S, 'five gateway passes');
    const TIME = String.raw`(\d+(?:\.\d*[1-9])?)(s|ms|µs|ns)`;
    const gateway = session.traceLines(/^gateway of /);
    assert.equal(gateway.length, 1, gateway.map((t) => t.text).join('\n'));
    assert.match(gateway[0].text, new RegExp(`^gateway of 172\\.20\\.0\\.0/24 answered at ${TIME}$`));
    const swept = session.traceLines(/^swept /);
    assert.equal(swept.length, 1);
    assert.match(swept[0].text, new RegExp(`^swept 172\\.20\\.0\\.0/24: 2 drones at ${TIME}$`));

    // 528 candidates less 192.168.7.0/24, the station's own; after the first
    // pass the gateway network is live and known, so one fewer.
    const candidates = 527;
    const passes = session.traceLines(/^pass /).slice(0, 5);
    const expected = [
      ['(1, Echo)', candidates, 1],
      ['(1, Tcp(80))', candidates - 1, 0],
      ['(254, Echo)', candidates - 1, 0],
      ['(254, Tcp(80))', candidates - 1, 0],
      ['(1, Tcp(443))', candidates - 1, 0],
    ];
    let previous = 0;
    for (const [i, [name, probes, live]] of expected.entries()) {
      const m = new RegExp(`^pass (\\(.*\\)): (\\d+) probes, (\\d+) live networks, ${TIME}$`).exec(passes[i].text);
      assert.ok(m, passes[i].text);
      assert.deepEqual([m[1], Number(m[2]), Number(m[3])], [name, probes, live], passes[i].text);
      const seconds = toSeconds(m[4], m[5]);
      assert.ok(seconds >= previous, 'pass times count from the start of the search');
      previous = seconds;
    }
    assert.ok(gateway[0].at <= swept[0].at && swept[0].at <= passes[0].at, 'answered, swept, then the pass ends');
  });

  test('a drone that vanishes is answered with a growing last_seen_s, then dropped after 45 s; one gateway search per 60 s', async (t) => {
    const echo = keyOf('echo');
    await lab.ctl('POST', '/drones/echo/vanish');
    const vanishedAt = performance.now();
    const sightings = []; // [answer time, last_seen_s] while echo is still answered
    let droppedAt = null;
    let droppedAfter = null; // the sighting before it was dropped
    const deadline = vanishedAt + (45 + 40) * S;
    // Keep calling until echo has been dropped and a call came more than 60 s
    // after the first one (that call starts the second gateway search).
    while (performance.now() < deadline) {
      const r = await session.call('list_drones', NO_EXTRA, 60 * S);
      answers.push(r);
      checkListAnswer(r.ok);
      const d = byKey(r.ok).get(echo);
      // A routed drone that stays is found again by the next sweeps, so it
      // never ages out.
      assert.ok(byKey(r.ok).has(keyOf('foxtrot')), 'foxtrot is answered on every call');
      if (d) {
        sightings.push([r.at, d.last_seen_s]);
      } else if (droppedAt === null) {
        droppedAt = r.at;
        droppedAfter = sightings.at(-1);
      }
      if (droppedAt !== null && r.sentAt > firstAt + 62 * S) break;
      await sleep(2 * S);
    }
    t.diagnostic(`echo after it vanished: ${sightings.map(([at, age]) => `${age} s at +${((at - vanishedAt) / S).toFixed(1)} s`).join(', ')}; dropped at +${droppedAt === null ? '-' : ((droppedAt - vanishedAt) / S).toFixed(1)} s`);
    assert.ok(droppedAt !== null, `echo is still answered ${Math.round((performance.now() - vanishedAt) / S)} s after it vanished`);
    assert.ok(sightings.length >= 3, `echo answered ${sightings.length} times after it vanished`);
    // A sweep running when echo vanished may have seen it last; from the
    // second sighting on, no sweep can: its age grows with the clock.
    for (let i = 2; i < sightings.length; i++) {
      const [at0, age0] = sightings[i - 1];
      const [at1, age1] = sightings[i];
      const clock = (at1 - at0) / S;
      assert.ok(Math.abs(age1 - age0 - clock) <= 2, `last_seen_s ${age0} -> ${age1} over ${clock.toFixed(1)} s`);
    }
    // Dropped once its age passed 45 s, not before.
    const [lastAt, lastAge] = droppedAfter;
    const ageWhenDropped = lastAge + (droppedAt - lastAt) / S;
    assert.ok(ageWhenDropped > 44, `echo was dropped at an age of about ${ageWhenDropped.toFixed(1)} s`);

    // One search per 60 s: the second search began more than 60 s after the
    // first, although calls came every few seconds.
    await waitFor(() => session.traceLines(/^pass \(1, Echo\)/).length >= 2, 30 * S, 'a second gateway search');
    const starts = session.traceLines(/^pass \(1, Echo\)/).map((t) => {
      const m = /, (\d+(?:\.\d+)?)(s|ms|µs|ns)$/.exec(t.text);
      return t.at - toSeconds(m[1], m[2]) * S;
    });
    assert.equal(starts.length, 2, 'exactly two searches');
    t.diagnostic(`gateway searches began ${((starts[1] - starts[0]) / S).toFixed(1)} s apart`);
    assert.ok(starts[1] - starts[0] >= 59.5 * S, `second search ${((starts[1] - starts[0]) / S).toFixed(1)} s after the first`);
    assert.ok(
      answers.filter((a) => a.at < starts[0] + 59 * S).length >= 3,
      'several calls within the 60 s started no search of their own',
    );
    assert.equal(session.traceLines(/^gateway of /).length, 1, 'a live network is not reported again');
  });

  test('subnets lists the own, learned, live and remembered networks', async () => {
    const answer = answers.at(-1).ok;
    const routes = JSON.parse(readFileSync(path.join(dataHome, APP_DIR, ROUTES_FILE), 'utf8')).routes;
    const remembered = routes.map((r) => `${r.subnet.base}/${r.subnet.prefix}`);
    for (const n of [...OWN_NETWORKS, '10.20.30.0/24', '172.20.0.0/24', ...remembered]) {
      assert.ok(answer.subnets.includes(n), `subnets lists ${n}: ${answer.subnets}`);
    }
  });

  test('a silent address fails after both 10 s attempts', async (t) => {
    const r = await silentAnswer;
    t.diagnostic(`silent address: ${(r.ms / S).toFixed(2)} s`);
    assert.equal(r.error, `no drone answered at ${SILENT}:5050`);
    assert.ok(r.ms >= 20 * S && r.ms < 26 * S, `took ${(r.ms / S).toFixed(1)} s`);
  });

  test('the session ends cleanly and leaves its routes on disk', async () => {
    const { code } = await session.close();
    assert.deepEqual({ code, stray: session.strayLines }, { code: 0, stray: [] });
    session = null;
    const routes = readRoutesFile(dataHome);
    checkRememberedRoutes(routes, sessionStartS);
    const remembered = new Set(routes.map((r) => r.address));
    const answered = [first, ...answers.map((a) => a.ok)].flatMap((a) => a.drones.flatMap((d) => d.routes.map((r) => r.address)));
    for (const a of answered.filter(isRememberable)) assert.ok(remembered.has(a), `${a} was remembered`);
    for (const a of ['10.20.30.40', '10.20.30.41', '10.20.30.42', '172.20.0.21', '172.20.0.22', '100.96.7.31']) {
      assert.ok(remembered.has(a), `${a} is remembered`);
    }
    assert.ok(!routes.some((r) => r.address.includes(':')), 'no IPv6 routes');
    routesDataHome = dataHome;
  });
});

// --- 4. the next process ---------------------------------------------------------------

describe('next process', () => {
  test('sweeps the remembered addresses first: the gateway network without a gateway search', async () => {
    assert.ok(routesDataHome, 'the session left a routes file');
    // Blind the gateway search: the gateway is a black hole for the station,
    // and hotel's overlay address (whose listing names the gateway network) is off.
    const route = await lab.run(['ip', 'route', 'add', 'blackhole', '172.20.0.1/32']);
    assert.equal(route.code, 0, route.stderr);
    await lab.ctl('POST', '/drones/hotel/vanish?address=100.96.7.22');
    await lab.ctl('POST', '/drones/echo/appear');

    const remembering = lab.session(vuvictl, { dataHome: routesDataHome, trace: true });
    const fresh = lab.session(vuvictl, { dataHome: lab.tempDir('fresh'), trace: true });
    const twoCalls = async (s) => {
      const one = await s.call('list_drones', NO_EXTRA, 60 * S);
      await sleep(10 * S);
      const two = await s.call('list_drones', NO_EXTRA, 60 * S);
      checkListAnswer(one.ok);
      checkListAnswer(two.ok);
      return byKey(two.ok);
    };
    const [withMemory, without] = await Promise.all([twoCalls(remembering), twoCalls(fresh)]);
    const closed = await Promise.all([remembering.close(), fresh.close()]);
    assert.deepEqual(closed.map((c) => c.code), [0, 0]);
    assert.deepEqual([remembering.strayLines, fresh.strayLines], [[], []]);

    for (const s of [remembering, fresh]) {
      assert.deepEqual(s.traceLines(/^gateway of /), [], 'the gateway search found nothing');
    }
    // Both swept in the background (echo is on a routed network)...
    assert.ok(without.has(keyOf('echo')), 'the fresh process swept the routed network');
    assert.ok(withMemory.has(keyOf('echo')));
    // ...but only the remembered routes lead to the gateway network.
    assert.ok(!without.has(keyOf('golf')), 'without the routes file golf cannot be found');
    assert.deepEqual(routeTriples(withMemory.get(keyOf('golf')) ?? { routes: [] }), [['172.20.0.21', 'eth0', 'ethernet']]);
    assert.deepEqual(routeTriples(withMemory.get(keyOf('hotel')) ?? { routes: [] }), [['172.20.0.22', 'wlan0', 'wifi']]);
  });
});

// --- helpers -----------------------------------------------------------------------------

async function waitFor(condition, timeoutMs, what) {
  const until = performance.now() + timeoutMs;
  while (!condition()) {
    if (performance.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(250);
  }
}

function toSeconds(number, unit) {
  return Number(number) * { s: 1, ms: 1e-3, µs: 1e-6, ns: 1e-9 }[unit];
}
