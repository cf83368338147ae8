// Drone commands against hostile drones (tools/dronesim/scenarios/hostile.json):
// 'hostile' names itself at /hkey, then answers every other path with a 1 MiB
// JSON object of 100,000 members and /ifconfig with 100,000 networks;
// 'hostile-key' answers /hkey that way too. Every command against them must
// end in its neutral result or the client's body error within its limit,
// the well-behaved drone beside them is polled as usual all the while, and
// vuvictl's memory stays small.
//
//   node hostile_drone.test.mjs [PATH/TO/vuvictl]      (root; exits 77 without)
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Lab, S, skipUnlessRoot, vuvictlPath } from '../lib/lab.mjs';

skipUnlessRoot('hostile drone tests');
const vuvictl = vuvictlPath();

// How much later than its limit a command may answer on a busy machine.
const MARGIN_S = 3;
// A scan waits out the silent addresses' 2.5 s connects, then each drone's
// /ifconfig (3 s at most).
const SCAN_LIMIT_S = 2.5 + 3;
// The most vuvictl may hold at its peak, whatever the drones send. A session
// that only talks to well-behaved drones stays near a fifth of it.
const PEAK_RSS_LIMIT_MB = 64;

const lab = new Lab('vuvi-lab-cmd-hostile', { prefix: 'vuvi-lab-cmd-' });
let fleet;
const ip = (id) => fleet.get(id).addresses[0].ip;

before(async () => {
  lab.up('hostile.json');
  fleet = await lab.fleet();
});
after(() => lab.down());

test('commands against hostile drones end within their limits while a well-behaved drone is served', async () => {
  const session = lab.session(vuvictl, { dataHome: lab.tempDir('hostile') });
  const hostile = ip('hostile');
  const bodyError = (port, p) => `request or response body error for url (http://${hostile}:${port}${p})`;

  // [command, arguments, expected, limit s]: { ok } compared as JSON text, { error } exactly.
  const cases = [
    ['poll_drone', { addresses: [hostile] }, { ok: { kind: 'unreachable' } }, 4],
    ['pub_status', { address: hostile }, { ok: { active: false, host: '', expires_in_s: null, ssh_port: null } }, 5],
    ['install_devices', { address: hostile }, { ok: [] }, 15],
    ['install_default_device', { address: hostile }, { ok: null }, 15],
    ['sd_locked', { address: hostile }, { ok: null }, 8],
    ['install_progress', { address: hostile }, { ok: { stage: 'idle' } }, 5],
    ['probe_modules', { addresses: [hostile] }, { ok: { ids: ['helmor'], probed: true } }, 1.2],
    ['read_setting_values', { address: hostile }, { error: bodyError(8080, '/locals') }, 5],
    ['discover_drone', { address: ip('hostile-key') }, { error: `no drone answered at ${ip('hostile-key')}:5050` }, 10],
  ];

  // The well-behaved drone, polled back to back until the hostile commands end.
  let hostileDone = false;
  const steadyPolls = (async () => {
    const polls = [];
    while (!hostileDone) {
      const r = await session
        .call('poll_drone', { addresses: [ip('steady')] }, 30 * S)
        .catch((e) => ({ line: e.message, ms: 30 * S }));
      polls.push(r);
      await sleep(200);
    }
    return polls;
  })();

  const scan = session.call('list_drones', { extraCidrs: [] }, 90 * S);
  const outcomes = await Promise.allSettled([
    ...cases.map(async ([cmd, args, expected, limitS]) => {
      const label = `${cmd} on ${JSON.stringify(args)}`;
      const r = await session.call(cmd, args, (limitS + 30) * S);
      if ('error' in expected) assert.equal(r.error, expected.error, `${label}: ${r.line}`);
      else assert.equal(JSON.stringify(r.ok), JSON.stringify(expected.ok), `${label}: ${r.line}`);
      assert.ok(r.ms <= (limitS + MARGIN_S) * S, `${label}: took ${Math.round(r.ms)} ms, limit ${limitS} s`);
    }),
    (async () => {
      const r = await scan;
      assert.ok('ok' in r, `list_drones failed: ${r.error}`);
      assert.ok(r.ms <= (SCAN_LIMIT_S + 2 * MARGIN_S) * S, `list_drones took ${Math.round(r.ms)} ms`);
      const byKey = new Map(r.ok.drones.map((d) => [d.hkey, d]));
      // Found by its key, but its listing ran past its bound and names nothing.
      assert.deepEqual(
        byKey.get(fleet.get('hostile').hkey)?.routes.map((x) => [x.address, x.iface, x.medium]),
        [[hostile, '', 'unknown']],
      );
      assert.deepEqual(
        byKey.get(fleet.get('steady').hkey)?.routes.map((x) => [x.address, x.iface, x.medium]),
        [[ip('steady'), 'eth0', 'ethernet']],
      );
      assert.ok(!byKey.has(fleet.get('hostile-key').hkey), 'a 1 MiB /hkey is no identity key');
      // None of the listing's networks was learned.
      assert.ok(!r.ok.subnets.some((s) => s.startsWith('10.0.0.') || s.endsWith('/30')), r.ok.subnets.join(', '));
    })(),
  ]);
  hostileDone = true;
  const polls = await steadyPolls;

  const failures = outcomes.filter((o) => o.status === 'rejected').map((o) => o.reason?.message ?? String(o.reason));
  assert.deepEqual(failures, []);
  assert.ok(polls.length >= 2, `only ${polls.length} polls of the well-behaved drone`);
  for (const p of polls) {
    assert.equal(p.ok?.kind, 'ok', `steady: ${p.line}`);
    assert.ok(p.ms <= (1 + MARGIN_S) * S, `steady poll took ${Math.round(p.ms)} ms`);
  }

  const peak = session.peakRssKb() / 1024;
  console.log(`# vuvictl peak resident memory: ${peak.toFixed(1)} MB`);
  assert.ok(peak < PEAK_RSS_LIMIT_MB, `vuvictl peaked at ${peak.toFixed(1)} MB`);

  const { code, signal } = await session.close();
  assert.deepEqual({ code, signal, stderr: session.stderr, stray: session.strayLines }, { code: 0, signal: null, stderr: '', stray: [] });
});
