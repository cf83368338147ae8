// The demo's window without a display: starts Xvfb and the program through
// WebKitWebDriver, writes screenshots of the main pages (the sign-in page in
// English and Ukrainian, then, signed in, the overview, map, activity and
// settings, a drone's drawer and its live video), keeps the program running
// for a while and stops everything it started. scripts/demo runs it inside
// the lab's station namespace after starting the cloud stand-in there.
//
//   node demo_screens.mjs --program PATH --out DIR --email E --password P [--seconds N] [--fleet-wait S]
//
// --seconds: how long the program stays up after the screenshots (0: until
// Ctrl-C). --fleet-wait: seconds on the overview before its picture, so
// that the fleet sweep has run (default 12; the sweep runs every 10 s).
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { Processes, assertIsolatedNetwork, startXvfb, withoutProxies } from '../lib/processes.mjs';
import { WebKitDriver } from '../lib/webdriver.mjs';

const DRIVER_PORT = 4444;
const PAGE = 'vuvi://app/index.html#';
// The language switch's codes and the sign-in heading in each language.
const HEADINGS = { EN: 'Welcome back', UA: 'З поверненням' };
// The pages of the side navigation, in its order.
const PAGES = ['overview', 'map', 'activity', 'settings'];
const SETTLE_MS = 1000; // the first data of a page

function usage(message) {
  if (message) console.error(`demo screens: ${message}`);
  console.error('usage: node demo_screens.mjs --program PATH --out DIR --email E --password P [--seconds N] [--fleet-wait S]');
  process.exit(2);
}

let opts;
try {
  ({ values: opts } = parseArgs({
    options: {
      program: { type: 'string' },
      out: { type: 'string' },
      email: { type: 'string' },
      password: { type: 'string' },
      seconds: { type: 'string', default: '0' },
      'fleet-wait': { type: 'string', default: '12' },
    },
  }));
} catch (error) {
  usage(error.message);
}
for (const key of ['program', 'out', 'email', 'password']) if (!opts[key]) usage(`--${key} is required`);
for (const key of ['seconds', 'fleet-wait']) if (!/^\d{1,6}$/.test(opts[key])) usage(`--${key} takes a whole number`);
const out = resolve(opts.out);
const seconds = Number(opts.seconds);

const processes = new Processes();
let stopping = false;

async function stop(status) {
  if (stopping) return;
  stopping = true;
  await processes.stopAll();
  process.exit(status);
}
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => void stop(0));

async function shot(session, name) {
  await sleep(SETTLE_MS);
  await session.waitForPaint();
  const file = await session.screenshot(join(out, `${name}.png`));
  console.log(`demo: screenshot ${file}`);
}

async function chooseLanguage(session, lang) {
  for (const button of await session.findAll('.sign-in .langswitch__btn')) {
    if ((await session.shownText(button))?.trim() === lang) {
      if ((await session.attribute(button, 'aria-pressed')) !== 'true') await session.click(button);
      await session.waitForElement('h1.sign-in__title', { text: HEADINGS[lang], timeoutMs: 10_000 });
      return;
    }
  }
  throw new Error(`no language button ${lang} on the sign-in page`);
}

// A session kept from an earlier demo run may open on the overview (and may
// drop back to the sign-in page by itself when its token is gone).
async function signOutIfSignedIn(session) {
  await session.waitFor('the sign-in page', async (s) => {
    if (await s.find('h1.sign-in__title')) return true;
    const menu = await s.find('.user-menu__button');
    if (menu === null) return false;
    await s.click(menu);
    await s.click(await s.waitForElement('.user-menu__signout', { timeoutMs: 3000 }));
    return false;
  }, { timeoutMs: 30_000, intervalMs: 300 });
}

// The first drone with a camera: its detail drawer, then its live video.
async function drawerAndVideo(session) {
  await session.waitForElement('tr.fleet-row', { timeoutMs: 10_000 });
  const cells = await session.findAll('tr.fleet-row .fleet-row__status');
  for (const cell of cells) {
    await session.click(cell);
    await session.waitForElement('.drawer .drone-drawer__name', { timeoutMs: 10_000 });
    let camera = null;
    for (const button of await session.findAll('.drawer button')) {
      if ((await session.text(button)).trim() === 'Camera' && (await session.attribute(button, 'disabled')) === null) camera = button;
    }
    if (camera === null) {
      await session.click('.drawer__close');
      continue;
    }
    await shot(session, 'drawer');
    await session.click(camera);
    await sleep(3000); // the first pictures of the stream
    await shot(session, 'live-video');
    return;
  }
  throw new Error('no drone of the first rows has a camera');
}

async function main() {
  assertIsolatedNetwork();
  mkdirSync(out, { recursive: true });
  const display = await startXvfb(processes);
  const env = { ...withoutProxies(process.env), DISPLAY: display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' };
  delete env.WAYLAND_DISPLAY;
  // Without a session bus libsecret would start one of its own that outlives
  // the demo; with one that is not there the token is kept in memory. Its
  // folder must exist: WebKit's sandbox mounts it and gives up otherwise.
  if (!env.DBUS_SESSION_BUS_ADDRESS) env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${join(out, 'no-session-bus')}`;
  const driver = await WebKitDriver.start(processes, { port: DRIVER_PORT, env });
  const session = await driver.newSession({ binary: resolve(opts.program) });
  console.log(`demo: KALVERON Vuvi runs under Xvfb on ${display}`);

  await signOutIfSignedIn(session);
  await chooseLanguage(session, 'UA');
  await shot(session, 'sign-in-uk');
  await chooseLanguage(session, 'EN');
  await shot(session, 'sign-in');

  await session.type('input[type="email"]', opts.email);
  await session.type('input[type="password"]', opts.password);
  await session.click('form.sign-in__form button[type="submit"]');
  await session.waitForUrl(`${PAGE}/overview`, { timeoutMs: 30_000 }).catch(async (error) => {
    const failure = await session.shownText('.sign-in__form').catch(() => '');
    throw new Error(`signing in as ${opts.email} did not work: ${error.message}\n${failure}`);
  });
  console.log(`demo: signed in as ${opts.email}; waiting ${opts['fleet-wait']} s for the fleet sweep`);
  await sleep(Number(opts['fleet-wait']) * 1000);

  for (const page of PAGES) {
    await session.click(`.side-nav a.side-nav__link[href="#/${page}"]`);
    await session.waitForUrl(`${PAGE}/${page}`, { timeoutMs: 10_000 });
    await shot(session, page);
  }
  await session.click('.side-nav a.side-nav__link[href="#/overview"]');
  await session.waitForUrl(`${PAGE}/overview`, { timeoutMs: 10_000 });
  await drawerAndVideo(session).catch((error) => console.error(`demo: no drawer or video picture: ${error.message}`));

  if (seconds > 0) {
    console.log(`demo: the program keeps running for ${seconds} s`);
    await sleep(seconds * 1000);
  } else {
    console.log('demo: the program keeps running; Ctrl-C stops it');
    await new Promise(() => setInterval(() => {}, 60_000)); // until a signal
  }
}

try {
  await main();
  await stop(0);
} catch (error) {
  console.error(`demo screens: ${error.stack ?? error}`);
  await stop(1);
}
