// Discovery over slow links (tools/dronesim/scenarios/slow-links.json in the
// standard lab): a delayed Wi-Fi, a Wi-Fi drone whose link is ten times as
// slow as its neighbours', and an overlay whose only drone answers late,
// beside cable drones that answer at once. Once hosts of a network have
// answered, the scan gives that network's silent addresses less than the full
// 2.5 s; every drone the full limit finds must still be found.
//
// Each scan is a fresh vuvictl with no remembered routes (those keep the full
// limit), in three states of the station's address resolution: nothing
// resolved, everything resolved, and only the far drone unresolved while its
// neighbours answer in one round trip. A last scan runs with the Wi-Fi down:
// the cable is then the only other network to answer, and at once, so a limit
// shared across networks would give up on the overlay's drone.
//
//   node slow_links.test.mjs [PATH/TO/vuvictl]      (root; exits 77 without)
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Lab, skipUnlessRoot, vuvictlPath } from '../lib/lab.mjs';

skipUnlessRoot('slow-link discovery tests');
const vuvictl = vuvictlPath();

// One-way delays. Wi-Fi neighbours connect in 2 × 25 ms (4 × with address
// resolution), the far drone in ten times that; the overlay's drone in
// 1.4 s: later than any limit the cable's quick answers could justify, within
// the full 2.5 s.
const WIFI_DELAY_MS = 25;
const FAR_WIFI_DELAY_MS = 9 * WIFI_DELAY_MS;
const OVERLAY_DELAY_MS = 700;
const FULL_LIMIT_MS = 2500;

const NEIGHBOURS = ['wifi-1', 'wifi-2', 'wifi-3', 'wifi-4'];
const CABLE = ['cable-1', 'cable-2', 'cable-3'];

const lab = new Lab('vuvi-lab-e2e-slow', { prefix: 'vuvi-lab-e2e-' });
let fleet;
const scans = []; // { state, wifi, drones: Map id -> record }

async function scan(state, { wifi = true } = {}) {
  const run = await lab.run([vuvictl, 'list_drones', '{"extraCidrs":[]}'], {
    env: { XDG_DATA_HOME: lab.tempDir('slow') },
  });
  assert.equal(run.code, 0, `${state}: ${run.stderr}`);
  const answer = JSON.parse(run.stdout);
  assert.deepEqual(Object.keys(answer), ['subnets', 'drones']);
  const byKey = new Map([...fleet.values()].map((d) => [d.hkey, d.id]));
  const drones = new Map(answer.drones.map((d) => [byKey.get(d.hkey) ?? d.hkey, d]));
  scans.push({ state, wifi, drones, ms: run.ms });
}

async function station(...args) {
  const r = await lab.run(args);
  assert.equal(r.code, 0, `${args.join(' ')}: ${r.stderr}`);
}

before(async () => {
  lab.up('slow-links.json', [
    '--wifi-delay-ms', String(WIFI_DELAY_MS),
    '--far-wifi-delay-ms', String(FAR_WIFI_DELAY_MS),
    '--overlay-delay-ms', String(OVERLAY_DELAY_MS),
  ]);
  fleet = await lab.fleet();
  for (const dev of ['eth0', 'wlan0']) await station('ip', 'neigh', 'flush', 'dev', dev);
  await scan('nothing resolved');
  await scan('everything resolved');
  // Once the last scan's connections have finished closing (their last
  // packets would resolve the address again), forget the far drone.
  await sleep(3000);
  await station('ip', 'neigh', 'del', fleet.get('wifi-far').addresses[0].ip, 'dev', 'wlan0');
  await scan('only the far drone unresolved');
  await station('ip', 'link', 'set', 'wlan0', 'down');
  await scan('the Wi-Fi down', { wifi: false });
});
after(() => lab.down());

// The one route of a drone, checked against the scenario.
function routeOf(s, id) {
  const drone = s.drones.get(id);
  assert.ok(drone, `${s.state}: ${id} is found`);
  assert.deepEqual(
    drone.routes.map((r) => r.address),
    [fleet.get(id).addresses[0].ip],
    `${s.state}: route of ${id}`,
  );
  return drone.routes[0];
}

const onWifi = (id) => fleet.get(id).addresses[0].ip.startsWith('192.168.7.');

test('every drone is found, and nothing else', (t) => {
  for (const s of scans) {
    t.diagnostic(`${s.state}: ${(s.ms / 1000).toFixed(2)} s, ${s.drones.size} drones`);
    const reachable = [...fleet.keys()].filter((id) => s.wifi || !onWifi(id));
    assert.deepEqual([...s.drones.keys()].sort(), reachable.sort(), s.state);
    for (const id of CABLE) routeOf(s, id);
  }
});

test('a delayed Wi-Fi link: every drone on it is found', () => {
  for (const s of scans.filter((x) => x.wifi)) {
    for (const id of NEIGHBOURS) {
      const { latency_ms: ms } = routeOf(s, id);
      assert.ok(ms >= 2 * WIFI_DELAY_MS, `${s.state}: ${id} connected in ${ms} ms: the Wi-Fi is delayed`);
    }
  }
});

test('a drone whose link is ten times as slow as its neighbours\' is found', (t) => {
  for (const s of scans.filter((x) => x.wifi)) {
    const far = routeOf(s, 'wifi-far').latency_ms;
    const neighbours = Math.max(...NEIGHBOURS.map((id) => routeOf(s, id).latency_ms));
    t.diagnostic(`${s.state}: far drone ${far} ms, slowest neighbour ${neighbours} ms`);
    // The lab really made it slow, yet within what the full limit finds.
    assert.ok(far >= 5 * neighbours, `${s.state}: far drone ${far} ms against ${neighbours} ms`);
    if (s.state !== 'everything resolved') {
      assert.ok(far >= 4 * (WIFI_DELAY_MS + FAR_WIFI_DELAY_MS), `${s.state}: far drone ${far} ms, with its address resolution`);
    }
    assert.ok(far < FULL_LIMIT_MS, `${s.state}: far drone ${far} ms`);
  }
});

test('a network whose only drone answers late: it is found beside networks that answer at once', (t) => {
  for (const s of scans) {
    const late = routeOf(s, 'overlay-late').latency_ms;
    const cable = Math.max(...CABLE.map((id) => routeOf(s, id).latency_ms));
    t.diagnostic(`${s.state}: overlay drone ${late} ms, slowest cable drone ${cable} ms`);
    assert.ok(late >= 2 * OVERLAY_DELAY_MS - 50 && late < FULL_LIMIT_MS, `${s.state}: overlay drone ${late} ms`);
    assert.ok(cable < 100, `${s.state}: the cable answers at once (${cable} ms)`);
  }
});
