// The drone drawer, the operation dialog and the live video in the real
// window, judged as an operator would against the simulated fleet: a public
// address generated and removed, an SD lock's wait, a shutdown, the camera
// falling back to snapshots, a module page handed to the desktop's opener.
// Also the page helpers the action cases share (action_cases.mjs).
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { labControl } from '../lib/lab.mjs';
import { ELEMENT_KEY, ElementRef } from '../lib/webdriver.mjs';

const PAGE = 'vuvi://app/index.html#';
// The public address: up to 10 s until the next status read, then the runner's own wait.
const PUB_WITHIN_MS = 45_000;
// wait_sd_locked may take up to 90 s, then a forced poll.
const SD_LOCK_WITHIN_MS = 120_000;
// Field overrides last 20 s; past them the row shows what polling reads.
const OVERRIDE_MS = 20_000;
// The live video gives the stream 4 s before it turns to snapshots.
const SNAPSHOTS_WITHIN_MS = 15_000;

// ---- page helpers ----------------------------------------------------------------

/** The short id the table shows and the search finds. */
export function shortId(drone) {
  return drone.hkey.slice(0, 8).toUpperCase();
}

export const rowOf = (drone) => `tr.fleet-row[data-uuid="${drone.hkey}"]`;

export const droneState = (drone) => labControl('GET', `/drones/${drone.id}/state`);
export const droneView = (drone) => labControl('GET', `/drones/${drone.id}`);
export const patchDrone = (drone, change) => labControl('PATCH', `/drones/${drone.id}`, change);

export async function go(session, path) {
  await session.execute('window.location.hash = arguments[0];', path);
  await session.waitForUrl((url) => url.startsWith(`${PAGE}${path}`), { timeoutMs: 10_000 });
}

/** Closes whatever dialog or drawer is open (an earlier failure may have left one). */
export async function closeOverlays(session) {
  for (let i = 0; i < 3; i += 1) {
    const close = await session.find('.modal__close, .drawer__close');
    if (close === null) return;
    await session.click(close).catch(() => {});
    await sleep(200);
  }
}

/** A case that leaves no dialog or drawer behind for the next one, however it ended. */
export function tidied(body) {
  return async (session, ...rest) => {
    try {
      return await body(session, ...rest);
    } finally {
      await closeOverlays(session).catch(() => {});
    }
  };
}

/** Narrows the overview's table to one drone by its id, with no selection. */
export async function showOnly(session, drone) {
  await closeOverlays(session);
  await go(session, '/overview');
  for (let i = 0; i < 2 && (await session.find('.fleet-strip__selected')) !== null; i += 1) {
    await session.click('.fleet-table__head .fleet-row__box input[type="checkbox"]');
  }
  // The page's own Clear empties the search; the driver's clear is not always seen by the page.
  const clear = await session.find('.fleet-strip__clear');
  if (clear !== null) await session.click(clear);
  const search = await session.waitForElement('.fleet-strip__search-input');
  await session.waitFor('an empty table search', async (s) => ((await s.execute('return arguments[0].value;', { [ELEMENT_KEY]: search.id })) === '' ? true : null));
  await session.call('POST', `/element/${search.id}/value`, { text: shortId(drone) });
  return session.waitForElement(rowOf(drone), { timeoutMs: 10_000 });
}

/** Opens a drone's drawer by clicking its row, as the operator does. */
export async function openDrawer(session, drone) {
  await showOnly(session, drone);
  await session.click(`${rowOf(drone)} .fleet-row__status`);
  await session.waitForElement('.drawer .drone-detail', { timeoutMs: 10_000 });
}

export async function openRowMenu(session, drone) {
  await session.waitFor(`${drone.id}'s row menu`, async (s) => {
    if ((await s.find('.action-menu')) !== null) return true;
    await s.click(`${rowOf(drone)} .action-menu__trigger`);
    return (await s.find('.action-menu')) !== null ? true : null;
  }, { timeoutMs: 10_000, intervalMs: 500 });
}

/** The first element of `selector` whose trimmed text is `text`. */
export function buttonReading(session, selector, text, timeoutMs = 10_000) {
  return session.waitFor(`${selector} reading "${text}"`, async (s) => {
    for (const element of await s.findAll(selector)) if ((await s.text(element).catch(() => '')).trim() === text) return element;
    return null;
  }, { timeoutMs });
}

export async function clickMenuItem(session, text) {
  await session.click(await buttonReading(session, '.action-menu .action-menu__item', text));
}

/** The drawer's detail rows: label to {value text, button texts}. */
function detailRows(session) {
  return session.execute(
    `return Object.fromEntries([...document.querySelectorAll('.drawer .drone-detail__row')].map((row) => [
      row.querySelector('.drone-detail__label')?.textContent.trim() ?? '',
      { value: row.querySelector('.drone-detail__value')?.innerText.trim() ?? '',
        buttons: [...row.querySelectorAll('.drone-detail__actions button')].map((b) => b.textContent.trim()) },
    ]));`,
  );
}

/** Clicks a button of one drawer row (by the row's label). */
async function clickRowButton(session, label, text) {
  const button = await session.waitFor(`"${text}" in the drawer's ${label} row`, async (s) => {
    const found = await s.execute(
      `const row = [...document.querySelectorAll('.drawer .drone-detail__row')]
        .find((r) => r.querySelector('.drone-detail__label')?.textContent.trim() === arguments[0]);
      return row ? [...row.querySelectorAll('.drone-detail__actions button')].find((b) => b.textContent.trim() === arguments[1]) ?? null : null;`,
      label,
      text,
    );
    return found;
  });
  await session.click(new ElementRef(button[ELEMENT_KEY], `${label} ${text}`));
}

/** The open dialog's sub-title, its rows' reasons, every line under its list, and whether it is working. */
function dialogLines(session) {
  return session.execute(
    `const box = document.querySelector('.modal .op-dialog');
    if (!box) return null;
    const buttons = [...box.querySelectorAll('.modal__foot button')];
    return {
      sub: box.querySelector('.modal__sub')?.textContent.trim() ?? null,
      rows: [...box.querySelectorAll('.op-row__why')].map((r) => r.textContent.trim()),
      lines: [...box.querySelectorAll('.op-dialog__line')].map((l) => l.textContent.trim()),
      busy: buttons.some((b) => b.getAttribute('aria-busy') === 'true'),
      cancelDisabled: buttons.find((b) => b.textContent.trim() === 'Cancel')?.disabled ?? null,
    };`,
  );
}

async function confirmDialog(session) {
  await session.click(await session.waitForElement('.modal__foot .button--primary, .modal__foot .button--danger'));
}

function waitDialogClosed(session, timeoutMs) {
  return session
    .waitFor('the dialog to close', async (s) => ((await s.find('.modal')) === null ? true : null), { timeoutMs, intervalMs: 250 })
    .catch((e) => e.message);
}

function recentTitles(session) {
  return session.execute("return [...document.querySelectorAll('.recent-activity__title')].map((t) => t.textContent);");
}

function rowStatus(session, drone) {
  return session.execute("const p = document.querySelector(arguments[0] + ' .status-pill'); return p ? p.textContent.trim() : null;", rowOf(drone));
}

// ---- (a) a public address generated and removed from the drawer -----------------------

async function checkPublicAddressCase(session, report, drone) {
  const before = await droneState(drone);
  await report.check(`${drone.id} has no public address before`, before.pubaddr?.state === 'inactive', JSON.stringify(before.pubaddr));

  await openDrawer(session, drone);
  const shownOff = (await detailRows(session))['Public address'];
  await clickRowButton(session, 'Public address', 'Generate');
  await session.waitForElement('.modal .op-dialog');
  // Auto-off with its default hour.
  await session.click('.op-dialog .op-switch');
  const minutes = await session.waitForElement('.op-dialog__minutes-input').then((m) => session.execute('return arguments[0].value;', { [ELEMENT_KEY]: m.id }));
  await confirmDialog(session);
  const closed = await waitDialogClosed(session, PUB_WITHIN_MS);
  const opened = await droneState(drone);
  const start = opened.pubaddr?.history?.filter((h) => h.action === 'start').at(-1);
  await report.check(
    `generating ${drone.id}'s public address with Auto-off opens it in the simulator for ${minutes} minutes`,
    closed === true && opened.pubaddr?.state === 'active' && start?.ttl === minutes,
    `dialog ${closed}; ${JSON.stringify(opened.pubaddr)}`,
  );

  await openDrawer(session, drone);
  const shown = await session
    .waitFor('the address in the drawer', async (s) => {
      const row = (await detailRows(s))['Public address'];
      return row && row.value.includes(opened.pubaddr.host) ? row : null;
    }, { timeoutMs: PUB_WITHIN_MS })
    .catch((e) => ({ value: e.message, buttons: [] }));
  const titles = await recentTitles(session);
  await report.check(
    `the drawer shows the simulator's address ${opened.pubaddr?.host} with its hour left and offers Remove (it showed "${shownOff?.value}" before)`,
    shownOff?.value === 'Off' && shown.value.includes('1 h') && shown.buttons.includes('Remove') && titles.some((t) => t.startsWith('Public address opened for')),
    `${JSON.stringify(shown)}; recent ${JSON.stringify(titles.slice(0, 3))}`,
  );

  await clickRowButton(session, 'Public address', 'Remove');
  await session.waitForElement('.modal .op-dialog');
  await confirmDialog(session);
  const closedAgain = await waitDialogClosed(session, PUB_WITHIN_MS);
  const after = await droneState(drone);
  await openDrawer(session, drone);
  const shownAfter = await session
    .waitFor('"Off" in the drawer', async (s) => {
      const row = (await detailRows(s))['Public address'];
      return row?.value === 'Off' ? row : null;
    }, { timeoutMs: PUB_WITHIN_MS })
    .catch((e) => ({ value: e.message, buttons: [] }));
  const titlesAfter = await recentTitles(session);
  await report.check(
    `removing it closes the address in the simulator and the drawer shows it off again`,
    closedAgain === true &&
      after.pubaddr?.state === 'inactive' &&
      after.pubaddr?.history?.at(-1)?.action === 'stop' &&
      shownAfter.value === 'Off' &&
      shownAfter.buttons.includes('Generate') &&
      titlesAfter.some((t) => t.startsWith('Public address closed on')),
    `dialog ${closedAgain}; ${JSON.stringify(after.pubaddr?.state)}; drawer ${JSON.stringify(shownAfter)}; recent ${JSON.stringify(titlesAfter.slice(0, 3))}`,
  );
}

// ---- (b) the SD lock's wait in the operation dialog ------------------------------------

async function checkSdLockWaitCase(session, report, drone) {
  const before = await droneState(drone);
  await report.check(`${drone.id}'s SD card is unlocked before`, before.sd?.locked === false, JSON.stringify(before.sd));
  const lastEventBefore = before.powerEvents?.at(-1)?.at_ms ?? -1;

  await openDrawer(session, drone);
  await clickRowButton(session, 'SD card', 'Lock');
  await session.waitForElement('.modal .op-dialog');
  const offered = await dialogLines(session);
  await confirmDialog(session);

  // What the dialog shows while the drone reboots and the card is read back.
  const seen = [];
  const busyLine = await session
    .waitFor('the dialog working, with its waiting line', async (s) => {
      const [lines, state] = await Promise.all([dialogLines(s), droneState(drone)]);
      if (lines === null) return 'closed';
      seen.push({ ...lines, power: state.power, locked: state.sd?.locked });
      return lines.busy ? { ...lines, power: state.power, locked: state.sd?.locked } : null;
    }, { timeoutMs: 10_000, intervalMs: 100 })
    .catch((e) => e.message);
  await report.check(
    `while ${drone.id} reboots to lock its card, the dialog is working and says it takes about 40 seconds (before: "${offered?.lines.join(' | ')}")`,
    offered?.lines.includes('The device reboots to apply this') &&
      typeof busyLine === 'object' &&
      busyLine.lines.includes('Rebooting and verifying the SD state — usually about 40 seconds') &&
      busyLine.cancelDisabled === true,
    JSON.stringify(busyLine),
  );

  // The dialog stays until the card reads locked; keep watching what it shows meanwhile.
  const closed = await session
    .waitFor('the dialog to close once the card is locked', async (s) => {
      const [lines, state] = await Promise.all([dialogLines(s), droneState(drone)]);
      if (lines === null) return { locked: state.sd?.locked };
      seen.push({ ...lines, power: state.power, locked: state.sd?.locked });
      return null;
    }, { timeoutMs: SD_LOCK_WITHIN_MS, intervalMs: 250 })
    .catch((e) => e.message);
  const after = await droneState(drone);
  const whileRebooting = seen.filter((s) => s.power !== 'on');
  await report.check(
    `the dialog waits through ${drone.id}'s reboot with that line and closes once the card is locked`,
    typeof closed === 'object' &&
      after.sd?.locked === true &&
      (after.powerEvents ?? []).some((e) => e.event === 'reboot' && e.at_ms > lastEventBefore) &&
      whileRebooting.length > 0 &&
      whileRebooting.every((s) => s.busy && s.lines.some((l) => l.includes('about 40 seconds'))),
    `closed ${JSON.stringify(closed)}; ${seen.length} looks, ${whileRebooting.length} during the reboot; sd ${JSON.stringify(after.sd?.locked)}`,
  );
  // The fleet polls the card locked some seconds before wait_sd_locked has its
  // matching readings: the dialog must go on showing what was confirmed.
  const working = seen.slice(seen.findIndex((s) => s.busy));
  const lockedYetOpen = working.filter((s) => s.power === 'on' && s.locked === true);
  const slipped = working.find(
    (s) => !s.busy || s.sub !== 'Applies to 1 drone' || s.rows.join() !== 'Lock SD card' || !s.lines.some((l) => l.includes('about 40 seconds')),
  );
  await report.check(
    `until the wait returns the dialog keeps "Applies to 1 drone", ${drone.id}'s row and the 40-second line, also once the card reads locked`,
    working.length > 0 && lockedYetOpen.length > 0 && slipped === undefined,
    `${working.length} looks while working, ${lockedYetOpen.length} with the card locked and the drone up; first that slipped: ${JSON.stringify(slipped ?? null)}`,
  );
  await openDrawer(session, drone);
  const sdRow = await session
    .waitFor('"Locked" in the drawer', async (s) => ((await detailRows(s))['SD card']?.value === 'Locked' ? true : null), { timeoutMs: 15_000 })
    .catch((e) => e.message);
  await report.check(`${drone.id}'s drawer shows its SD card locked`, sdRow === true, String(sdRow));
}

// ---- (c) a shutdown shows the drone offline at once ------------------------------------

async function checkShutdownCase(session, report, drone) {
  await openDrawer(session, drone);
  const online = await rowStatus(session, drone);
  await session.click(await buttonReading(session, '.drawer .drone-detail__section button', 'Shut down'));
  await session.waitForElement('.modal .op-dialog');
  const warned = await dialogLines(session);
  await confirmDialog(session);
  const confirmedAt = Date.now();
  const offline = await session
    .waitFor(`${drone.id}'s row offline`, async (s) => ((await rowStatus(s, drone)) === 'Offline' ? Date.now() - confirmedAt : null), { timeoutMs: 10_000, intervalMs: 100 })
    .catch((e) => e.message);
  const state = await droneState(drone);
  await report.check(
    `shutting ${drone.id} down from its drawer (warned "${warned?.lines.join(' | ')}") shows its row offline at once`,
    online === 'Online' && typeof offline === 'number' && offline < 3000 && state.power === 'off',
    `row ${online} before; offline after ${offline} ms; simulator power ${state.power}`,
  );

  // Once the expected change lapses, polling must keep it offline.
  await sleep(OVERRIDE_MS + 3000);
  const later = await rowStatus(session, drone);
  await report.check(`${drone.id} is still shown offline after the expected change lapsed`, later === 'Offline', String(later));
  // Back on for whatever runs later.
  await labControl('POST', `/drones/${drone.id}/appear`);
}

// ---- (d) the live video in snapshot mode ----------------------------------------------

const cameraRequests = async (drone) => (await droneView(drone)).requests?.['/camera'] ?? 0;
const qualityRequests = async (drone) => (await droneView(drone)).requests?.['/quality'] ?? 0;

/** Opens the drone's live video from its drawer and answers what its picture shows once `ready` holds. */
async function openCamera(session, drone, ready) {
  await openDrawer(session, drone);
  await session.click(await buttonReading(session, '.drawer .drone-detail__section button', 'Camera'));
  await session.waitForElement('.modal .live-video');
  return session
    .waitFor('a picture of the live video', async (s) => {
      const seen = await s.execute(
        `const box = document.querySelector('.live-video .camera-picture');
        const img = box?.querySelector('img');
        return box && img ? { mode: box.dataset.mode, hidden: img.hidden, width: img.naturalWidth, src: img.getAttribute('src') } : null;`,
      );
      return seen && ready(seen) ? seen : null;
    }, { timeoutMs: SNAPSHOTS_WITHIN_MS, intervalMs: 200 })
    .catch((e) => e.message);
}

async function checkCameraStreamCase(session, report, drone) {
  const qualityBefore = await qualityRequests(drone);
  const picture = await openCamera(session, drone, (seen) => seen.mode === 'stream' && !seen.hidden && seen.width > 0);
  const streamed = (await qualityRequests(drone)) > qualityBefore;
  await report.check(
    `${drone.id}'s live video shows the drone's MJPEG stream`,
    typeof picture === 'object' && streamed,
    `${JSON.stringify(picture)}; /quality asked: ${streamed}`,
  );
  await session.click('.modal .modal__close');
  await waitDialogClosed(session, 5000);
}

async function checkCameraSnapshotsCase(session, report, drone) {
  await patchDrone(drone, { faults: { '/quality': { status: 503, effects: false, body: 'stream refused\n' } } });
  try {
    const qualityBefore = await qualityRequests(drone);
    const picture = await openCamera(session, drone, (seen) => seen.mode === 'snapshot' && !seen.hidden && seen.width > 0);
    const sub = await session.shownText('.modal .modal__sub').catch(() => null);
    const refused = (await qualityRequests(drone)) > qualityBefore;
    await report.check(
      `${drone.id}'s live video (${sub}) turns to snapshots when /quality is refused, and a picture shows`,
      typeof picture === 'object' && refused && /on the local network$/.test(sub ?? ''),
      `${JSON.stringify(picture)}; /quality asked: ${refused}`,
    );

    const count0 = await cameraRequests(drone);
    const src0 = await session.execute("return document.querySelector('.live-video .camera-picture img')?.getAttribute('src');");
    await sleep(2000);
    const count1 = await cameraRequests(drone);
    const src1 = await session.execute("return document.querySelector('.live-video .camera-picture img')?.getAttribute('src');");
    const counter = (src) => Number(/[?&]t=(\d+)/.exec(src ?? '')?.[1] ?? NaN);
    await report.check(
      'fresh snapshots keep arriving (about five a second)',
      count1 - count0 >= 5 && counter(src1) > counter(src0),
      `/camera ${count0} -> ${count1} in 2 s; ${src0} -> ${src1}`,
    );

    await session.click('.modal .modal__close');
    await waitDialogClosed(session, 5000);
    await sleep(500);
    const closedAt = await cameraRequests(drone);
    await sleep(2000);
    const quiet = await cameraRequests(drone);
    await report.check('closing the live video stops asking for snapshots', quiet === closedAt, `/camera ${closedAt} -> ${quiet} in 2 s after closing`);
  } finally {
    await patchDrone(drone, { faults: { '/quality': null } });
  }
}

// ---- (e) a module page through the desktop's opener ------------------------------------

/**
 * The program's environment with an opener of our own first on its PATH: the
 * program starts xdg-open for module pages, and this one only writes down
 * the address it was given.
 */
export function withRecordingOpener(env, dir) {
  const bin = join(dir, 'opener');
  mkdirSync(bin, { recursive: true });
  const record = join(bin, 'opened.txt');
  rmSync(record, { force: true });
  const quoted = `'${record.replace(/'/g, "'\\''")}'`;
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> ${quoted}\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return { ...env, PATH: `${bin}:${env.PATH ?? '/usr/bin:/bin'}` };
}

function openedAddresses(dir) {
  const file = join(dir, 'opener', 'opened.txt');
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

async function checkModuleOpenerCase(session, report, drone, addresses, dir) {
  const before = openedAddresses(dir).length;
  await openDrawer(session, drone);
  const button = await buttonReading(session, '.drawer .drone-detail__module', 'Open Drovik');
  const at = await session.attribute(button, 'title');
  const via = await session.execute("return document.querySelector('.drawer .drone-detail__route .mono')?.textContent.trim() ?? null;");
  await session.click(button);
  const opened = await session
    .waitFor('the opener to be asked', async () => openedAddresses(dir).slice(before)[0] ?? null, { timeoutMs: 10_000, intervalMs: 200 })
    .catch((e) => e.message);
  let url = null;
  try {
    url = new URL(opened);
  } catch {
    // Not an address: the check below says what came.
  }
  await report.check(
    `"Open Drovik" in ${drone.id}'s drawer hands http://${at}/ to the desktop's opener, over the route in use (${via})`,
    url !== null && url.protocol === 'http:' && url.host === at && url.pathname === '/' && at === `${via}:8000` && addresses.includes(via),
    `opener got ${JSON.stringify(opened)}; button ${at}; routed via ${via}`,
  );
}

export const checkPublicAddress = tidied(checkPublicAddressCase);
export const checkSdLockWait = tidied(checkSdLockWaitCase);
export const checkShutdown = tidied(checkShutdownCase);
export const checkCameraStream = tidied(checkCameraStreamCase);
export const checkCameraSnapshots = tidied(checkCameraSnapshotsCase);
export const checkModuleOpener = tidied(checkModuleOpenerCase);
