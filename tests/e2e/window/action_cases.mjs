// The workspace actions in the real window against the simulated fleet: an
// install started on the drone itself followed in the table, failing
// installs that stay failed, a configuration shared from one drone to two and
// a settings file applied. The comparison has its own cases (compare_cases.mjs).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ELEMENT_KEY, ElementRef } from '../lib/webdriver.mjs';
import { chooseFirstSavedConfig } from './fleet_pages.mjs';
import {
  buttonReading,
  clickMenuItem,
  droneState,
  droneView,
  openRowMenu,
  patchDrone,
  rowOf,
  showOnly,
  tidied,
} from './drone_detail_cases.mjs';

// Download, install, restart and the drone's reboot take the simulator about 20 s.
const INSTALL_WITHIN_MS = 90_000;
// The tracker asks every 1.5 s; a row that stays put for this long has been asked several times.
const STAYS_FOR_MS = 9_000;
// Settings are read again every 5 s.
const SETTINGS_WITHIN_MS = 20_000;

/** The install progress a drone's modules cell shows, or null when it shows its badges. */
function installCell(session, drone) {
  return session.execute(
    `const cell = document.querySelector(arguments[0] + ' .install-progress');
    if (!cell) return null;
    const stage = [...cell.classList].find((c) => c.startsWith('install-progress--'));
    return { stage: stage ? stage.slice('install-progress--'.length) : null, text: cell.querySelector('.install-progress__line')?.innerText.replace(/\\s+/g, ' ').trim() ?? '' };`,
    rowOf(drone),
  );
}

/** Watches a drone's cell for `ms`, answering every distinct thing it showed. */
async function watchCell(session, drone, ms) {
  const seen = [];
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const cell = await installCell(session, drone);
    const last = seen.at(-1);
    if (JSON.stringify(cell) !== JSON.stringify(last)) seen.push(cell);
    await sleep(250);
  }
  return seen;
}

async function writesTo(drone) {
  return (await droneView(drone)).requests?.['/setlocals'] ?? 0;
}

/** The name a drone goes by on the pages (its row's name). */
async function displayNameOf(session, drone) {
  await showOnly(session, drone);
  return session.execute("return document.querySelector(arguments[0])?.textContent.trim() ?? '';", `${rowOf(drone)} .fleet-row__name`);
}

/** Ticks or unticks a drone in the open dialog's drone list, by its name. */
async function tick(session, name, on) {
  const box = await session.waitFor(`"${name}" in the dialog's drone list`, async (s) => {
    const found = await s.execute(
      `const row = [...document.querySelectorAll('.modal .drone-list__row')].find((r) => r.querySelector('.drone-list__name')?.textContent.trim() === arguments[0]);
      const box = row?.querySelector('input[type="checkbox"]');
      return box ? { box, checked: box.checked, disabled: box.disabled } : null;`,
      name,
    );
    return found;
  });
  if (box.disabled) throw new Error(`"${name}" cannot be ticked in the dialog`);
  if (box.checked !== on) await session.click(new ElementRef(box.box[ELEMENT_KEY], name));
}

async function footButton(session, text) {
  return buttonReading(session, '.modal__foot button', text);
}

function dialogClosed(session, timeoutMs = 20_000) {
  return session
    .waitFor('the dialog to close', async (s) => ((await s.find('.modal')) === null ? true : null), { timeoutMs, intervalMs: 250 })
    .catch((e) => e.message);
}

/** Opens the install dialog from a drone's row menu, with a saved configuration, and confirms it. */
async function installFromRowMenu(session, drone) {
  await showOnly(session, drone);
  await openRowMenu(session, drone);
  await clickMenuItem(session, 'Install build');
  await session.waitForElement('.modal .action-dialog');
  await chooseFirstSavedConfig(session);
  await session.click(await footButton(session, 'Install'));
  return dialogClosed(session);
}

// ---- (f) an install started on the drone itself ------------------------------------------

async function checkAdoptedInstallCase(session, report, drone) {
  const before = await droneState(drone);
  const view = await droneView(drone);
  const address = view.addresses.find((a) => a.state === 'up' && !a.ip.includes(':'))?.ip;
  await showOnly(session, drone);
  const cellBefore = await installCell(session, drone);
  await report.check(
    `${drone.id} has no install under way and its row shows its modules`,
    before.install?.stage === 'idle' && cellBefore === null && address !== undefined,
    `${before.install?.stage}; cell ${JSON.stringify(cellBefore)}; address ${address}`,
  );

  // Someone else's tool starts it on the drone's agent, as the lab's own station can.
  const key = `direct-${Date.now() % 100000}`;
  const device = before.install.devices[0];
  const answer = await fetch(`http://${address}:5050/download/?KEY=${key}&device=${encodeURIComponent(device)}`, { signal: AbortSignal.timeout(10_000) })
    .then(async (r) => `${r.status} ${(await r.text()).trim()}`)
    .catch((e) => e.message);

  const seen = [];
  const end = await session
    .waitFor(`${drone.id}'s adopted install to end`, async (s) => {
      const cell = await installCell(s, drone);
      if (JSON.stringify(cell) !== JSON.stringify(seen.at(-1))) seen.push(cell);
      return cell?.stage === 'done' || cell?.stage === 'failed' ? cell : null;
    }, { timeoutMs: INSTALL_WITHIN_MS, intervalMs: 250 })
    .catch((e) => e.message);
  const after = await droneState(drone);
  const downloading = seen.filter((c) => c?.stage === 'downloading');
  await report.check(
    `an install started on ${drone.id} itself (${answer}) shows in its modules cell with its download's progress, then Done`,
    answer === '200 ok' &&
      downloading.some((c) => /^Downloading \d+%$/.test(c.text)) &&
      end?.stage === 'done' &&
      after.install?.stage === 'done' &&
      after.install?.key === key,
    `cell went ${JSON.stringify(seen)}; simulator ${after.install?.stage} (${after.install?.key})`,
  );
  await report.check(
    `the program followed that install without starting one of its own on ${drone.id}`,
    after.install?.history?.length === (before.install?.history?.length ?? 0) + 1,
    JSON.stringify(after.install?.history?.map((h) => h.key)),
  );
}

// ---- (g) failing installs stay failed -------------------------------------------------------

const FAIL_TEXT = 'Download failed: checksum mismatch';

async function checkFailingInstallCase(session, report, drone) {
  const before = await droneState(drone);
  const devices = before.install.devices;
  const writesBefore = await writesTo(drone);
  try {
    // Refused while starting: the drone offers nothing to install on, and then reports itself idle.
    await patchDrone(drone, { install: { devices: [] } });
    const closed = await installFromRowMenu(session, drone);
    const failed = await session
      .waitFor(`${drone.id}'s row failed`, async (s) => {
        const cell = await installCell(s, drone);
        return cell?.stage === 'failed' ? cell : null;
      }, { timeoutMs: 20_000, intervalMs: 200 })
      .catch((e) => e.message);
    const stayed = await watchCell(session, drone, STAYS_FOR_MS);
    await report.check(
      `an install ${drone.id} cannot take (no device) shows Failed with its reason and stays failed while the drone reports idle`,
      closed === true &&
        typeof failed === 'object' &&
        failed.text.includes('offered no device') &&
        stayed.every((c) => c?.stage === 'failed'),
      `dialog ${closed}; ${JSON.stringify(failed)}; then ${JSON.stringify(stayed)}`,
    );

    // Failing on the drone, during the download.
    await patchDrone(drone, { install: { devices, fail: { stage: 'download', atPct: 40, text: FAIL_TEXT } } });
    const closedAgain = await installFromRowMenu(session, drone);
    const seen = [];
    const failedAgain = await session
      .waitFor(`${drone.id}'s download to fail`, async (s) => {
        const cell = await installCell(s, drone);
        if (JSON.stringify(cell) !== JSON.stringify(seen.at(-1))) seen.push(cell);
        return cell?.stage === 'failed' && cell.text.includes(FAIL_TEXT) ? cell : null;
      }, { timeoutMs: 30_000, intervalMs: 200 })
      .catch((e) => e.message);
    const after = await watchCell(session, drone, STAYS_FOR_MS);
    const state = await droneState(drone);
    await report.check(
      `an install failing during ${drone.id}'s download shows "${FAIL_TEXT}" and stays Failed, never Done`,
      closedAgain === true &&
        typeof failedAgain === 'object' &&
        state.install?.stage === 'failed' &&
        after.every((c) => c?.stage === 'failed') &&
        ![...seen, ...after].some((c) => c?.stage === 'done'),
      `dialog ${closedAgain}; went ${JSON.stringify(seen)}; then ${JSON.stringify(after)}; simulator ${state.install?.stage}`,
    );
    const writesAfter = await writesTo(drone);
    await report.check(`no settings were written to ${drone.id}, which never got the build`, writesAfter === writesBefore, `/setlocals ${writesBefore} -> ${writesAfter}`);
  } finally {
    await patchDrone(drone, { install: { devices, fail: null } });
  }
}

// ---- (h) a configuration shared from one drone to two ------------------------------------

async function settingsOf(drone) {
  return (await droneState(drone)).settings;
}

/** Opens the share dialog from a drone's row menu (that drone the source). */
async function shareFrom(session, drone) {
  await showOnly(session, drone);
  await openRowMenu(session, drone);
  await clickMenuItem(session, 'Share Helmor config');
  await session.waitForElement('.modal .action-dialog');
}

async function checkShareToTwoCase(session, report, source, receivers) {
  const marker = `before share ${Date.now() % 100000}`;
  for (const drone of receivers) await patchDrone(drone, { settings: { 'wifi.ssid': marker, 'camera.profile': 'IMX219-77' } });
  const from = await settingsOf(source);
  const wanted = { 'wifi.ssid': from.values['wifi.ssid'], 'camera.profile': from.values['camera.profile'] };
  const sourceWrites = from.writes?.length ?? 0;
  const names = [];
  for (const drone of receivers) names.push(await displayNameOf(session, drone));
  const sourceName = await displayNameOf(session, source);

  await shareFrom(session, source);
  const title = await session.shownText('.modal .modal__title');
  await tick(session, sourceName, false);
  for (const name of names) await tick(session, name, true);
  const sub = await session.shownText('.modal .modal__sub');
  await session.click(await footButton(session, 'Share'));
  const closed = await dialogClosed(session);

  const written = await session
    .waitFor('the shared settings on every receiver', async () => {
      const now = await Promise.all(receivers.map(settingsOf));
      return now.every((s) => s.values['wifi.ssid'] === wanted['wifi.ssid'] && s.values['camera.profile'] === wanted['camera.profile']) ? now : null;
    }, { timeoutMs: SETTINGS_WITHIN_MS, intervalMs: 500 })
    .catch((e) => e.message);
  const sourceAfter = await settingsOf(source);
  await report.check(
    `"${title}" from ${source.id} to ${receivers.map((d) => d.id).join(' and ')} (${sub}) writes ${source.id}'s settings on both in the simulator`,
    closed === true && Array.isArray(written) && (sourceAfter.writes?.length ?? 0) === sourceWrites,
    `dialog ${closed}; wanted ${JSON.stringify(wanted)}; ${Array.isArray(written) ? 'written' : written}; writes to the source ${sourceWrites} -> ${sourceAfter.writes?.length}`,
  );
  const entry = await session
    .waitFor('the share in recent activity', async (s) => {
      const titles = await s.execute("return [...document.querySelectorAll('.recent-activity__title')].map((t) => t.textContent);");
      return titles.find((t) => / settings written to /.test(t) && names.every((n) => t.includes(n))) ?? null;
    }, { timeoutMs: 10_000 })
    .catch((e) => e.message);
  await report.check('recent activity records the settings written to both drones', / settings written to /.test(entry), entry);
}

// ---- (i) a settings file applied ------------------------------------------------------------

async function checkApplyFileCase(session, report, drone) {
  const ssid = `from file ${Date.now() % 100000}`;
  const before = await settingsOf(drone);
  const dir = mkdtempSync(join(tmpdir(), 'vuvi-e2e-settings-'));
  const file = join(dir, 'field-profile.json');
  // Nested sections, a number, and a key that belongs to one airframe only.
  writeFileSync(file, JSON.stringify({ settings: { wifi: { ssid }, camera: { rotation: 180 }, manage: { serial: 'NOT-THIS-AIRFRAME' } } }, null, 2));
  try {
    await shareFrom(session, drone);
    const input = await session.waitForElement('.modal .drop-zone__input');
    await session.call('POST', `/element/${input.id}/value`, { text: file });
    const box = await session
      .waitFor('the chosen file in the dialog', async (s) => {
        const seen = await s.execute(
          `const box = document.querySelector('.modal .file-box');
          return box ? { name: box.querySelector('.file-box__name')?.textContent, count: box.querySelector('.file-box__count')?.textContent, title: document.querySelector('.modal .modal__title')?.textContent } : null;`,
        );
        return seen;
      }, { timeoutMs: 10_000 })
      .catch(async (e) => `${e.message} (${await session.shownText('.modal .drop-zone__error').catch(() => 'no error shown')})`);
    await report.check(
      'the chosen settings file shows by name with its two values (the airframe key left out), and the dialog applies a file',
      typeof box === 'object' && box.name === 'field-profile.json' && box.count === '2 values' && box.title === 'Apply settings file',
      JSON.stringify(box),
    );
    if (typeof box !== 'object') return;
    await session.click(await footButton(session, 'Apply'));
    const closed = await dialogClosed(session);
    const after = await session
      .waitFor('the file\'s values on the drone', async () => {
        const s = await settingsOf(drone);
        return s.values['wifi.ssid'] === ssid ? s : null;
      }, { timeoutMs: SETTINGS_WITHIN_MS, intervalMs: 500 })
      .catch((e) => e.message);
    const lastWrite = typeof after === 'object' ? after.writes?.at(-1) : null;
    await report.check(
      `applying the file writes its values to ${drone.id} in the simulator, and not the airframe's own serial`,
      closed === true &&
        typeof after === 'object' &&
        after.values['camera.rotation'] === '180' &&
        after.values['manage.serial'] === before.values['manage.serial'] &&
        !JSON.stringify(lastWrite ?? {}).includes('NOT-THIS-AIRFRAME'),
      `dialog ${closed}; ${typeof after === 'object' ? JSON.stringify({ ssid: after.values['wifi.ssid'], rotation: after.values['camera.rotation'], serial: after.values['manage.serial'], lastWrite }) : after}`,
    );
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export const checkAdoptedInstall = tidied(checkAdoptedInstallCase);
export const checkFailingInstall = tidied(checkFailingInstallCase);
export const checkShareToTwo = tidied(checkShareToTwoCase);
export const checkApplyFile = tidied(checkApplyFileCase);
