// Drives the real kalveron-vuvi window through WebKitWebDriver and checks,
// from outside the page, that the window, the bundle, the content policy, the
// command bridge, the host's own services (window controls, the sign-in
// token with and without a secret service), storage and restart_app work.
// Run by run-smoke.sh inside a network namespace of its own; it starts Xvfb,
// the driver, a camera stand-in, and a session bus with a keyring for the
// secret-service part, and stops them before it ends. Screenshots of
// failures go to --log-dir.
//
//   node desktop_smoke.mjs --program PATH --vuvictl PATH --workdir DIR --camera-host ADDRESS --log-dir DIR
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { Deadline, Processes, assertIsolatedNetwork, childrenOf, startXvfb, waitUntil } from '../lib/processes.mjs';
import { Report } from '../lib/report.mjs';
import { READ_REPLY, WebKitDriver } from '../lib/webdriver.mjs';

const DRIVER_PORT = 4444; // free: the namespace is new
const KEYRING_DRIVER_PORT = 4445; // the second driver, whose programs see the secret service
const KEYRING_PASSWORD = 'e2e-keyring-password'; // not empty: an empty one stores secrets unencrypted
const CAMERA_PORT = 8080;
const CAMERA_PICTURE = readFileSync(new URL('../../../packaging/icons/kalveron-vuvi.png', import.meta.url));

const EXPECTED_TITLE = 'KALVERON Vuvi';
const EXPECTED_APP_INFO = { name: 'KALVERON Vuvi', version: '0.1.45', platform: 'linux', store: false };
const START_URL = 'vuvi://app/index.html#/login';
const SIGN_IN_HEADING = 'Welcome back';
const WINDOW_CONTROLS = ['Minimize window', 'Maximize or restore window', 'Close window'];

const { values: opts } = parseArgs({
  options: {
    program: { type: 'string' },
    vuvictl: { type: 'string' },
    workdir: { type: 'string' },
    'camera-host': { type: 'string' },
    'log-dir': { type: 'string' },
  },
});
for (const key of ['program', 'vuvictl', 'workdir', 'camera-host', 'log-dir']) {
  if (!opts[key]) throw new Error(`--${key} is required`);
}

const deadline = new Deadline(90_000, 'desktop smoke test');
const processes = new Processes();
const report = new Report(opts['log-dir']);
const servers = [];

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

function x11(command, args, display) {
  const result = spawnSync(command, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr}`);
  return result.stdout;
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
  await report.check('exactly one program window is open', windows.length === 1, JSON.stringify(windows));
  if (windows.length === 0) return;
  const [win] = windows;
  await report.check(`window title is "${EXPECTED_TITLE}"`, win.title === EXPECTED_TITLE, `title "${win.title}"`);
  const info = x11('xwininfo', ['-id', win.id], display);
  await report.check('window is shown', /Map State: IsViewable/.test(info), info);
  // The page fills the window inside the thin frame GTK draws for resizing.
  const [width, height] = await session.execute('return [window.innerWidth, window.innerHeight];');
  await report.check(
    'window content opens at 1440x900',
    width === 1440 && height === 900 && win.width >= width && win.width - width <= 16 && win.height - height <= 16,
    `content ${width}x${height}, window ${win.width}x${win.height}`,
  );

  const props = x11(
    'xprop',
    ['-id', win.id, 'WM_WINDOW_ROLE', 'WM_NORMAL_HINTS', '_NET_WM_NAME', '_MOTIF_WM_HINTS'],
    display,
  );
  await report.check('window is labelled "main"', /WM_WINDOW_ROLE\(STRING\) = "main"/.test(props), props);
  await report.check('window minimum size is 380x600', /minimum size: 380 by 600/.test(props), props);
  await report.check(
    `_NET_WM_NAME is "${EXPECTED_TITLE}"`,
    props.includes(`_NET_WM_NAME(UTF8_STRING) = "${EXPECTED_TITLE}"`),
    props,
  );
  // The interface draws the title bar: the window manager is asked for no decorations.
  const motif = /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x([0-9a-f]+), 0x[0-9a-f]+, 0x([0-9a-f]+)/.exec(props);
  await report.check(
    'the window asks the window manager for no title bar',
    motif !== null && (parseInt(motif[1], 16) & 2) !== 0 && parseInt(motif[2], 16) === 0,
    props,
  );

  // The setup hook's icon: the embedded 128x128 PNG.
  const icon = x11('xprop', ['-id', win.id, '_NET_WM_ICON'], display);
  await report.check('window icon is the embedded 128x128 image', /Icon \(128 x 128\)/.test(icon), icon.slice(0, 200));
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

// With no session the shell opens on the sign-in page, the title bar on top.
async function checkStartPage(session) {
  const heading = await session
    .waitForElement('h1.sign-in__title', { timeoutMs: 20_000 })
    .then((element) => session.text(element))
    .catch((error) => `(none: ${error.message})`);
  await report.check(`the sign-in page opens: "${SIGN_IN_HEADING}"`, heading === SIGN_IN_HEADING, `heading "${heading}"`);
  const url = await session.url();
  await report.check(`with no session the page is ${START_URL}`, url === START_URL, `url ${url}`);
  const title = await session.execute('return document.title;');
  await report.check(`document title is "${EXPECTED_TITLE}"`, title === EXPECTED_TITLE, `title "${title}"`);
  const buttons = await session.findAll('[role="toolbar"][aria-label="Window controls"] button');
  const labels = [];
  for (const button of buttons) labels.push(await session.attribute(button, 'aria-label'));
  await report.check(
    'the title bar holds the window controls',
    JSON.stringify(labels) === JSON.stringify(WINDOW_CONTROLS),
    `buttons ${JSON.stringify(labels)}`,
  );
}

async function checkBridge(session, camera) {
  // A failing command rejects with the core's text, unchanged.
  const failing = await session.postMessage('vuvi', 'discover_drone', {});
  const expected = coreErrorText('discover_drone', '{}');
  await report.check(
    'a failing command rejects with the core error text',
    failing.error === expected,
    `page ${JSON.stringify(failing)}, core "${expected}"`,
  );

  // The bridge's own checks, the scheme's headers and its refusals, seen from
  // inside the page but answered by the program.
  const probe = await session.executeAsync(
    `const [camera, done] = arguments;
      const picture = (src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve({ width: img.naturalWidth });
        img.onerror = () => resolve({ error: 'not loaded' });
        img.src = src;
      });
      ${READ_REPLY}
      const settle = (p) => p.then((v) => ({ ok: v }), readReply);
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
    camera.origin,
  );
  await report.check('page runs from vuvi://app', probe.origin === 'vuvi://app', JSON.stringify(probe));
  // The answer crosses as JSON text, member order included.
  const appInfoJson = coreOutput('app_info', '{}');
  await report.check(
    'bridge answers app_info with exactly the JSON text vuvictl prints',
    probe.appInfo?.ok === appInfoJson.trim(),
    `page ${JSON.stringify(probe.appInfo)}, vuvictl ${appInfoJson}`,
  );
  let appInfo = null;
  try {
    appInfo = JSON.parse(probe.appInfo?.ok);
  } catch {
    // reported below
  }
  await report.check(
    'app_info names this build, on linux, not from a store',
    JSON.stringify(appInfo) === JSON.stringify(EXPECTED_APP_INFO),
    JSON.stringify(probe.appInfo),
  );
  await report.check(
    'bridge refuses a malformed message',
    probe.misspelt?.error === 'the bridge message has an unknown member `arg`',
    JSON.stringify(probe.misspelt),
  );
  await report.check(
    'bridge passes the core error for an unknown command',
    probe.unknown?.error === 'unknown command `no_such_command`',
    JSON.stringify(probe.unknown),
  );
  await report.check('index.html is served as text/html', probe.indexType === 'text/html', JSON.stringify(probe));
  await report.check('scripts are served as text/javascript', probe.scriptType === 'text/javascript', JSON.stringify(probe));
  await report.check(
    'the content policy comes with the page',
    typeof probe.indexPolicy === 'string' && probe.indexPolicy.startsWith("default-src 'self';"),
    JSON.stringify(probe.indexPolicy),
  );
  await report.check('a file outside the bundle is refused', probe.missing && 'error' in probe.missing, JSON.stringify(probe.missing));
  // The policy at work: a plain-HTTP picture loads (drone cameras), a
  // plain-HTTP connection to anything but loopback never leaves the page.
  await report.check('a plain-HTTP picture loads', probe.cameraPicture?.width === 128, JSON.stringify(probe.cameraPicture));
  await report.check(
    'a plain-HTTP connection off loopback is blocked',
    probe.cameraFetch && 'error' in probe.cameraFetch && !camera.paths.includes('/connect'),
    `${JSON.stringify(probe.cameraFetch)}, stand-in saw ${JSON.stringify(camera.paths)}`,
  );

  // Only the bundle's pages may hold the bridge: leaving them is refused.
  await session
    .executeAsync(
      `const [camera, done] = arguments;
      window.open(camera + '/popup');
      location.assign(camera + '/page');
      setTimeout(() => done(true), 1000);`,
      camera.origin,
    )
    .catch(() => {}); // the URL check below tells what happened
  const url = await session.url();
  await report.check(
    'the page cannot navigate or open windows away from the bundle',
    url === START_URL && !camera.paths.includes('/page') && !camera.paths.includes('/popup'),
    `url ${url}, stand-in saw ${JSON.stringify(camera.paths)}`,
  );
}

async function main() {
  assertIsolatedNetwork();
  const dataHome = join(opts.workdir, 'data');
  const runtimeDir = join(opts.workdir, 'run');
  const home = join(opts.workdir, 'home');
  mkdirSync(dataHome, { recursive: true });
  mkdirSync(home, { recursive: true });
  mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });

  const camera = await startCameraStandIn(opts['camera-host']);
  servers.push(camera);
  const display = await startXvfb(processes, { timeoutMs: deadline.cap(10_000) });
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
  const driver = await WebKitDriver.start(processes, { port: DRIVER_PORT, env, deadline });

  const session = await driver.newSession({ binary: opts.program });
  report.session = session;
  const mark = `e2e-${process.pid}-${Date.now()}`;
  try {
    await report.step('the start page', () => checkStartPage(session));
    await report.step('the command bridge and the content policy', () => checkBridge(session, camera));
    await report.step('the window', () => checkWindow(session, display));
    await report.step('the host without a secret service', () => checkHostWithoutSecretService(session));
    await session.execute(
      `localStorage.setItem('kalveron-link.e2e', arguments[0]); sessionStorage.setItem('kalveron-link.e2e', arguments[0]);`,
      mark,
    );
  } finally {
    await session.close();
  }

  // A second run of the program: local storage is still there, session storage is new.
  const again = await driver.newSession({ binary: opts.program });
  report.session = again;
  try {
    await again.waitForElement('h1.sign-in__title', { timeoutMs: 20_000 });
    const stored = await again.execute(
      `return [localStorage.getItem('kalveron-link.e2e'), sessionStorage.getItem('kalveron-link.e2e')];`,
    );
    await report.check('local storage outlives the run', stored[0] === mark, JSON.stringify(stored));
    await report.check('session storage starts empty in a new run', stored[1] === null, JSON.stringify(stored));
    const token = await again.postMessage('vuviHost', 'token_get');
    await report.check('without a secret service the token is gone in the next run', token.ok === 'null', JSON.stringify(token));
    await report.step('restart_app', () => checkRestart(again, driver, display));
  } finally {
    await again.close();
  }
  report.session = null;

  await report.step('the host with a secret service', () => checkHostWithSecretService(env));
  const leaks = filesHolding(opts.workdir, [tokens.memory, tokens.keyring]);
  await report.check('no token is written to a plain file', leaks.length === 0, `found in ${leaks.join(', ')}`);
}

// ---- the host's own services ("vuviHost") --------------------------------

const tokens = {
  memory: `tok-memory-${process.pid}-${Date.now()}`,
  keyring: `tok-keyring-${process.pid}-${Date.now()}`,
};

async function checkHostWithoutSecretService(session) {
  for (const cmd of ['window_toggle_maximize', 'window_toggle_maximize', 'window_minimize']) {
    const answer = await session.postMessage('vuviHost', cmd);
    await report.check(`${cmd} answers null`, answer.ok === 'null', JSON.stringify(answer));
  }
  const unknown = await session.postMessage('vuviHost', 'window_fullscreen');
  await report.check(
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
  for (const [cmd, args] of steps) answers.push(await session.postMessage('vuviHost', cmd, args));
  await report.check(
    'without a secret service the token is kept in memory for the run',
    steps.every(([, , expected], i) => answers[i].ok === expected),
    JSON.stringify(answers),
  );
}

// A session bus of the test's own with a keyring daemon on it, unlocked
// with a password, and a second driver whose programs see that bus.
async function checkHostWithSecretService(env) {
  const bus = `unix:path=${join(opts.workdir, 'bus')}`;
  const busDaemon = processes.start('dbus-daemon', ['--session', '--nofork', `--address=${bus}`]);
  const keyringEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: bus };
  await waitForService('the session bus', keyringEnv, 'org.freedesktop.DBus', busDaemon);
  const keyring = processes.start('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: keyringEnv,
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  keyring.stdin.end(KEYRING_PASSWORD);
  await waitForService('the secret service', keyringEnv, 'org.freedesktop.secrets', keyring);

  const driver = await WebKitDriver.start(processes, { port: KEYRING_DRIVER_PORT, env: keyringEnv, deadline });
  const run = async (steps) => {
    const session = await driver.newSession({ binary: opts.program });
    report.session = session;
    try {
      const answers = [];
      for (const [cmd, args] of steps) answers.push(await session.postMessage('vuviHost', cmd, args));
      return { ok: steps.every(([, , expected], i) => answers[i].ok === expected), answers };
    } finally {
      report.session = null;
      await session.close();
    }
  };
  const stored = await run([
    ['token_get', {}, 'null'],
    ['token_set', { token: tokens.keyring }, 'null'],
    ['token_get', {}, JSON.stringify(tokens.keyring)],
  ]);
  await report.check('the token is stored in the secret service', stored.ok, JSON.stringify(stored.answers));
  // A new process has no memory of it: only the secret service can answer.
  const nextRun = await run([
    ['token_get', {}, JSON.stringify(tokens.keyring)],
    ['token_clear', {}, 'null'],
    ['token_get', {}, 'null'],
  ]);
  await report.check(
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

function waitForService(what, env, name, child) {
  return waitUntil(
    `${what} starting`,
    () => {
      if (!Processes.running(child)) throw new Error(`${what} did not start: ${child.stderrText}`);
      return dbusNameHasOwner(env, name);
    },
    { timeoutMs: 15_000, deadline },
  );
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
  const program = session.pid;
  if (program === null) {
    await report.check('restart_app starts the program again in the same process', false, 'the program is not running');
    return;
  }
  const helpersBefore = childrenOf(program);
  // The restart may take the page away before the driver reads the script's
  // result ("Could not parse script result"); the checks below tell whether it happened.
  await session
    .execute(`window.webkit.messageHandlers.vuvi.postMessage({ cmd: 'restart_app', args: {} }); return true;`)
    .catch(() => {});
  const restarted = () => {
    const helpers = childrenOf(program);
    return helpers.length > 0 && helpers.every((pid) => !helpersBefore.includes(pid));
  };
  await waitUntil('the restart', () => restarted() && programWindows(display).length === 1, {
    timeoutMs: 15_000,
    deadline,
  }).catch(() => {}); // told by the checks below
  await report.check(
    'restart_app starts the program again in the same process',
    driver.programPids().includes(program) && restarted(),
    `program ${program}, helpers before ${helpersBefore}, after ${childrenOf(program)}`,
  );
  const windows = programWindows(display);
  await report.check(
    'the window is back after the restart',
    windows.length === 1 && windows[0].title === EXPECTED_TITLE,
    JSON.stringify(windows),
  );
  // The driver's session ended with the old image; nothing is left to screenshot.
  session.closed = true;
  report.session = null;
}

try {
  await main();
} catch (error) {
  await report.check('the smoke test ran to the end', false, error.stack ?? String(error));
} finally {
  for (const server of servers) server.close();
  await processes.stopAll();
}
console.log(`failure screenshots (if any): ${opts['log-dir']}`);
process.exit(report.finish());
