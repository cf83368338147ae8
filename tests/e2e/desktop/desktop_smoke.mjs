// Drives the real kalveron-vuvi window through WebKitWebDriver and checks,
// from outside the page, that the window, the bundle, the content policy, the
// command bridge, the host's own services (window controls, the sign-in
// token with and without a secret service), storage and restart_app work.
// Run by run-smoke.sh inside a network namespace of its own; it starts Xvfb,
// the driver, a camera stand-in, and a session bus with a keyring for the
// secret-service part, and stops them before it ends.
//
//   node desktop_smoke.mjs --program PATH --vuvictl PATH --workdir DIR --camera-host ADDRESS
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';

const DEADLINE_MS = 80_000;
const REQUEST_TIMEOUT_MS = 20_000;
const DRIVER_PORT = 4444; // free: the namespace is new
const KEYRING_DRIVER_PORT = 4445; // the second driver, whose programs see the secret service
const KEYRING_PASSWORD = 'e2e-keyring-password'; // not empty: an empty one stores secrets unencrypted
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const CAMERA_PORT = 8080;
const CAMERA_PICTURE = readFileSync(new URL('../../../packaging/icons/kalveron-vuvi.png', import.meta.url));

const EXPECTED_TITLE = 'KALVERON Vuvi';
const EXPECTED_APP_INFO = { name: 'KALVERON Vuvi', version: '0.1.45', platform: 'linux', store: 'false' };

const { values: opts } = parseArgs({
  options: {
    program: { type: 'string' },
    vuvictl: { type: 'string' },
    workdir: { type: 'string' },
    'camera-host': { type: 'string' },
  },
});
for (const key of ['program', 'vuvictl', 'workdir', 'camera-host']) {
  if (!opts[key]) throw new Error(`--${key} is required`);
}

const started = Date.now();
const children = [];
const otherPids = []; // the program, started by the driver
const servers = [];
const failures = [];
let passed = 0;

function check(what, ok, detail = '') {
  if (ok) {
    passed += 1;
    console.log(`ok   ${what}`);
  } else {
    failures.push(what);
    console.log(`FAIL ${what}${detail ? `\n     ${detail}` : ''}`);
  }
}

function remainingMs() {
  const left = DEADLINE_MS - (Date.now() - started);
  if (left <= 0) throw new Error(`no result within ${DEADLINE_MS / 1000} s`);
  return left;
}

function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'], ...options });
  child.stderrText = '';
  child.stderr?.on('data', (chunk) => {
    child.stderrText = (child.stderrText + chunk).slice(-4000);
  });
  children.push(child);
  return child;
}

async function stopAll() {
  for (const server of servers) server.close();
  for (const pid of otherPids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  for (const child of children.reverse()) {
    if (child.exitCode !== null || child.signalCode !== null) continue;
    child.kill('SIGTERM');
    const gone = new Promise((resolve) => child.once('exit', resolve));
    if ((await Promise.race([gone.then(() => true), sleep(3000).then(() => false)])) === false) {
      child.kill('SIGKILL');
    }
  }
}

// A plain-HTTP host on a non-loopback address inside the namespace, standing
// in for a drone's camera; it records every path asked of it.
async function startCameraStandIn(host) {
  const paths = [];
  const server = createServer((request, response) => {
    paths.push(request.url);
    response.writeHead(200, { 'Content-Type': 'image/png', 'Access-Control-Allow-Origin': '*' });
    response.end(CAMERA_PICTURE);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(CAMERA_PORT, host, resolve);
  });
  return { paths, origin: `http://${host}:${CAMERA_PORT}`, close: () => server.close() };
}

// Xvfb picks a free display itself and writes its number on descriptor 3.
async function startXvfb() {
  const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', () => reject(new Error(`Xvfb ended early: ${xvfb.stderrText}`)));
    setTimeout(() => reject(new Error('Xvfb gave no display')), Math.min(10_000, remainingMs()));
  });
  return display;
}

async function webdriver(method, path, body, port = DRIVER_PORT) {
  let response;
  try {
    response = await fetch(`http://127.0.0.1:${port}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(Math.min(REQUEST_TIMEOUT_MS, remainingMs())),
    });
  } catch (error) {
    throw new Error(`${method} ${path}: ${error.message}`);
  }
  const answer = await response.json();
  if (!response.ok) {
    const { error, message } = answer.value ?? {};
    throw new Error(`${method} ${path}: ${error}: ${message}`);
  }
  return answer.value;
}

async function waitForDriver(driver, port = DRIVER_PORT) {
  while (true) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${driver.stderrText}`);
    try {
      const status = await webdriver('GET', '/status', undefined, port);
      if (status.ready) return;
    } catch {
      // not listening yet
    }
    remainingMs();
    await sleep(100);
  }
}

// The first element matching `selector` whose text is not empty.
async function waitForText(session, selector) {
  while (true) {
    const found = await webdriver('POST', `/session/${session}/elements`, { using: 'css selector', value: selector });
    for (const element of found) {
      const text = await webdriver('GET', `/session/${session}/element/${element[ELEMENT_KEY]}/text`);
      if (text !== '') return { element: element[ELEMENT_KEY], text };
    }
    remainingMs();
    await sleep(100);
  }
}

async function textOf(session, testId) {
  const element = await webdriver('POST', `/session/${session}/element`, {
    using: 'css selector',
    value: `[data-testid="${testId}"]`,
  });
  return webdriver('GET', `/session/${session}/element/${element[ELEMENT_KEY]}/text`);
}

function x11(command, args, display) {
  const result = spawnSync(command, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr}`);
  return result.stdout;
}

function childPids(pid) {
  const result = spawnSync('ps', ['-o', 'pid=', '--ppid', String(pid)], { encoding: 'utf8' });
  return result.stdout.split(/\s+/).filter(Boolean).map(Number);
}

function programWindows(display) {
  const tree = x11('xwininfo', ['-root', '-tree'], display);
  return [...tree.matchAll(/^\s*(0x[0-9a-f]+) "(.*)": \("com\.kalveron\.vuvi" "[^"]*"\)\s+(\d+)x(\d+)/gm)]
    .map(([, id, title, width, height]) => ({ id, title, width: Number(width), height: Number(height) }))
    .filter((w) => w.width > 10 || w.height > 10);
}

// The window as the X server sees it: the program's top-level window of the
// right class (GDK also makes an unmapped 10x10 leader window of the same name).
async function checkWindow(session, display) {
  const windows = programWindows(display);
  check('exactly one program window is open', windows.length === 1, JSON.stringify(windows));
  if (windows.length === 0) return;
  const [win] = windows;
  check(`window title is "${EXPECTED_TITLE}"`, win.title === EXPECTED_TITLE, `title "${win.title}"`);
  const info = x11('xwininfo', ['-id', win.id], display);
  check('window is shown', /Map State: IsViewable/.test(info), info);
  // The page fills the window inside the thin frame GTK draws for resizing.
  const [width, height] = await webdriver('POST', `/session/${session}/execute/sync`, {
    script: 'return [window.innerWidth, window.innerHeight];',
    args: [],
  });
  check(
    'window content opens at 1440x900',
    width === 1440 && height === 900 && win.width >= width && win.width - width <= 16 && win.height - height <= 16,
    `content ${width}x${height}, window ${win.width}x${win.height}`,
  );

  const props = x11(
    'xprop',
    ['-id', win.id, 'WM_WINDOW_ROLE', 'WM_NORMAL_HINTS', '_NET_WM_NAME', '_MOTIF_WM_HINTS'],
    display,
  );
  check('window is labelled "main"', /WM_WINDOW_ROLE\(STRING\) = "main"/.test(props), props);
  check('window minimum size is 380x600', /minimum size: 380 by 600/.test(props), props);
  check(`_NET_WM_NAME is "${EXPECTED_TITLE}"`, props.includes(`_NET_WM_NAME(UTF8_STRING) = "${EXPECTED_TITLE}"`), props);
  // The interface draws the title bar: the window manager is asked for no decorations.
  const motif = /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x([0-9a-f]+), 0x[0-9a-f]+, 0x([0-9a-f]+)/.exec(props);
  check(
    'the window asks the window manager for no title bar',
    motif !== null && (parseInt(motif[1], 16) & 2) !== 0 && parseInt(motif[2], 16) === 0,
    props,
  );

  // The setup hook's icon: the embedded 128x128 PNG.
  const icon = x11('xprop', ['-id', win.id, '_NET_WM_ICON'], display);
  check('window icon is the embedded 128x128 image', /Icon \(128 x 128\)/.test(icon), icon.slice(0, 200));
}

// What vuvictl prints for the same call: the core's own answer, unchanged.
function vuvictl(command, argsJson, expectedStatus) {
  const result = spawnSync(opts.vuvictl, [command, argsJson], { encoding: 'utf8', timeout: 10_000 });
  if (result.status !== expectedStatus) {
    throw new Error(`vuvictl ${command} ${argsJson} exited ${result.status}, expected ${expectedStatus}`);
  }
  return (expectedStatus === 0 ? result.stdout : result.stderr).replace(/\n$/, '');
}
const coreOutput = (command, argsJson) => vuvictl(command, argsJson, 0);
const coreErrorText = (command, argsJson) => vuvictl(command, argsJson, 1);

// Equal JSON values, whatever the order of object members.
function sameJson(a, b) {
  const canonical = (v) =>
    Array.isArray(v)
      ? v.map(canonical)
      : v !== null && typeof v === 'object'
        ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, canonical(v[k])]))
        : v;
  return JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));
}

async function checkPage(session, camera) {
  // app_info through the real bridge, as the page shows it.
  const first = await waitForText(session, '[data-testid="app-info-name"], [data-testid="app-info-error"]');
  const shown = {
    name: await textOf(session, 'app-info-name').catch(() => null),
    version: await textOf(session, 'app-info-version').catch(() => null),
    platform: await textOf(session, 'app-info-platform').catch(() => null),
    store: await textOf(session, 'app-info-store').catch(() => null),
  };
  check(
    'page shows app_info from the core',
    JSON.stringify(shown) === JSON.stringify(EXPECTED_APP_INFO),
    `page shows ${JSON.stringify(shown)} (first text: "${first.text}")`,
  );

  // A failing command rejects with the core's text, unchanged.
  const expected = coreErrorText('discover_drone', '{}');
  const button = await webdriver('POST', `/session/${session}/element`, {
    using: 'css selector',
    value: '[data-testid="call-failing"]',
  });
  await webdriver('POST', `/session/${session}/element/${button[ELEMENT_KEY]}/click`, {});
  const { text: rejection } = await waitForText(session, '[data-testid="failing-result"]');
  check('failing command shows the core error text', rejection === expected, `page "${rejection}", core "${expected}"`);

  // The bridge's own checks, the scheme's headers and its refusals, seen from
  // inside the page but answered by the program.
  const probe = await webdriver('POST', `/session/${session}/execute/async`, {
    script: `
      const [camera, done] = arguments;
      const picture = (src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve({ width: img.naturalWidth });
        img.onerror = () => resolve({ error: 'not loaded' });
        img.src = src;
      });
      const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: String(e && e.message !== undefined ? e.message : e) }));
      (async () => {
        const bridge = window.webkit.messageHandlers.vuvi;
        const index = await fetch('index.html');
        const script = document.querySelector('script[type="module"][src]');
        const js = script ? await fetch(script.src) : null;
        return {
          origin: location.origin,
          misspelt: await settle(bridge.postMessage({ cmd: 'app_info', arg: {} })),
          unknown: await settle(bridge.postMessage({ cmd: 'no_such_command', args: {} })),
          appInfo: await settle(bridge.postMessage({ cmd: 'app_info', args: {} })),
          indexType: index.headers.get('content-type'),
          indexPolicy: index.headers.get('content-security-policy'),
          scriptType: js && js.headers.get('content-type'),
          missing: await settle(fetch('no-such-file.txt').then((r) => r.status)),
          cameraPicture: await picture(camera + '/camera?t=1'),
          cameraFetch: await settle(fetch(camera + '/connect').then((r) => r.status)),
        };
      })().then(done, (e) => done({ failed: String(e) }));`,
    args: [camera.origin],
  });
  check('page runs from vuvi://app', probe.origin === 'vuvi://app', JSON.stringify(probe));
  // The answer crosses as JSON text, member order included.
  const appInfoJson = coreOutput('app_info', '{}');
  check(
    'bridge resolves app_info with exactly the JSON text vuvictl prints',
    probe.appInfo?.ok === appInfoJson.trim(),
    `page ${JSON.stringify(probe.appInfo)}, vuvictl ${appInfoJson}`,
  );
  check(
    'bridge refuses a malformed message',
    probe.misspelt?.error === 'the bridge message has an unknown member `arg`',
    JSON.stringify(probe.misspelt),
  );
  check(
    'bridge passes the core error for an unknown command',
    probe.unknown?.error === 'unknown command `no_such_command`',
    JSON.stringify(probe.unknown),
  );
  check('index.html is served as text/html', probe.indexType === 'text/html', JSON.stringify(probe));
  check('scripts are served as text/javascript', probe.scriptType === 'text/javascript', JSON.stringify(probe));
  check(
    'the content policy comes with the page',
    typeof probe.indexPolicy === 'string' && probe.indexPolicy.startsWith("default-src 'self';"),
    JSON.stringify(probe.indexPolicy),
  );
  check('a file outside the bundle is refused', probe.missing && 'error' in probe.missing, JSON.stringify(probe.missing));
  // The policy at work: a plain-HTTP picture loads (drone cameras), a
  // plain-HTTP connection to anything but loopback never leaves the page.
  check('a plain-HTTP picture loads', probe.cameraPicture?.width === 128, JSON.stringify(probe.cameraPicture));
  check(
    'a plain-HTTP connection off loopback is blocked',
    probe.cameraFetch && 'error' in probe.cameraFetch && !camera.paths.includes('/connect'),
    `${JSON.stringify(probe.cameraFetch)}, stand-in saw ${JSON.stringify(camera.paths)}`,
  );

  // Only the bundle's pages may hold the bridge: leaving them is refused.
  await webdriver('POST', `/session/${session}/execute/async`, {
    script: `
      const [camera, done] = arguments;
      window.open(camera + '/popup');
      location.assign(camera + '/page');
      setTimeout(() => done(true), 1000);`,
    args: [camera.origin],
  }).catch(() => {}); // the URL check below tells what happened
  const url = await webdriver('GET', `/session/${session}/url`);
  check(
    'the page cannot navigate or open windows away from the bundle',
    url === 'vuvi://app/index.html' && !camera.paths.includes('/page') && !camera.paths.includes('/popup'),
    `url ${url}, stand-in saw ${JSON.stringify(camera.paths)}`,
  );
}

async function newSession(port = DRIVER_PORT) {
  const session = await webdriver(
    'POST',
    '/session',
    {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: opts.program, args: ['--automation'] },
        },
      },
    },
    port,
  );
  return session.sessionId;
}

async function main() {
  const dataHome = join(opts.workdir, 'data');
  const runtimeDir = join(opts.workdir, 'run');
  const home = join(opts.workdir, 'home');
  mkdirSync(dataHome, { recursive: true });
  mkdirSync(home, { recursive: true });
  mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });

  const camera = await startCameraStandIn(opts['camera-host']);
  servers.push(camera);
  const display = await startXvfb();
  // The program inherits the driver's environment: a home and data
  // directories of the test's own, so the user's are never touched and
  // everything the program writes can be searched afterwards. The session
  // bus is one that is not there: no secret service, and none started.
  const env = {
    ...process.env,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: join(opts.workdir, 'config'),
    XDG_CACHE_HOME: join(opts.workdir, 'cache'),
    XDG_RUNTIME_DIR: runtimeDir,
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(opts.workdir, 'no-bus')}`,
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  const driver = start('WebKitWebDriver', [`--port=${DRIVER_PORT}`], { env });
  await waitForDriver(driver);

  const session = await newSession();
  const mark = `e2e-${process.pid}-${Date.now()}`;
  try {
    await checkPage(session, camera);
    await checkWindow(session, display);
    await checkHostWithoutSecretService(session);
    await webdriver('POST', `/session/${session}/execute/sync`, {
      script: `localStorage.setItem('kalveron-link.e2e', arguments[0]); sessionStorage.setItem('kalveron-link.e2e', arguments[0]);`,
      args: [mark],
    });
  } finally {
    await webdriver('DELETE', `/session/${session}`).catch(() => {});
  }

  // A second run of the program: local storage is still there, session storage is new.
  const again = await newSession();
  try {
    await waitForText(again, '[data-testid="app-info-name"], [data-testid="app-info-error"]');
    const stored = await webdriver('POST', `/session/${again}/execute/sync`, {
      script: `return [localStorage.getItem('kalveron-link.e2e'), sessionStorage.getItem('kalveron-link.e2e')];`,
      args: [],
    });
    check('local storage outlives the run', stored[0] === mark, JSON.stringify(stored));
    check('session storage starts empty in a new run', stored[1] === null, JSON.stringify(stored));
    const token = await callHost(again, 'token_get');
    check('without a secret service the token is gone in the next run', token.ok === 'null', JSON.stringify(token));
    await checkRestart(again, driver, display);
  } finally {
    await webdriver('DELETE', `/session/${again}`).catch(() => {});
  }

  await checkHostWithSecretService(env);
  const leaks = filesHolding(opts.workdir, [tokens.memory, tokens.keyring]);
  check('no token is written to a plain file', leaks.length === 0, `found in ${leaks.join(', ')}`);
}

// ---- the host's own services ("vuviHost") --------------------------------

const tokens = {
  memory: `tok-memory-${process.pid}-${Date.now()}`,
  keyring: `tok-keyring-${process.pid}-${Date.now()}`,
};

// One host command, settled: {ok: JSON text} or {error: text}.
async function callHost(session, cmd, args = {}, port = DRIVER_PORT) {
  return webdriver(
    'POST',
    `/session/${session}/execute/async`,
    {
      script: `
        const [cmd, args, done] = arguments;
        window.webkit.messageHandlers.vuviHost.postMessage({ cmd, args }).then(
          (ok) => done({ ok }),
          (e) => done({ error: String(e && e.message !== undefined ? e.message : e) }));`,
      args: [cmd, args],
    },
    port,
  );
}

async function checkHostWithoutSecretService(session) {
  for (const cmd of ['window_toggle_maximize', 'window_toggle_maximize', 'window_minimize']) {
    const answer = await callHost(session, cmd);
    check(`${cmd} answers null`, answer.ok === 'null', JSON.stringify(answer));
  }
  const unknown = await callHost(session, 'window_fullscreen');
  check(
    'the host refuses a command it does not have',
    unknown.error === 'unknown host command `window_fullscreen`',
    JSON.stringify(unknown),
  );

  const steps = [
    ['token_get', {}, 'null'],
    ['token_set', { token: tokens.memory }, 'null'],
    ['token_get', {}, JSON.stringify(tokens.memory)],
    ['token_clear', {}, 'null'],
    ['token_get', {}, 'null'],
    // Kept for the next run, which must not find it.
    ['token_set', { token: tokens.memory }, 'null'],
  ];
  const answers = [];
  for (const [cmd, args] of steps) answers.push(await callHost(session, cmd, args));
  check(
    'without a secret service the token is kept in memory for the run',
    steps.every(([, , expected], i) => answers[i].ok === expected),
    JSON.stringify(answers),
  );
}

// A session bus of the test's own with a keyring daemon on it, unlocked
// with a password, and a second driver whose programs see that bus.
async function checkHostWithSecretService(env) {
  const bus = `unix:path=${join(opts.workdir, 'bus')}`;
  const busDaemon = start('dbus-daemon', ['--session', '--nofork', `--address=${bus}`]);
  const keyringEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: bus };
  await waitFor('the session bus', () => dbusNameHasOwner(keyringEnv, 'org.freedesktop.DBus'), busDaemon);
  const keyring = start('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: keyringEnv,
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  keyring.stdin.end(KEYRING_PASSWORD);
  await waitFor('the secret service', () => dbusNameHasOwner(keyringEnv, 'org.freedesktop.secrets'), keyring);

  const driver = start('WebKitWebDriver', [`--port=${KEYRING_DRIVER_PORT}`], { env: keyringEnv });
  await waitForDriver(driver, KEYRING_DRIVER_PORT);
  const run = async (steps) => {
    const session = await newSession(KEYRING_DRIVER_PORT);
    try {
      const answers = [];
      for (const [cmd, args] of steps) answers.push(await callHost(session, cmd, args, KEYRING_DRIVER_PORT));
      return { ok: steps.every(([, , expected], i) => answers[i].ok === expected), answers };
    } finally {
      await webdriver('DELETE', `/session/${session}`, undefined, KEYRING_DRIVER_PORT).catch(() => {});
    }
  };
  const stored = await run([
    ['token_get', {}, 'null'],
    ['token_set', { token: tokens.keyring }, 'null'],
    ['token_get', {}, JSON.stringify(tokens.keyring)],
  ]);
  check('the token is stored in the secret service', stored.ok, JSON.stringify(stored.answers));
  // A new process has no memory of it: only the secret service can answer.
  const nextRun = await run([
    ['token_get', {}, JSON.stringify(tokens.keyring)],
    ['token_clear', {}, 'null'],
    ['token_get', {}, 'null'],
  ]);
  check(
    'the next run reads the token back from the secret service, and clears it',
    nextRun.ok,
    JSON.stringify(nextRun.answers),
  );
}

function dbusNameHasOwner(env, name) {
  const result = spawnSync(
    'dbus-send',
    ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.NameHasOwner', `string:${name}`],
    { env, encoding: 'utf8', timeout: 2000 },
  );
  return result.status === 0 && /boolean true/.test(result.stdout);
}

async function waitFor(what, ready, child) {
  while (!ready()) {
    if (child.exitCode !== null) throw new Error(`${what} did not start: ${child.stderrText}`);
    remainingMs();
    await sleep(100);
  }
}

// Files under `dir` holding any of `secrets`, as UTF-8 or as UTF-16 (how
// WebKit's storage databases keep text).
function filesHolding(dir, secrets) {
  const found = [];
  const patterns = secrets.flatMap((text) => [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')]);
  const walk = (path) => {
    for (const entry of readdirSync(path, { withFileTypes: true })) {
      const full = join(path, entry.name);
      if (entry.isDirectory()) walk(full);
      if (!entry.isFile()) continue;
      const bytes = readFileSync(full);
      if (patterns.some((p) => bytes.includes(p))) found.push(full);
    }
  };
  walk(dir);
  return found;
}

// restart_app replaces the process image: same process, fresh WebKit helpers,
// the window back. The driver loses its session here, so this comes last.
async function checkRestart(session, driver, display) {
  const [program] = childPids(driver.pid);
  if (program === undefined) {
    check('restart_app starts the program again in the same process', false, 'the program is not running');
    return;
  }
  otherPids.push(program);
  const helpersBefore = childPids(program);
  await webdriver('POST', `/session/${session}/execute/sync`, {
    script: `window.webkit.messageHandlers.vuvi.postMessage({ cmd: 'restart_app', args: {} }); return true;`,
    args: [],
  });
  const restarted = () => {
    const helpers = childPids(program);
    return helpers.length > 0 && helpers.every((pid) => !helpersBefore.includes(pid));
  };
  while (!(restarted() && programWindows(display).length === 1) && Date.now() - started < DEADLINE_MS - 2000) {
    await sleep(100);
  }
  check(
    'restart_app starts the program again in the same process',
    childPids(driver.pid).includes(program) && restarted(),
    `program ${program}, helpers before ${helpersBefore}, after ${childPids(program)}`,
  );
  const windows = programWindows(display);
  check(
    'the window is back after the restart',
    windows.length === 1 && windows[0].title === EXPECTED_TITLE,
    JSON.stringify(windows),
  );
}

let crashed = null;
try {
  await main();
} catch (error) {
  crashed = error;
} finally {
  await stopAll();
}
if (crashed) {
  failures.push(String(crashed.message ?? crashed));
  console.log(`FAIL ${crashed.stack ?? crashed}`);
}
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
