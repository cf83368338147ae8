// The real desktop window end to end: the program (WebKitGTK, the real
// bridge, the real core) in the network lab's station with the demo fleet,
// against the cloud stand-in, driven through WebKitWebDriver under Xvfb.
// Signs in through the form, checks the workspace arrived, works the
// simulated fleet through the pages (fleet_pages.mjs), signs out.
//
//   node window_e2e.mjs --program PATH/TO/kalveron-vuvi [--log-dir DIR] [--only STEP]
//
// Needs root for the lab (exit 77, "skipped", otherwise). The test brings up
// its own lab (vuvi-e2e-window) and runs itself again inside its station
// (--inside), where nothing has a route out; the lab is removed on every way
// out. Screenshots of failures and the stand-in's log go to the log folder
// (default: e2e-logs/window in the program's build directory), which CI keeps.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { DEMO_ACCOUNT, startCloud } from '../lib/cloud.mjs';
import { Lab, REPO, labControl } from '../lib/lab.mjs';
import { Deadline, Processes, assertIsolatedNetwork, startXvfb, withoutProxies } from '../lib/processes.mjs';
import { Report } from '../lib/report.mjs';
import { WebKitDriver } from '../lib/webdriver.mjs';
import { checkAccessibility } from './accessibility.mjs';
import {
  checkAddByAddress,
  checkInstall,
  checkMap,
  checkPasswordFlag,
  checkRouteChips,
  checkSdLockFromMenu,
  checkSearchAndRename,
  checkTableFills,
  checkUnlock,
} from './fleet_pages.mjs';
import { checkAdoptedInstall, checkApplyFile, checkFailingInstall, checkShareToTwo } from './action_cases.mjs';
import { checkCompareGive } from './compare_cases.mjs';
import { checkContentPolicy } from './content_policy_cases.mjs';
import {
  checkCameraSnapshots,
  checkCameraStream,
  checkModuleOpener,
  checkPublicAddress,
  checkSdLockWait,
  checkShutdown,
  withRecordingOpener,
} from './drone_detail_cases.mjs';
import { checkMapPageFits, checkPackReadings } from './screen_cases.mjs';

const LAB_NAME = 'vuvi-e2e-window';
const SCENARIO = 'demo.json';
const CLOUD_PORT = 8731; // the development builds' cloud base URL
const DRIVER_PORT = 4444;
const INSIDE_DEADLINE_MS = 480_000;
const OUTSIDE_BACKSTOP_MS = INSIDE_DEADLINE_MS + 30_000;
// Drones of the demo fleet with what the page steps need of them.
const OPERATED_DRONE = 'november'; // an unlocked card, reached over the cable
const TWO_ROUTES = { id: 'alpha', cable: '10.0.5.30', wifi: '192.168.7.30' };
const WITH_PASSWORD = { id: 'bravo', password: 'bravo-pass' };
const RENAMED = 'charlie';
const ADDED = { id: 'kilo', address: '192.168.7.35' };
const INSTALLED = ['oscar', 'delta'];
// No position: golf has none at all; bravo and foxtrot ask for their password,
// so this computer reads no telemetry from them.
const WITHOUT_POSITION = ['golf', 'bravo', 'foxtrot'];
// The drawer, operation and action cases, each on drones no earlier step changes.
const ADOPTED = 'hotel'; // an install started on the drone itself; later its camera
const FAILING = 'echo';
const SHARED = { from: 'november', to: ['oscar', 'delta'] }; // before november's SD lock
const SD_LOCKED = 'charlie'; // its SD card locked from the start
const PUBLIC = 'golf';
const SD_WAIT = 'india';
const SHUT_DOWN = 'foxtrot';

const PAGE = 'vuvi://app/index.html#';

const { values: opts } = parseArgs({
  options: {
    program: { type: 'string' },
    'log-dir': { type: 'string' },
    workdir: { type: 'string' },
    inside: { type: 'boolean', default: false },
    // Signs in, then runs only the steps whose names hold this text.
    only: { type: 'string' },
  },
});
if (!opts.program) {
  console.error('usage: node window_e2e.mjs --program PATH/TO/kalveron-vuvi [--log-dir DIR]');
  process.exit(2);
}
const program = resolve(opts.program);
const logDir = resolve(opts['log-dir'] ?? join(dirname(program), '..', 'e2e-logs', 'window'));

// ---- outside: the lab, then this script again in its station ---------------

// Builds tools/cloud when its build is missing or older than a source file;
// answers null, or what went wrong.
function buildCloudStandIn() {
  const dir = join(REPO, 'tools', 'cloud');
  const stale = spawnSync('sh', ['-c', '[ ! -f dist/src/main.js ] || [ -n "$(find src -newer dist/src/main.js -name \'*.ts\' -print -quit)" ]'], { cwd: dir });
  if (stale.status !== 0) return null;
  if (!existsSync(join(dir, 'node_modules', '.bin', 'tsc'))) return "tools/cloud is not installed: run 'npm ci' there (scripts/setup does)";
  console.log('# building the cloud stand-in');
  const build = spawnSync('npm', ['run', '--silent', 'build'], { cwd: dir, encoding: 'utf8', timeout: 180_000 });
  return build.status === 0 ? null : `building the cloud stand-in failed:\n${build.stdout}${build.stderr}`;
}

function outside() {
  if (process.getuid() !== 0) {
    console.log('# SKIP window end-to-end test: the network lab needs root to make its namespaces');
    process.exit(77);
  }
  const missing = ['ip', 'Xvfb', 'WebKitWebDriver', 'curl', 'flock'].filter(
    (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0,
  );
  if (missing.length > 0) {
    console.error(`window test: missing ${missing.join(' ')} (Debian: iproute2 xvfb webkit2gtk-driver curl util-linux; scripts/setup installs them)`);
    process.exit(1);
  }
  // lab/up builds the simulator when it must; the stand-in is built here.
  const built = buildCloudStandIn();
  if (built !== null) {
    console.error(`window test: ${built}`);
    process.exit(1);
  }
  if (!existsSync(program)) {
    console.error(`window test: no program at ${program}`);
    process.exit(1);
  }

  mkdirSync(logDir, { recursive: true });
  for (const old of readdirSync(logDir)) if (old.endsWith('.png') || old.endsWith('.log')) rmSync(join(logDir, old));
  console.log(`# log folder: ${logDir}`);
  const workdir = mkdtempSync(join(tmpdir(), 'vuvi-e2e-window-'));
  const lab = new Lab(LAB_NAME);
  let status = 1;
  const finish = () => {
    lab.down();
    rmSync(workdir, { recursive: true, force: true });
  };
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
      finish();
      process.exit(130);
    });
  }
  try {
    lab.up(SCENARIO);
    // The station's node is this very script; lab/exec and ip netns exec
    // replace themselves, so the child's PID is the node process.
    const run = spawnSync(
      join(REPO, 'lab', 'exec'),
      [process.execPath, fileURLToPath(import.meta.url), '--inside', '--program', program, '--log-dir', logDir, '--workdir', workdir,
        ...(opts.only ? ['--only', opts.only] : [])],
      { env: lab.env, stdio: 'inherit', timeout: OUTSIDE_BACKSTOP_MS, killSignal: 'SIGKILL' },
    );
    if (run.error?.code === 'ETIMEDOUT') console.log(`FAIL the test ended only by its ${OUTSIDE_BACKSTOP_MS / 1000} s backstop`);
    status = run.status ?? 1;
  } catch (error) {
    console.log(`FAIL ${error.message}`);
  } finally {
    finish();
  }
  console.log(`# log folder: ${logDir}`);
  process.exit(status);
}

// ---- inside the lab's station ------------------------------------------

const deadline = new Deadline(INSIDE_DEADLINE_MS, 'window end-to-end test');
const processes = new Processes();
const report = new Report(logDir);
if (opts.only) {
  const step = report.step.bind(report);
  report.step = (what, body) => (what === 'sign in' || what.includes(opts.only) ? step(what, body) : undefined);
}

/** The program's environment: everything it writes stays in the work folder; no secret service. */
function programEnv(display) {
  const dirs = { home: 'home', data: 'data', config: 'config', cache: 'cache', run: 'run' };
  for (const dir of Object.values(dirs)) mkdirSync(join(opts.workdir, dir), { recursive: true, mode: 0o700 });
  const env = {
    ...withoutProxies(process.env),
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    HOME: join(opts.workdir, dirs.home),
    XDG_DATA_HOME: join(opts.workdir, dirs.data),
    XDG_CONFIG_HOME: join(opts.workdir, dirs.config),
    XDG_CACHE_HOME: join(opts.workdir, dirs.cache),
    XDG_RUNTIME_DIR: join(opts.workdir, dirs.run),
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(opts.workdir, 'no-bus')}`,
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  delete env.KALVERON_LINK_TRACE;
  return env;
}

async function signIn(session) {
  const heading = await session.waitForElement('h1.sign-in__title', { text: 'Welcome back', timeoutMs: 30_000 });
  await report.check('the window opens on the sign-in page', heading !== null && (await session.url()) === `${PAGE}/login`);
  await session.type('input[type="email"]', DEMO_ACCOUNT.email);
  await session.type('input[type="password"]', DEMO_ACCOUNT.password);
  await session.click('form.sign-in__form button[type="submit"]');
  const url = await session.waitForUrl(`${PAGE}/overview`, { timeoutMs: 30_000 }).catch((e) => e.message);
  await report.check('signing in with the demo account lands on the overview', url === `${PAGE}/overview`, url);
  const shown = await session
    .waitForElement('.user-menu__email', { text: DEMO_ACCOUNT.email, timeoutMs: 15_000 })
    .then(() => DEMO_ACCOUNT.email)
    .catch(async (e) => `${e.message} (shows "${await session.shownText('.user-menu__email').catch(() => '')}")`);
  await report.check('the user menu shows the address signed in with', shown === DEMO_ACCOUNT.email, `shows "${shown}"`);
  return url === `${PAGE}/overview`;
}

// The workspace store filled from the stand-in: the role from the workspace
// policy, the notices in the bell.
async function checkWorkspace(session) {
  const role = await session
    .waitForElement('.user-menu__role', { text: DEMO_ACCOUNT.role, timeoutMs: 20_000 })
    .then(() => DEMO_ACCOUNT.role)
    .catch(async (e) => `${e.message} (shows "${await session.shownText('.user-menu__role').catch(() => '')}")`);
  await report.check(`the user menu shows the role from the workspace policy ("${DEMO_ACCOUNT.role}")`, role === DEMO_ACCOUNT.role, role);

  await session.waitForElement('[data-testid="bell-badge"]', { timeoutMs: 20_000 }).catch(() => {});
  await session.click('.bell__button');
  const items = await session
    .waitFor('the notices in the bell', async (s) => {
      const found = await s.execute(
        `return [...document.querySelectorAll('.bell__popup .bell__item')].map((item) => ({
          title: item.querySelector('.bell__item-title')?.textContent ?? '',
          unread: item.classList.contains('bell__item--unread'),
        }));`,
      );
      return found.some((i) => i.title === 'Helmor 2.6.1 is out') ? found : null;
    }, { timeoutMs: 20_000 })
    .catch((e) => e.message);
  const titles = Array.isArray(items) ? items.map((i) => `${i.title}${i.unread ? ' (unread)' : ''}`) : [];
  await report.check(
    "the bell lists the stand-in's notices, the new one unread",
    titles.includes('Helmor 2.6.1 is out (unread)') && titles.includes('Welcome to KALVERON Vuvi'),
    JSON.stringify(items),
  );
  await session.click('.bell__button'); // closes it again
}

async function signOut(session) {
  await session.click('.user-menu__button');
  await session.click(await session.waitForElement('.user-menu__signout', { timeoutMs: 5000 }));
  const url = await session.waitForUrl(`${PAGE}/login`, { timeoutMs: 15_000 }).catch((e) => e.message);
  await report.check('signing out returns to the sign-in page', url === `${PAGE}/login`, url);
  const token = await session.postMessage('vuviHost', 'token_get');
  await report.check('signing out forgets the token', token.ok === 'null', JSON.stringify(token));
}

async function inside() {
  assertIsolatedNetwork();
  const fleet = await labControl('GET', '/drones');
  const cloud = await startCloud(processes, { port: CLOUD_PORT, logFile: join(logDir, 'cloud.log') });
  console.log(`# cloud stand-in at ${cloud.url}`);
  const display = await startXvfb(processes, { timeoutMs: deadline.cap(10_000) });
  const driver = await WebKitDriver.start(processes, { port: DRIVER_PORT, env: withRecordingOpener(programEnv(display), logDir), deadline });
  const session = await driver.newSession({ binary: program });
  report.session = session;
  try {
    // Nothing after this works without a session.
    if ((await report.step('sign in', () => signIn(session))) !== true) return;
    await report.step('the workspace', () => checkWorkspace(session));
    await report.step('the content policy', () => checkContentPolicy(session, report, cloud.url, TWO_ROUTES.cable));
    const drone = (id) => fleet.find((d) => d.id === id);
    await report.step('the fleet table', () => checkTableFills(session, report, fleet));
    await report.step('route chips', () => checkRouteChips(session, report, drone(TWO_ROUTES.id), TWO_ROUTES));
    await report.step('password flag', () => checkPasswordFlag(session, report, drone(WITH_PASSWORD.id), drone(TWO_ROUTES.id)));
    await report.step('search and rename', () => checkSearchAndRename(session, report, drone(RENAMED), cloud.url));
    await report.step('the map', () => checkMap(session, report, fleet.length - WITHOUT_POSITION.length));
    await report.step('pack readings on screen', () => checkPackReadings(session, report, drone(TWO_ROUTES.id), drone(PUBLIC), logDir));
    await report.step('the map page on screen', () => checkMapPageFits(session, report, logDir));
    await report.step('unlock with a password', () => checkUnlock(session, report, drone(WITH_PASSWORD.id), WITH_PASSWORD.password));
    await report.step('add by public address', () => checkAddByAddress(session, report, drone(ADDED.id), ADDED.address));
    await report.step('install a build', () => checkInstall(session, report, INSTALLED.map(drone)));
    await report.step('an install started on the drone', () => checkAdoptedInstall(session, report, drone(ADOPTED)));
    await report.step('failing installs', () => checkFailingInstall(session, report, drone(FAILING)));
    await report.step('share a configuration', () => checkShareToTwo(session, report, drone(SHARED.from), SHARED.to.map(drone)));
    await report.step('apply a settings file', () => checkApplyFile(session, report, drone(SHARED.to[1])));
    await report.step('compare settings and give a value', () => checkCompareGive(session, report, fleet, drone(SHARED.from), drone(SD_LOCKED), logDir));
    await report.step(`SD lock on ${OPERATED_DRONE}`, () => checkSdLockFromMenu(session, report, drone(OPERATED_DRONE)));
    await report.step('public address from the drawer', () => checkPublicAddress(session, report, drone(PUBLIC)));
    await report.step('the SD lock\'s wait', () => checkSdLockWait(session, report, drone(SD_WAIT)));
    await report.step('shut down from the drawer', () => checkShutdown(session, report, drone(SHUT_DOWN)));
    await report.step('live video as a stream', () => checkCameraStream(session, report, drone(TWO_ROUTES.id)));
    await report.step('live video in snapshot mode', () => checkCameraSnapshots(session, report, drone(ADOPTED)));
    await report.step('a module page through the opener', () => checkModuleOpener(session, report, drone(TWO_ROUTES.id), [TWO_ROUTES.cable, TWO_ROUTES.wifi], logDir));
    await report.step('accessibility', () => checkAccessibility(session, report));
    await report.step('sign out', () => signOut(session));
  } finally {
    report.session = null;
    await session.close();
  }
}

if (!opts.inside) outside();
else {
  try {
    await inside();
  } catch (error) {
    await report.check('the window test ran to the end', false, error.stack ?? String(error));
  } finally {
    await processes.stopAll();
  }
  process.exit(report.finish());
}
