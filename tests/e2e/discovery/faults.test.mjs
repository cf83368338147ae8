// Discovery against a fleet that misbehaves past the clients' limits
// (tools/dronesim/scenarios/faults.json): hanging, endless, very slow, reset
// and garbage answers. list_drones must answer within its limits with the
// drones that did answer, stay responsive meanwhile, and not crash.
//
//   node faults.test.mjs [PATH/TO/vuvictl]      (root; exits 77 without)
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Lab, S, skipUnlessRoot, vuvictlPath } from '../lib/lab.mjs';

skipUnlessRoot('discovery fault tests');
const vuvictl = vuvictlPath();

// The longest this scan may take: a hanging agent in the second gate wave
// starts once the first wave's silent addresses have had their 2.5 s, runs
// into the scanning client's 10 s limit twice with the 150 ms pause between,
// then the /ifconfig reads take 3 s at most. The margin is for a busy machine.
const SCAN_LIMIT_S = 2.5 + 10 + 0.15 + 10 + 3;
const MARGIN_S = 6;

// What the scan answers, per drone: [iface, medium] of its one route, or
// absent. The body decides, not the status; a listing that never comes in
// time names nothing.
const EXPECTED = {
  steady: ['eth0', 'ethernet'],
  'first-slow': ['eth0', 'ethernet'], // first /hkey past the limit, second at once
  'status-500': ['eth0', 'ethernet'],
  'slow-ifconfig': ['', 'unknown'],
  'endless-ifconfig': ['', 'unknown'],
  'hang-ifconfig': ['', 'unknown'],
  'hang-hkey': null,
  'endless-hkey': null,
  'slow-hkey': null, // 11 s: past the limit on both attempts
  'reset-hkey': null,
  'garbage-hkey': null,
};

const lab = new Lab('vuvi-lab-e2e-faults', { prefix: 'vuvi-lab-e2e-' });
before(() => lab.up('faults.json'));
after(() => lab.down());

test('list_drones answers within its limits, stays responsive, and finds exactly the drones that answered', async (t) => {
  const fleet = await lab.fleet();
  assert.deepEqual([...fleet.keys()].sort(), Object.keys(EXPECTED).sort(), 'the scenario is the one this test knows');
  const session = lab.session(vuvictl, { dataHome: lab.tempDir('faults') });

  const scans = [session.call('list_drones', { extraCidrs: [] }, 90 * S)];
  // While the scan waits on hanging agents: a quick command still answers,
  // and a second scan may run beside the first.
  await sleep(3 * S);
  const quick = await session.call('discover_drone', { address: '10.0.5.30' }, 30 * S);
  scans.push(session.call('list_drones', { extraCidrs: [] }, 90 * S));
  const hanging = session.call('discover_drone', { address: '10.0.5.60' }, 60 * S);
  const results = await Promise.all(scans);

  assert.equal(quick.ok?.hkey, fleet.get('steady').hkey);
  assert.ok(quick.ms < 2 * S, `discover_drone took ${Math.round(quick.ms)} ms beside a hanging scan`);

  for (const [i, r] of results.entries()) {
    assert.ok(r.ok, `scan ${i + 1}: ${r.error}`);
    const seconds = r.ms / S;
    t.diagnostic(`scan ${i + 1}: ${seconds.toFixed(2)} s`);
    // A hanging agent gets both of its 10 s attempts, and nothing waits longer.
    assert.ok(seconds >= 20, `scan ${i + 1} took ${seconds.toFixed(1)} s: both attempts at a hanging agent run out`);
    assert.ok(seconds <= SCAN_LIMIT_S + MARGIN_S, `scan ${i + 1} took ${seconds.toFixed(1)} s`);
    const found = new Map(r.ok.drones.map((d) => [d.hkey, d]));
    for (const [id, expected] of Object.entries(EXPECTED)) {
      const drone = found.get(fleet.get(id).hkey);
      if (expected === null) {
        assert.equal(drone, undefined, `scan ${i + 1}: ${id} is no drone`);
        continue;
      }
      assert.ok(drone, `scan ${i + 1}: ${id} is found`);
      const address = fleet.get(id).addresses[0].ip;
      assert.deepEqual(
        drone.routes.map((x) => [x.address, x.iface, x.medium]),
        [[address, ...expected]],
        `scan ${i + 1}: route of ${id}`,
      );
    }
    assert.equal(found.size, Object.values(EXPECTED).filter(Boolean).length);
  }

  const h = await hanging;
  assert.equal(h.error, 'no drone answered at 10.0.5.60:5050');
  assert.ok(h.ms >= 20 * S && h.ms < 20.15 * S + MARGIN_S * S, `a hanging agent gave up after ${(h.ms / S).toFixed(1)} s`);

  const peakKb = session.peakRssKb();
  t.diagnostic(`discover_drone beside the scans: ${Math.round(quick.ms)} ms; peak RSS ${(peakKb / 1024).toFixed(1)} MB`);
  assert.ok(peakKb < 64 * 1024, `peak resident memory ${Math.round(peakKb / 1024)} MB`);
  const { code, signal } = await session.close();
  assert.deepEqual({ code, signal, stray: session.strayLines }, { code: 0, signal: null, stray: [] }, session.stderr);
});
