// Drone commands end to end: one vuvictl session in the lab's station against
// the default simulated fleet (tools/dronesim/scenarios/default.json). What
// the drones received, wrote and did is read back from the simulator's
// control interface. The session finds a stand-in `xdg-open` first on its
// PATH, so opening a URL only records it.
//
//   node fleet_commands.test.mjs [PATH/TO/vuvictl]      (root; exits 77 without)
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { Lab, S, skipUnlessRoot, vuvictlPath } from '../lib/lab.mjs';

skipUnlessRoot('drone-command end-to-end tests');
const vuvictl = vuvictlPath();
const portal = portalSettings();

// Station addresses the drones see: sessions on a drone are per address.
const STATION_WIFI = '192.168.7.10';
const SILENT = '10.0.5.99'; // packets to it vanish: every connect runs into its limit

// Members of the "ok" status record, in the order they are written.
const OK_MEMBERS = [
  'kind', 'reporting', 'build', 'build_tag', 'pack_attached', 'battery_pct', 'battery_v', 'current_a',
  'cpu_pct', 'temp_c', 'free_gb', 'altitude_m', 'climb_ms', 'roll_deg', 'pitch_deg', 'heading_deg',
  'flight_mode', 'build_date', 'mavlink', 'sd_locked', 'password_set', 'camera', 'camera_streaming',
  'camera_id', 'lat', 'lng', 'predicted', 'errors', 'warnings', 'notes',
];
const HELD = ['manage.hash', 'manage.serial', 'manage.uuid', 'vision_gps.start_latitude', 'vision_gps.start_longitude'];
const isHeld = (key) => HELD.some((h) => key === h || key.startsWith(`${h}.`));
const md5 = (s) => createHash('md5').update(Buffer.from(s, 'utf8')).digest('hex');
const byteOrder = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b));

const lab = new Lab('vuvi-lab-cmd-fleet', { prefix: 'vuvi-lab-cmd-' });
let fleet;
let session;
let opener;
const ip = (id, n = 0) => fleet.get(id).addresses[n].ip;

before(async () => {
  lab.up('default.json');
  fleet = await lab.fleet();
  opener = lab.fakeOpener();
  session = lab.session(vuvictl, { dataHome: lab.tempDir('data'), pathFirst: opener.dir });
});
after(() => lab.down());

// --- helpers ------------------------------------------------------------------------

// The portal base URL and application key the core was built with: from
// CTest, or from the CMake cache of the build vuvictl came from.
function portalSettings() {
  let base = process.env.VUVI_PORTAL_BASE_URL;
  let key = process.env.VUVI_PORTAL_APP_KEY;
  for (let dir = path.dirname(vuvictl); (!base || !key) && dir !== path.dirname(dir); dir = path.dirname(dir)) {
    const cache = path.join(dir, 'CMakeCache.txt');
    if (!existsSync(cache)) continue;
    const text = readFileSync(cache, 'utf8');
    base ??= /^VUVI_PORTAL_BASE_URL:STRING=(.*)$/m.exec(text)?.[1];
    key ??= /^VUVI_PORTAL_APP_KEY:STRING=(.*)$/m.exec(text)?.[1];
    break;
  }
  if (!base || !key) throw new Error('portal base URL and application key unknown: set VUVI_PORTAL_BASE_URL and VUVI_PORTAL_APP_KEY');
  return { base, key };
}

// alpha's settings fingerprint in default.json: 64-bit FNV-1a over its
// shareable entries (held ones left out) in byte order of the keys, each
// written key "=" value LF. Computed once from the simulator's values; it
// changes whenever the simulator's settings catalogue or alpha's settings do.
const ALPHA_FINGERPRINT = 'd3fe08c9ba599fba';

// The /setlocals body a drone of default.json receives: every entry but the
// camera, keys in byte order, the drone's own held entries kept. `v` holds
// what differs between the drones and writes below.
const setlocalsText = (v) => `camera.cam_latency_ms=0
camera.diagonal_fov=95
camera.fisheye=0
camera.framerate=30
camera.restart_OS_if_camera_failed=1
camera.rotation=0
camera.secondary_camera=No secondary camera
camera.thermal_denoiser=0
composite.preferred_output=1
damper.enabled=1
failsafe.RC_timeout_to_start_autopilot=0.0
failsafe.no_more_100m_if_voltage_below=20.0
failsafe.no_more_50m_if_voltage_below=19.5
failsafe.throttle_down_shift_to_land=0.3
failsafe.voltage_to_start_landing=19.0
flight.altitude_cap=2500
flight.fly_down_speed_profile=0:1.0, 3:1.0, 6:1.0, 8:1.5, 15:2.2, 20:2.5, 40:3.0
flight.fly_up_speed_profile=0:1.2, 3:2.0, 5:2.5, 10:3.0
flight.manual_control_max_tilt=30
manage.hash=
manage.heigh_to_turn_off_network=0
manage.serial=${v.serial}
manage.uuid=${v.uuid}
mavlink.baudrate=921600
mavlink.exit_and_shutdown_RC_channel=0
osd.crosshair=1
osd.enabled=1
osd.units=${v.units}
physical_filter.enabled=0
recorder.record_disarmed=0
recorder.recording_start_stick=0
recorder.required_free_gb=${v.freeGb}
vision_gps.optical_yaw_correction=1
vision_gps.start_latitude=${v.lat}
vision_gps.start_longitude=${v.lon}
vision_gps.use_exact_positioning=1
vision_gps.use_vfr_alt=0
wifi.channel=6
wifi.password=
wifi.ssid=${v.ssid}
zoom.maximal=3.0
zoom.middle=1.75
zoom.zoom_stick=0
`;

// A JSON document with every object as its list of [name, value] pairs in
// document order (JSON.parse moves integer-like names to the front).
function parsePairs(text) {
  let i = 0;
  const ws = () => {
    while (/\s/.test(text[i])) i++;
  };
  const value = () => {
    ws();
    if (text[i] === '{') {
      i++;
      const pairs = [];
      ws();
      if (text[i] === '}') return i++, { pairs };
      for (;;) {
        const name = value();
        ws();
        i++; // ':'
        pairs.push([name, value()]);
        ws();
        if (text[i++] === '}') return { pairs };
      }
    }
    if (text[i] === '[') {
      i++;
      const items = [];
      ws();
      if (text[i] === ']') return i++, items;
      for (;;) {
        items.push(value());
        ws();
        if (text[i++] === ']') return items;
      }
    }
    const m = /^(?:"(?:[^"\\]|\\.)*"|[^,\]}\s]+)/.exec(text.slice(i));
    i += m[0].length;
    return JSON.parse(m[0]);
  };
  return value();
}
const plain = (v) =>
  Array.isArray(v) ? v.map(plain) : v && v.pairs ? Object.fromEntries(v.pairs.map(([k, x]) => [k, plain(x)])) : v;

// The schema read_settings must answer for a /localsettings document: its
// entries in order, each `variants` object also as a list of [value, label]
// in document order with every label as text.
function expectedSchema(documentText) {
  return parsePairs(documentText).pairs.map(([name, entry]) => {
    const out = plain(entry);
    const variants = entry?.pairs?.findLast(([k]) => k === 'variants')?.[1];
    if (variants) {
      out.variant_list = variants.pairs.map(([v, label]) => [v, typeof label === 'string' ? label : JSON.stringify(plain(label))]);
    }
    return [name, out];
  });
}

// A record's requests by path, in arrival order.
const paths = (requests) => requests.map((r) => `${r.method} ${r.url}`);

async function startsSoon(count) {
  for (const deadline = Date.now() + 5 * S; Date.now() < deadline; await sleep(50)) {
    if (opener.starts().length >= count) break;
  }
  return opener.starts();
}

// --- polling ------------------------------------------------------------------------

test('poll_drone: a silent first address costs its 4 s, the second answers the full record', async () => {
  const since = await lab.mark();
  const r = await session.call('poll_drone', { addresses: [SILENT, ip('alpha')] });
  const rec = r.ok;
  assert.deepEqual(Object.keys(rec), OK_MEMBERS, r.line);
  assert.ok(r.ms >= 3.9 * S && r.ms < 8 * S, `took ${r.ms} ms`);

  const tele = (await lab.state('alpha')).telemetry;
  assert.equal(rec.kind, 'ok');
  assert.equal(rec.reporting, true);
  assert.equal(rec.build, 'Mar 13 2025 10:22:01 stable build');
  assert.equal(rec.build_tag, 'stable build');
  assert.equal(rec.build_date, '2025-03-13');
  assert.equal(rec.flight_mode, tele.flight_mode);
  assert.equal(rec.camera_id, tele.camera_id);
  assert.deepEqual(
    [rec.pack_attached, rec.mavlink, rec.sd_locked, rec.password_set, rec.camera, rec.camera_streaming, rec.predicted],
    [true, true, false, false, true, true, false],
  );
  for (const m of ['battery_pct', 'battery_v', 'current_a', 'cpu_pct', 'temp_c', 'free_gb', 'altitude_m', 'climb_ms', 'roll_deg', 'pitch_deg', 'heading_deg']) {
    assert.equal(typeof rec[m], 'number', m);
  }
  // A moving drone: near where the simulator has it now, within a few seconds' flight.
  assert.ok(Math.abs(rec.lat - tele.gps_lat) < 0.005 && Math.abs(rec.lng - tele.gps_lon) < 0.005, `${rec.lat},${rec.lng}`);
  assert.deepEqual([rec.errors, rec.warnings, rec.notes], [[], [], []]);
  // One exchange pair on the live address, nothing retried.
  const got = (await lab.requests('alpha', since)).map((q) => q.url).sort();
  assert.deepEqual(got, ['/cpujson', '/localrev']);
});

test('poll_drone: a fixed telemetry document gives exactly this record, byte for byte', async () => {
  const doc = {
    build: '  Mar 13 2025 10:22:01 stable build ',
    cpu_usage: 12.5, cpu_temp: 48, free_space_gb: 0.1, battery_voltage: 0.5, battery_percent: 80, battery_current: 3,
    gps_present: true, gps_lat: 0.00005, gps_lon: 30.5, vis_lat: 50.1, vis_lon: 30.2,
    baro_height: 12.25, lidar_height: 3.5, lidar_active: true, climb_rate: -0.3, roll: 1, pitch: -2, yaw: 359.5,
    flight_mode: 'ALT_HOLD', mavlink_live: false, locked: true, camera_valid: true, camera_id: '  ',
    camera_width: 0, camera_height: 720, errors: ['Motor 3 hot'], warnings: [], notes: ['a', 'b'], extra: { x: [1] },
  };
  await lab.patch('papa', { faults: { '/cpujson': { body: JSON.stringify(doc), contentType: 'application/json' } } });
  const r = await session.call('poll_drone', { addresses: [ip('papa')] });
  assert.equal(
    r.line.slice(r.line.indexOf('"ok":') + 5, -1),
    '{"kind":"ok","reporting":true,"build":"  Mar 13 2025 10:22:01 stable build ","build_tag":"stable build",' +
      '"pack_attached":false,"battery_pct":null,"battery_v":null,"current_a":null,"cpu_pct":12.5,"temp_c":48,' +
      '"free_gb":0.1,"altitude_m":3.5,"climb_ms":-0.3,"roll_deg":1,"pitch_deg":-2,"heading_deg":359.5,' +
      '"flight_mode":"ALT_HOLD","build_date":"2025-03-13","mavlink":false,"sd_locked":true,"password_set":false,' +
      '"camera":true,"camera_streaming":false,"camera_id":null,"lat":50.1,"lng":30.2,"predicted":true,' +
      '"errors":["Motor 3 hot"],"warnings":[],"notes":["a","b"]}',
  );
});

test('poll_drone: a password drone ends the loop at once; no address or a refusing one is unreachable', async () => {
  const since = await lab.mark();
  const locked = await session.ok('poll_drone', { addresses: [ip('bravo', 0), ip('bravo', 1)] });
  assert.deepEqual(locked, { kind: 'needs_password' });
  const asked = await lab.requests('bravo', since);
  assert.ok(asked.length > 0 && asked.every((q) => q.local.startsWith(`${ip('bravo', 0)}:`)), 'the second address was not tried');

  assert.deepEqual(await session.ok('poll_drone', { addresses: [] }), { kind: 'unreachable' });
  assert.deepEqual(await session.ok('poll_drone', { addresses: [ip('printer')] }), { kind: 'unreachable' });
});

test('poll_drone across the fleet: what each drone is like shows in its record', async () => {
  // [drone, the members that tell it apart]
  const cases = [
    ['charlie', { sd_locked: true, password_set: false }],
    ['delta', { build_tag: 'nightly', build_date: '2025-03-13' }],
    ['golf', { pack_attached: false, battery_pct: null, battery_v: null, current_a: null, lat: null, lng: null, predicted: false }],
    ['kilo', { camera: false, camera_streaming: false }],
    ['india', { mavlink: false, errors: ['Flight controller not responding'], warnings: ['Compass calibration needed'] }],
    ['oscar', { warnings: ['Battery low'] }],
    ['hotel', { kind: 'ok', reporting: true }],
  ];
  const records = await Promise.all(cases.map(([id]) => session.ok('poll_drone', { addresses: fleet.get(id).addresses.map((a) => a.ip) })));
  cases.forEach(([id, want], n) => {
    assert.deepEqual(Object.keys(records[n]), OK_MEMBERS, id);
    for (const [m, v] of Object.entries(want)) assert.deepEqual(records[n][m], v, `${id}.${m}`);
  });
});

// --- settings -----------------------------------------------------------------------

test('read_settings and read_setting_values: the values, the schema in document order, cameras and fingerprint', async () => {
  const [full, values, st, doc] = await Promise.all([
    session.ok('read_settings', { address: ip('alpha') }),
    session.ok('read_setting_values', { address: ip('alpha') }),
    lab.state('alpha'),
    lab.run(['curl', '-sS', '--max-time', '5', `http://${ip('alpha')}:8080/localsettings`]),
  ]);
  assert.deepEqual(Object.keys(full), ['values', 'schema', 'cameras', 'fingerprint']);
  assert.deepEqual(Object.keys(values), ['values', 'cameras', 'fingerprint']);

  assert.deepEqual(values.values, st.settings.values);
  assert.deepEqual(Object.keys(values.values), Object.keys(values.values).sort(byteOrder), 'keys in byte order');
  assert.deepEqual(values.cameras, st.camera.cameras);
  assert.equal(values.fingerprint, ALPHA_FINGERPRINT);
  assert.deepEqual({ ...full, schema: undefined }, { ...values, schema: undefined });

  assert.equal(doc.code, 0, doc.stderr);
  assert.deepEqual(full.schema, expectedSchema(doc.stdout));
  // The form lists a choice out of numeric order: the list keeps the drone's order.
  const baud = full.schema.find(([name]) => name === 'mavlink.baudrate')[1];
  assert.deepEqual(baud.variant_list, [['921600', '921600 (default)'], ['57600', '57600'], ['115200', '115200']]);

  assert.equal(await session.error('read_setting_values', { address: ip('bravo') }), 'needs password');
  assert.equal(await session.error('read_settings', { address: ip('bravo') }), 'needs password');
});

test('write_settings: camera first as one encoded segment, then the merged values, the drone keeping its own held keys', async () => {
  const camera = 'Wide 1/2 ü';
  await lab.patch('november', { cameras: ['IMX219-77', 'IMX477-BIG', camera] });
  const before = (await lab.state('november')).settings.values;
  const given = {
    'camera.profile': ` /${camera}/ `,
    'wifi.ssid': 'relay net',
    'recorder.required_free_gb': '12',
    'manage.serial': 'KV-STOLEN',
    'vision_gps.start_latitude': '0.0000000',
  };
  const since = await lab.mark();
  assert.equal(await session.ok('write_settings', { address: ip('november'), values: given }), null);

  const asked = paths(await lab.requests('november', since));
  assert.deepEqual(asked.slice(0, 2).sort(), ['GET /camstate', 'GET /locals'], 'read before write');
  assert.deepEqual(asked.slice(2), ['GET /setcamid/Wide%201%2F2%20%C3%BC', 'POST /setlocals']);

  const after = await lab.state('november');
  // Its own held entries, the two given values, the rest as the drone had it.
  const written = setlocalsText({
    serial: 'KV-5FF802DE', uuid: '5ff802de-1d1c-974c-6fea-3d75bd7b7a3a', lat: '50.4597310', lon: '30.4950760',
    freeGb: '12', ssid: 'relay net', units: 'metric',
  });
  assert.equal(after.settings.writes.at(-1).body, written);
  assert.equal(after.camera.profile, camera);
  for (const key of HELD) assert.equal(after.settings.values[key], before[key], key);
  assert.equal(after.settings.values['wifi.ssid'], 'relay net');
});

test('write_settings refusals: nothing shareable, an empty camera, an unknown camera; nothing is written', async () => {
  const writes = (await lab.state('november')).settings.writes.length;
  // [values, error, requests the drone may see]
  const cases = [
    [{ 'manage.serial': 'X', 'manage.hash.old': 'y' }, 'the configuration has no shareable settings', []],
    [{ 'camera.profile': '/', 'wifi.ssid': 'x' }, 'empty camera profile', ['GET /camstate', 'GET /locals']],
    [{ 'camera.profile': 'NO-SUCH-CAM', 'wifi.ssid': 'x' }, 'camera profile: 404 Not Found', ['GET /camstate', 'GET /locals', 'GET /setcamid/NO-SUCH-CAM']],
  ];
  for (const [values, error, seen] of cases) {
    const since = await lab.mark();
    assert.equal(await session.error('write_settings', { address: ip('november'), values }), error);
    assert.deepEqual(paths(await lab.requests('november', since)).sort(), seen, error);
  }
  assert.equal((await lab.state('november')).settings.writes.length, writes);
});

test('copy_settings to a locked target and an open one: per-target report, the open one merged', async () => {
  await lab.patch('delta', { settings: { 'camera.profile': 'KURBAS640', 'wifi.ssid': 'delta net', 'osd.units': null } });
  await lab.patch('oscar', { settings: { 'osd.units': 'imperial' } });
  const source = (await lab.state('delta')).settings.values;
  const shareable = Object.fromEntries(Object.entries(source).filter(([k]) => !isHeld(k)));
  const targetBefore = (await lab.state('oscar')).settings.values;
  const [locked, open] = [ip('foxtrot'), ip('oscar')];

  const since = await lab.mark();
  const r = await session.call('copy_settings', { from: ip('delta'), to: [locked, open] });
  assert.equal(
    r.line.slice(r.line.indexOf('"ok":') + 5, -1),
    JSON.stringify({
      results: [
        { address: locked, ok: false, error: 'needs password' },
        { address: open, ok: true, error: '' },
      ],
      copied: Object.keys(shareable).length,
      held: Object.keys(source).filter(isHeld).sort(byteOrder),
    }),
  );

  const lockedAsked = paths(await lab.requests('foxtrot', since));
  assert.ok(!lockedAsked.some((p) => /setcamid|setlocals/.test(p)), lockedAsked.join(', '));
  const openAsked = paths(await lab.requests('oscar', since));
  assert.deepEqual(openAsked.slice(2), ['GET /setcamid/KURBAS640', 'POST /setlocals']);
  const after = await lab.state('oscar');
  // oscar's held entries, delta's shareable values, and oscar's units (delta has none).
  const written = setlocalsText({
    serial: 'KV-C62633AE', uuid: 'c62633ae-b048-b197-2a89-f22e724f2926', lat: '50.4271150', lon: '30.4706050',
    freeGb: '8', ssid: 'delta net', units: 'imperial',
  });
  assert.equal(after.settings.writes.at(-1).body, written);
  assert.equal(after.camera.profile, 'KURBAS640');
  assert.equal(after.settings.values['osd.units'], 'imperial', 'a key the source lacks keeps the target value');
  for (const key of HELD) assert.equal(after.settings.values[key], targetBefore[key], key);
});

// --- operations ---------------------------------------------------------------------

const op = (name, address, extra = {}) => session.ok('run_op', { op: name, address, arg: null, ttlMin: null, ...extra });

test('run_op password operations: a wrong unlock, a right one per route, set and clear', async () => {
  const [wifi, overlay] = [ip('bravo', 0), ip('bravo', 1)];
  assert.deepEqual(await op('passwordUnlock', wifi, { arg: 'not-it' }), { kind: 'needs_password' });
  assert.deepEqual(await op('passwordUnlock', wifi, { arg: 'bravo-pass' }), { kind: 'done' });
  let pw = (await lab.state('bravo')).password;
  assert.deepEqual(pw.events.map((e) => [e.event, e.ok, e.remote]), [['pass', false, STATION_WIFI], ['pass', true, STATION_WIFI]]);
  assert.deepEqual(pw.unlocked, [STATION_WIFI]);

  // Unlocked over Wi-Fi only: the overlay route still meets the login page.
  const viaWifi = await session.ok('poll_drone', { addresses: [wifi] });
  assert.deepEqual([viaWifi.kind, viaWifi.password_set], ['ok', true]);
  assert.deepEqual(await session.ok('poll_drone', { addresses: [overlay] }), { kind: 'needs_password' });
  // Its settings text has CR LF, spaces around "=" and comments.
  const values = await session.ok('read_setting_values', { address: wifi });
  assert.deepEqual(values.values, (await lab.state('bravo')).settings.values);

  const next = 'new pass ü';
  assert.deepEqual(await op('passwordSet', wifi, { arg: next }), { kind: 'done' });
  pw = (await lab.state('bravo')).password;
  assert.equal(pw.hash, md5(next));
  assert.deepEqual(pw.events.slice(2).map((e) => e.event), ['setpass', 'pass'], 'the new password unlocks at once');
  assert.deepEqual(pw.unlocked, [STATION_WIFI]);
  assert.equal((await session.ok('poll_drone', { addresses: [wifi] })).kind, 'ok');

  assert.deepEqual(await op('passwordClear', wifi), { kind: 'done' });
  assert.deepEqual([(await lab.state('bravo')).password.set], [false]);
  const open = await session.ok('poll_drone', { addresses: [overlay] });
  assert.deepEqual([open.kind, open.password_set], ['ok', false]);

  // Setting a password on a locked drone meets the login page: no unlock follows.
  const since = await lab.mark();
  assert.deepEqual(await op('passwordSet', ip('foxtrot'), { arg: 'x' }), { kind: 'needs_password' });
  assert.deepEqual(paths(await lab.requests('foxtrot', since)), [`GET /setpass/${md5('x')}`]);
});

test('run_op public address: close, open with and without a time to live, pub_status shapes', async () => {
  const delta = ip('delta');
  const status = (address) => session.call('pub_status', { address });
  const inactive = '{"active":false,"host":"","expires_in_s":null,"ssh_port":null}';
  const body = (r) => r.line.slice(r.line.indexOf('"ok":') + 5, -1);

  const open = (await status(delta)).ok;
  assert.deepEqual(Object.keys(open), ['active', 'host', 'expires_in_s', 'ssh_port']);
  assert.equal(open.active, true);
  assert.equal(open.host, 'delta.pub.kalveron.invalid');
  assert.ok(open.expires_in_s > 80 * 60 && open.expires_in_s <= 90 * 60, String(open.expires_in_s));
  assert.ok(Number.isInteger(open.ssh_port));
  const unlimited = (await status(ip('hotel'))).ok;
  assert.deepEqual([unlimited.active, unlimited.expires_in_s], [true, null]);

  assert.deepEqual(await op('pubClose', delta), { kind: 'done' });
  assert.equal(body(await status(delta)), inactive);

  // [ttlMin, ttl the drone receives]
  for (const [ttlMin, ttl] of [[30, '30'], [null, '0'], [0, '0']]) {
    assert.deepEqual(await op('pubOpen', delta, { ttlMin }), { kind: 'done' });
    assert.equal((await lab.state('delta')).pubaddr.history.at(-1).ttl, ttl, `ttlMin ${ttlMin}`);
    if (ttlMin === 30) {
      let now;
      for (const deadline = Date.now() + 10 * S; Date.now() < deadline; await sleep(500)) {
        now = (await status(delta)).ok;
        if (now.active) break;
      }
      assert.equal(now.active, true, 'active once started');
      assert.ok(now.expires_in_s > 29 * 60 && now.expires_in_s <= 30 * 60, String(now.expires_in_s));
    }
  }

  assert.deepEqual(await op('pubClose', ip('printer')), {
    kind: 'failed',
    detail: `error sending request for url (http://${ip('printer')}:8080/pubaddr/stop)`,
  });
  assert.equal(body(await status(ip('printer'))), inactive);
});

test('run_op sdUnlock / sdLock and wait_sd_locked across the reboot each one causes', async () => {
  const charlie = ip('charlie');
  assert.equal(await session.ok('sd_locked', { address: charlie }), true);
  for (const [name, expected] of [['sdUnlock', false], ['sdLock', true]]) {
    const since = await lab.mark();
    const powerBefore = (await lab.state('charlie')).powerEvents.length;
    assert.deepEqual(await op(name, charlie), { kind: 'done' });
    const started = performance.now();
    assert.equal(await session.ok('wait_sd_locked', { address: charlie, expected }, 100 * S), null);
    const ms = performance.now() - started;

    const st = await lab.state('charlie');
    const power = st.powerEvents.slice(powerBefore);
    assert.deepEqual(power.map((e) => e.event), ['reboot', 'up'], name);
    assert.equal(st.sd.locked, expected);
    // Three matching answers in a row, all from the drone after it came back.
    const probes = (await lab.requests('charlie', since)).filter((q) => q.url === '/camstate' && q.outcome === 'answered');
    assert.ok(probes.length >= 3 && probes.slice(-3).every((q) => q.t_ms > power[1].at_ms), `${name}: ${probes.length} probes`);
    assert.ok(ms >= 4 * S && ms < 30 * S, `${name} wait took ${ms} ms`);
    assert.equal(await session.ok('sd_locked', { address: charlie }), expected);
  }
});

test('run_op power: a reboot that drops the connection is done; agent operations nobody answers are done', async () => {
  await lab.patch('kilo', { faults: { '/reboot': { mode: 'close', effects: true } } });
  const since = await lab.mark();
  assert.deepEqual(await op('reboot', ip('kilo')), { kind: 'done' });
  const reboot = (await lab.requests('kilo', since)).find((q) => q.url === '/reboot');
  assert.equal(reboot.outcome, 'closed');
  assert.equal((await lab.state('kilo')).powerEvents[0]?.event, 'reboot');

  assert.deepEqual(await op('shutdown', ip('india')), { kind: 'done' });
  assert.deepEqual((await lab.state('india')).powerEvents.map((e) => e.event), ['shutdown']);

  for (const name of ['sdLock', 'sdUnlock', 'reboot', 'shutdown']) {
    assert.deepEqual(await op(name, ip('printer')), { kind: 'done' }, name);
  }
});

// --- installation -------------------------------------------------------------------

const RANK = { idle: 0, other: 0, downloading: 1, installing: 2, restarting: 3, unreachable: 3, done: 4, failed: 4 };

test('install: devices, then one install walked to done and two that fail, as the tracker polls them', async () => {
  assert.deepEqual(await session.ok('install_devices', { address: ip('alpha') }), ['00:00:00:00:00:00', 'aa:bb:cc:dd:ee:01']);
  assert.equal(await session.ok('install_default_device', { address: ip('alpha') }), '00:00:00:00:00:00');
  assert.deepEqual(await session.ok('install_devices', { address: ip('mike') }), []);
  assert.equal(await session.ok('install_default_device', { address: ip('mike') }), null);

  // Each stage lasts longer than one poll period, so the walk sees them all.
  await lab.patch('alpha', { install: { downloadMs: 3000, installMs: 3000, restartMs: 3000 } });
  await lab.patch('juliet', { install: { downloadMs: 2000, installMs: 2000 } });
  const key = 'build 7/β&x=1#frag+%';
  const device = '00:00:00:00:00:00';
  const drones = ['alpha', 'echo', 'juliet'];
  for (const id of drones) {
    assert.equal(await session.ok('install_start', { address: ip(id), key, device }), null, id);
  }
  const install = (await lab.state('alpha')).install;
  assert.deepEqual([install.key, install.device], [key, device], install.rawQuery);
  assert.ok(install.rawQuery.endsWith(`&device=${device}`), install.rawQuery);

  // Every 1.5 s, like the install tracker, until each ends.
  const walks = Object.fromEntries(drones.map((id) => [id, []]));
  for (const deadline = Date.now() + 60 * S; Date.now() < deadline; await sleep(1.5 * S)) {
    const open = drones.filter((id) => !['done', 'failed'].includes(walks[id].at(-1)?.stage));
    if (open.length === 0) break;
    const now = await Promise.all(open.map((id) => session.ok('install_progress', { address: ip(id) })));
    open.forEach((id, n) => walks[id].push(now[n]));
  }
  for (const [id, walk] of Object.entries(walks)) {
    const stages = walk.map((p) => p.stage);
    for (let n = 1; n < walk.length; n++) assert.ok(RANK[stages[n]] >= RANK[stages[n - 1]], `${id}: ${stages.join(' > ')}`);
    const pcts = walk.filter((p) => p.stage === 'downloading').map((p) => p.pct);
    assert.ok(pcts.every((p, n) => Number.isInteger(p) && p >= 0 && p <= 100 && (n === 0 || p >= pcts[n - 1])), `${id}: ${pcts}`);
  }
  const stagesOf = (id) => [...new Set(walks[id].map((p) => p.stage))];
  assert.equal(walks.alpha.at(-1).stage, 'done', stagesOf('alpha').join(' > '));
  assert.ok(['downloading', 'installing', 'restarting'].every((s) => stagesOf('alpha').includes(s)), stagesOf('alpha').join(' > '));
  assert.deepEqual(walks.echo.at(-1), { stage: 'failed', message: 'Download failed: checksum mismatch' });
  assert.deepEqual(walks.juliet[0], { stage: 'other', line: 'Waiting for slot' });
  assert.deepEqual(walks.juliet.at(-1), { stage: 'failed', message: 'Install ERROR: disk full' });

  // The installed build is what the drone now reports.
  const polled = await session.ok('poll_drone', { addresses: [ip('alpha')] });
  assert.equal(polled.build, (await lab.state('alpha')).build);
  assert.equal(polled.build_tag, key);

  const refused = await session.error('install_start', { address: ip('printer'), key: 'k', device });
  assert.equal(refused, `error sending request for url (http://${ip('printer')}:5050/download/?KEY=k&device=${device})`);
});

// --- modules and links --------------------------------------------------------------

test('probe_modules: with and without the navigation module, a silent first address, nothing answering', async () => {
  const r = await session.call('probe_modules', { addresses: [SILENT, ip('alpha')] });
  assert.equal(JSON.stringify(r.ok), '{"ids":["helmor","drovik"],"probed":true}');
  assert.ok(r.ms >= 1.1 * S && r.ms < 5 * S, `took ${r.ms} ms`);
  assert.deepEqual(await session.ok('probe_modules', { addresses: [ip('charlie')] }), { ids: ['helmor'], probed: true });
  assert.deepEqual(await session.ok('probe_modules', { addresses: [ip('printer')] }), { ids: [], probed: false });
  assert.deepEqual(await session.ok('probe_modules', { addresses: [] }), { ids: [], probed: false });
});

test('open_module, open_flight_records, open_portal_link: the URL returned is the one the opener got', async () => {
  const opened = [];
  const expectOpened = async (url) => {
    opened.push([url]);
    assert.deepEqual(await startsSoon(opened.length), opened);
  };

  await expectOpened(await session.ok('open_module', { address: ip('alpha', 2), port: 8000 }));
  assert.equal(opened.at(-1)[0], `http://[${ip('alpha', 2)}]:8000`);
  await expectOpened(await session.ok('open_module', { address: ip('alpha'), port: 8080 }));
  assert.equal(opened.at(-1)[0], `http://${ip('alpha')}:8080`);

  const stamps = [];
  for (const n of [0, 1]) {
    if (n) await sleep(1.1 * S);
    const url = await session.ok('open_flight_records', { clientId: 'client 7/ü' });
    const m = new RegExp(`^${portal.base.replace(/[.]/g, '\\.')}/login/\\?key=([^&]*)&fid=([0-9a-f]{32})&stamp=(\\d{12})$`).exec(url);
    assert.ok(m, url);
    assert.equal(decodeURIComponent(m[1]), portal.key);
    assert.equal(m[2], md5(`client 7/ü${portal.key}${m[3]}`));
    const [yy, mo, dd, hh, mi, ss] = m[3].match(/../g).map(Number);
    const stampedAt = Date.UTC(2000 + yy, mo - 1, dd, hh, mi, ss);
    assert.ok(Math.abs(Date.now() - stampedAt) < 5 * S, `stamp ${m[3]} is not the current UTC time`);
    stamps.push(m[3]);
    await expectOpened(url);
  }
  assert.notEqual(stamps[0], stamps[1]);

  const page = `${portal.base}/flights/visit?token=a%20b&x=1`;
  assert.equal(await session.ok('open_portal_link', { url: page }), page);
  await expectOpened(page);

  // Refusals open nothing.
  const refusals = [
    ['open_module', { address: ip('alpha'), port: 22 }, 'port 22 is not a module port'],
    ['open_module', { address: 'bad_host', port: 8080 }, 'not an address: bad_host'],
    ['open_portal_link', { url: portal.base }, `not the customer portal: ${portal.base}`],
    ['open_portal_link', { url: `${portal.base}.evil.invalid/x` }, `not the customer portal: ${portal.base}.evil.invalid/x`],
    ['open_portal_link', { url: 'https://evil.invalid/login/' }, 'not the customer portal: https://evil.invalid/login/'],
  ];
  for (const [cmd, args, error] of refusals) assert.equal(await session.error(cmd, args), error);
  assert.ok((await session.error('open_flight_records', { clientId: ' \t ' })).length > 0);
  await sleep(300);
  assert.deepEqual(opener.starts(), opened);

  // Without any opener to start, the system's reason is passed on.
  const bare = await lab.run(['env', `PATH=${lab.tempDir('empty')}`, vuvictl, 'open_portal_link', JSON.stringify({ url: page })], {
    env: { XDG_DATA_HOME: lab.tempDir('data-bare') },
  });
  assert.equal(bare.code, 1);
  assert.equal(bare.stderr, 'could not open a browser: No such file or directory\n');
});

test('the session answered everything and ends cleanly', async () => {
  const { code, signal } = await session.close();
  assert.deepEqual({ code, signal, stderr: session.stderr, stray: session.strayLines }, { code: 0, signal: null, stderr: '', stray: [] });
});
