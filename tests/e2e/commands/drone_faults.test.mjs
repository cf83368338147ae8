// Drone commands against drones that misbehave (tools/dronesim/scenarios/
// drone-faults.json): slow answers past each limit, closed and cut
// connections, endless and binary bodies, error statuses, the login page
// where JSON is expected, wrong member types. One vuvictl session takes every
// case at once; each must end in its neutral result or its exact error text
// within its limit, and the process must outlive them all.
//
//   node drone_faults.test.mjs [PATH/TO/vuvictl]      (root; exits 77 without)
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Lab, S, skipUnlessRoot, vuvictlPath } from '../lib/lab.mjs';

skipUnlessRoot('drone-command fault tests');
const vuvictl = vuvictlPath();

// How much later than its limit a command may answer on a busy machine.
const MARGIN_S = 3;
const md5 = (s) => createHash('md5').update(s).digest('hex');

// The "ok" record of a document that gives nothing.
const EMPTY = {
  kind: 'ok', reporting: true, build: null, build_tag: null, pack_attached: null, battery_pct: null,
  battery_v: null, current_a: null, cpu_pct: null, temp_c: null, free_gb: null, altitude_m: null,
  climb_ms: null, roll_deg: null, pitch_deg: null, heading_deg: null, flight_mode: null, build_date: null,
  mavlink: false, sd_locked: null, password_set: false, camera: false, camera_streaming: false, camera_id: null,
  lat: null, lng: null, predicted: false, errors: [], warnings: [], notes: [],
};
const NO_PUB = { active: false, host: '', expires_in_s: null, ssh_port: null };
const UNREACHABLE = { kind: 'unreachable' };
const LOCKED = { kind: 'needs_password' };
const DEVICE = '00:00:00:00:00:00';

// [drone, command, arguments besides the address, expected, limit s, at least s]
// expected: { ok } compared as JSON text (member order included), { has }
// for some members of an object, or { error } for the exact text ({url} is
// the drone's address).
const CASES = [
  // Polling: 4 s per request; the body decides, never the status.
  ['steady', 'poll_drone', {}, { has: { kind: 'ok', reporting: true, password_set: false } }, 1],
  ['slow-cpujson', 'poll_drone', {}, { ok: UNREACHABLE }, 4, 3.9],
  ['slow-localrev', 'poll_drone', {}, { has: { kind: 'ok', reporting: true, password_set: null } }, 4, 3.9],
  ['slow-cpujson-body', 'poll_drone', {}, { ok: UNREACHABLE }, 4, 3.9],
  // An endless body ends at the telemetry's body bound, before the limit.
  ['endless-cpujson', 'poll_drone', {}, { ok: UNREACHABLE }, 4],
  ['close-cpujson', 'poll_drone', {}, { ok: UNREACHABLE }, 1],
  ['truncate-cpujson', 'poll_drone', {}, { ok: UNREACHABLE }, 1],
  ['html-cpujson', 'poll_drone', {}, { ok: LOCKED }, 1],
  ['spaced-html-cpujson', 'poll_drone', {}, { ok: LOCKED }, 1],
  ['empty-cpujson', 'poll_drone', {}, { ok: { ...EMPTY, reporting: false } }, 1],
  ['spaced-empty-cpujson', 'poll_drone', {}, { ok: EMPTY }, 1],
  ['newline-empty-cpujson', 'poll_drone', {}, { ok: EMPTY }, 1],
  ['nulls-cpujson', 'poll_drone', {}, { ok: EMPTY }, 1],
  ['wrong-type-cpujson', 'poll_drone', {}, { ok: UNREACHABLE }, 1],
  ['null-list-cpujson', 'poll_drone', {}, { ok: UNREACHABLE }, 1],
  ['duplicate-cpujson', 'poll_drone', {}, { ok: UNREACHABLE }, 1],
  ['garbage-cpujson', 'poll_drone', {}, { ok: UNREACHABLE }, 1],
  ['binary-cpujson', 'poll_drone', {}, { ok: UNREACHABLE }, 1],
  ['status-500-cpujson', 'poll_drone', {}, { has: { kind: 'ok', reporting: true } }, 1],
  ['html-localrev', 'poll_drone', {}, { has: { kind: 'ok', password_set: null } }, 1],
  ['empty-hash-localrev', 'poll_drone', {}, { has: { kind: 'ok', password_set: false } }, 1],

  // Settings: the shared 5 s; client errors passed up as they are.
  ['slow-locals', 'read_setting_values', {}, { error: 'error sending request for url (http://{url}:8080/locals)' }, 5, 4.9],
  ['truncate-locals', 'read_setting_values', {}, { error: 'request or response body error for url (http://{url}:8080/locals)' }, 1],
  ['html-locals', 'read_setting_values', {}, { error: 'needs password' }, 1],
  ['html-locals', 'read_settings', {}, { error: 'needs password' }, 1],
  ['close-camstate', 'read_setting_values', {}, { has: { cameras: [] } }, 1],
  ['blank-camstate', 'read_setting_values', {}, { has: { cameras: ['IMX219-77'] } }, 1],
  ['array-localsettings', 'read_settings', {}, { error: /^invalid type: .*, expected the settings form object$/ }, 1],
  ['array-localsettings', 'read_setting_values', {}, { has: { cameras: ['IMX219-77', 'IMX219-120', 'IMX477-BIG', 'OV5647-160', 'KURBAS640'] } }, 1],
  ['bad-variants-localsettings', 'read_settings', {}, { error: /^invalid type: .*, expected a JSON object$/ }, 1],
  ['setcamid-404', 'write_settings', { values: { 'camera.profile': 'IMX219-77' } }, { error: 'camera profile: 404 Not Found' }, 1],
  ['setlocals-500', 'write_settings', { values: { 'wifi.ssid': 'x' } }, { error: '500 Internal Server Error' }, 1],
  ['setlocals-close', 'write_settings', { values: { 'wifi.ssid': 'x' } }, { error: 'error sending request for url (http://{url}:8080/setlocals)' }, 1],
  ['locked', 'write_settings', { values: { 'wifi.ssid': 'x' } }, { error: 'needs password' }, 1],
  ['locked', 'copy_settings', { to: [] }, { error: 'needs password' }, 1],

  // Operations: 8 s on the web service (its failures are results), 3 s on
  // the agent (no answer counts as done).
  ['locked', 'run_op', { op: 'passwordSet', arg: 'n' }, { ok: LOCKED }, 1],
  ['locked', 'run_op', { op: 'pubOpen', ttlMin: 5 }, { ok: LOCKED }, 1],
  ['slow-web-ops', 'run_op', { op: 'passwordUnlock', arg: 'a' }, { ok: { kind: 'failed', detail: `error sending request for url (http://{url}:8080/pass/${md5('a')})` } }, 8, 7.9],
  ['slow-web-ops', 'run_op', { op: 'pubOpen', ttlMin: 5 }, { ok: { kind: 'failed', detail: 'error sending request for url (http://{url}:8080/pubaddr/start?ttl=5)' } }, 8, 7.9],
  ['pass-403', 'run_op', { op: 'passwordUnlock', arg: 'a' }, { ok: { kind: 'failed', detail: '403 Forbidden' } }, 1],
  ['setpass-403', 'run_op', { op: 'passwordSet', arg: 'a' }, { ok: { kind: 'failed', detail: '403 Forbidden' } }, 1],
  ['reboot-drops', 'run_op', { op: 'reboot' }, { ok: { kind: 'done' } }, 1],
  ['pubclose-drops', 'run_op', { op: 'pubClose' }, { ok: { kind: 'failed', detail: 'error sending request for url (http://{url}:8080/pubaddr/stop)' } }, 1],
  ['slow-agent-ops', 'run_op', { op: 'shutdown' }, { ok: { kind: 'done' } }, 3, 2.9],
  ['agent-ops-500', 'run_op', { op: 'sdUnlock' }, { ok: { kind: 'failed', detail: '500 Internal Server Error' } }, 1],
  ['pubstatus-forms', 'pub_status', {}, { ok: { ...NO_PUB, host: 'relay.example.invalid' } }, 1],
  ['pubstatus-no-host', 'pub_status', {}, { ok: { ...NO_PUB, expires_in_s: 120 } }, 1],
  ['pubstatus-wrong-type', 'pub_status', {}, { ok: NO_PUB }, 1],
  ['slow-web-ops', 'pub_status', {}, { ok: NO_PUB }, 5, 4.9],
  ['camstate-no-locked', 'sd_locked', {}, { ok: true }, 1],
  ['getlock-yes', 'sd_locked', {}, { ok: null }, 1],
  ['slow-camstate', 'sd_locked', {}, { ok: null }, 8, 7.9],

  // Installation: /devices 15 s, /download/ 60 s; any answer starts it.
  ['slow-devices', 'install_devices', {}, { ok: [] }, 15, 14.9],
  ['devices-object', 'install_devices', {}, { ok: [] }, 1],
  ['devices-object', 'install_default_device', {}, { ok: null }, 1],
  ['devices-numbers', 'install_devices', {}, { ok: [] }, 1],
  ['devices-mixed', 'install_devices', {}, { ok: [DEVICE, 'aa:bb:cc:dd:ee:ff'] }, 1],
  ['devices-mixed', 'install_default_device', {}, { ok: DEVICE }, 1],
  ['download-hang', 'install_start', { key: 'pkg-1', device: DEVICE }, { error: `error sending request for url (http://{url}:5050/download/?KEY=pkg-1&device=${DEVICE})` }, 60, 59.9],
  ['progress-close', 'install_progress', {}, { ok: { stage: 'unreachable' } }, 1],

  // Module probe: 1.2 s per probe.
  ['slow-ping', 'probe_modules', {}, { ok: { ids: ['helmor'], probed: true } }, 1.2],
  ['helmor-404', 'probe_modules', {}, { ok: { ids: ['helmor'], probed: true } }, 1],
  ['drovik', 'probe_modules', {}, { ok: { ids: ['helmor', 'drovik'], probed: true } }, 1],
  ['drovik-slow', 'probe_modules', {}, { ok: { ids: ['helmor'], probed: true } }, 1.2, 1.1],
  ['drovik-no-status', 'probe_modules', {}, { ok: { ids: ['helmor'], probed: true } }, 1],
  ['drovik-html', 'probe_modules', {}, { ok: { ids: ['helmor'], probed: true } }, 1],
  ['agent-only', 'probe_modules', {}, { ok: { ids: [], probed: true } }, 1],
  ['slow-cpujson', 'probe_modules', {}, { ok: { ids: [], probed: true } }, 1.2, 1.1],
];

const lab = new Lab('vuvi-lab-cmd-faults', { prefix: 'vuvi-lab-cmd-' });
let fleet;
const ip = (id) => fleet.get(id).addresses[0].ip;

before(async () => {
  lab.up('drone-faults.json');
  fleet = await lab.fleet();
});
after(() => lab.down());

const argsFor = (id, cmd, extra) => ({
  ...(cmd === 'poll_drone' || cmd === 'probe_modules' ? { addresses: [ip(id)] } : cmd === 'copy_settings' ? { from: ip(id) } : { address: ip(id) }),
  ...(cmd === 'run_op' ? { arg: null, ttlMin: null } : {}),
  ...extra,
});
const fill = (value, url) => (typeof value === 'string' ? value.replaceAll('{url}', url) : value);
const fillDeep = (value, url) => JSON.parse(JSON.stringify(value), (_, v) => fill(v, url));

test('every command against misbehaving drones ends in its neutral result or exact error, within its limit', async () => {
  const session = lab.session(vuvictl, { dataHome: lab.tempDir('faults') });

  // Sequences over one drone, beside the single calls.
  const sequences = {
    // A start answered with 500 counts as started, and the drone does install.
    async 'start answered 500'() {
      assert.equal(await session.ok('install_start', { address: ip('download-500'), key: 'k', device: DEVICE }), null);
      await sleep(500);
      assert.equal((await session.ok('install_progress', { address: ip('download-500') })).stage, 'downloading');
    },
    // An install waiting for a slot passes its line on.
    async 'waiting for a slot'() {
      assert.equal(await session.ok('install_start', { address: ip('progress-other'), key: 'k', device: DEVICE }), null);
      assert.deepEqual(await session.ok('install_progress', { address: ip('progress-other') }), { stage: 'other', line: 'Waiting for slot' });
    },
    // An answer whose body streams on while the drone downloads counts as
    // started the moment it begins: nothing waits for the body.
    async 'start answered with an endless body'() {
      await lab.patch('devices-mixed', { faults: { '/download/': { mode: 'endless', effects: true } } });
      const r = await session.call('install_start', { address: ip('devices-mixed'), key: 'k', device: DEVICE }, 90 * S);
      assert.deepEqual({ ok: r.ok, error: r.error }, { ok: null, error: undefined });
      assert.ok(r.ms <= (1 + MARGIN_S) * S, `install_start on an endless answer took ${Math.round(r.ms)} ms`);
    },
    // Text that would carry a path into the URL reaches no drone.
    async 'addresses that would carry a path'() {
      const bad = `${ip('steady')}:8080/x#`;
      const mark = await lab.mark();
      for (const [cmd, args] of [
        ['read_settings', { address: bad }],
        ['read_setting_values', { address: bad }],
        ['write_settings', { address: bad, values: { 'wifi.ssid': 'x' } }],
        ['copy_settings', { from: bad, to: [] }],
        ['install_start', { address: bad, key: 'k', device: DEVICE }],
      ]) {
        assert.equal(await session.error(cmd, args), `not an address: ${bad}`, cmd);
      }
      assert.deepEqual((await lab.requests('steady', mark)).map((q) => q.url).filter((u) => u.startsWith('/x')), []);
    },
    // Copy: the source is fine, every target fails its own way, in order.
    async 'copy to failing targets'() {
      const to = [ip('setcamid-404'), ip('html-locals'), ip('setlocals-500')];
      const r = await session.ok('copy_settings', { from: ip('steady'), to });
      assert.deepEqual(r.results, [
        { address: to[0], ok: false, error: 'camera profile: 404 Not Found' },
        { address: to[1], ok: false, error: 'needs password' },
        { address: to[2], ok: false, error: '500 Internal Server Error' },
      ]);
    },
  };

  const since = await lab.mark();
  const outcomes = await Promise.allSettled([
    ...CASES.map(async ([id, cmd, extra, expected, limitS, atLeastS = 0]) => {
      const label = `${cmd} on ${id} ${JSON.stringify(extra)}`;
      const r = await session.call(cmd, argsFor(id, cmd, extra), (limitS + 30) * S);
      const url = ip(id);
      if ('error' in expected) {
        assert.ok('error' in r, `${label}: answered ${r.line}`);
        if (expected.error instanceof RegExp) assert.match(r.error, expected.error, label);
        else assert.equal(r.error, fill(expected.error, url), label);
      } else {
        assert.ok('ok' in r, `${label}: failed with ${r.error}`);
        if (expected.has) {
          for (const [m, v] of Object.entries(expected.has)) assert.deepEqual(r.ok[m], v, `${label}: ${m}`);
        } else {
          assert.equal(JSON.stringify(r.ok), JSON.stringify(fillDeep(expected.ok, url)), label);
        }
      }
      assert.ok(r.ms <= (limitS + MARGIN_S) * S, `${label}: took ${Math.round(r.ms)} ms, limit ${limitS} s`);
      assert.ok(r.ms >= atLeastS * S, `${label}: took ${Math.round(r.ms)} ms, expected at least ${atLeastS} s`);
    }),
    ...Object.values(sequences).map((run) => run()),
  ]);
  const failures = outcomes.filter((o) => o.status === 'rejected').map((o) => o.reason?.message ?? String(o.reason));
  assert.deepEqual(failures, []);

  // The login page answered /setpass: no unlock was tried after it.
  const locked = (await lab.requests('locked', since)).map((q) => q.url);
  assert.ok(locked.includes(`/setpass/${md5('n')}`) && !locked.some((u) => u.startsWith('/pass/')), locked.join(', '));
  // A reboot that dropped the connection still happened.
  await sleep(200);
  assert.equal((await lab.state('reboot-drops')).powerEvents[0]?.event, 'reboot');

  // Still answering after all of that, then a clean end.
  assert.equal((await session.ok('app_info', {})).name, 'KALVERON Vuvi');
  const { code, signal } = await session.close();
  assert.deepEqual({ code, signal, stderr: session.stderr, stray: session.strayLines }, { code: 0, signal: null, stderr: '', stray: [] });
});
