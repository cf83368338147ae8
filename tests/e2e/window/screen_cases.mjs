// What the drones report, as the operator sees it in the real window: the
// pack's voltage and current in the drawer's telemetry, and the Map page
// filling the window under the program's own title bar without scrolling.
// A picture of each goes to the log folder for a person to look at.
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { droneView, go, openDrawer, tidied } from './drone_detail_cases.mjs';

// A poll every 2.5 s; the drawer follows it.
const READING_WITHIN_MS = 15_000;
// The reading moves between the drone's answer and the page's next poll.
const VOLTS_SLACK = 0.3;
const AMPS_SLACK = 4;
// The Map page's own minimum; below it the page scrolls on purpose.
const MIN_MAP_HEIGHT_PX = 240;

/** The drone's own telemetry document, from its first address that is up (inside the lab's station). */
async function telemetryOf(drone) {
  const view = await droneView(drone);
  const up = view.addresses.find((address) => address.state === 'up');
  if (up === undefined) throw new Error(`${drone.id} has no address up`);
  const answer = await fetch(`http://${up.ip}:8080/cpujson`, { signal: AbortSignal.timeout(4000) });
  return answer.json();
}

/** The drawer's voltage and current tiles as shown: {value, unit} each, or null without them. */
function packTiles(session) {
  return session.execute(
    `const tiles = [...document.querySelectorAll('.drawer .telemetry-tile')];
    const tile = (label) => {
      const found = tiles.find((t) => t.querySelector('.telemetry-tile__label')?.textContent.trim() === label);
      return found ? { value: found.querySelector('.telemetry-tile__value')?.textContent.trim(), unit: found.querySelector('.telemetry-tile__unit')?.textContent.trim() } : null;
    };
    return { volts: tile('Voltage'), amps: tile('Current') };`,
  );
}

async function checkPackReadingsCase(session, report, withPack, withoutPack, logDir) {
  await openDrawer(session, withPack);
  const shown = await session
    .waitFor(`${withPack.id}'s voltage and current in the drawer`, async (s) => {
      const tiles = await packTiles(s);
      return tiles?.volts?.value !== '—' && tiles?.amps?.value !== '—' && tiles?.volts !== null ? tiles : null;
    }, { timeoutMs: READING_WITHIN_MS, intervalMs: 500 })
    .catch((e) => e.message);
  const reported = await telemetryOf(withPack);
  await session.waitForPaint().catch(() => {});
  await session.screenshot(join(logDir, 'drawer-pack-readings.png')).catch(() => {});
  const volts = Number(shown?.volts?.value);
  const amps = Number(shown?.amps?.value);
  await report.check(
    `${withPack.id}'s drawer shows the pack voltage and current the drone reports (${reported.battery_voltage} V, ${reported.battery_current} A)`,
    typeof shown === 'object' &&
      shown.volts.unit === 'V' &&
      shown.amps.unit === 'A' &&
      Math.abs(volts - reported.battery_voltage) <= VOLTS_SLACK &&
      Math.abs(amps - reported.battery_current) <= AMPS_SLACK,
    JSON.stringify(shown),
  );

  // A drone without a pack reports a near-zero voltage: no reading, not "0.4 V".
  await openDrawer(session, withoutPack);
  await sleep(3000); // a poll or so, for a wrong value to have shown
  const none = await packTiles(session);
  await report.check(
    `${withoutPack.id}, without a pack, shows no voltage or current`,
    none?.volts?.value === '—' && none?.amps?.value === '—',
    JSON.stringify(none),
  );
}

async function checkMapPageFitsCase(session, report, logDir) {
  await go(session, '/map');
  await session.waitForElement('.map-widget');
  await session.waitForPaint().catch(() => {});
  const fit = await session.execute(
    `const page = document.scrollingElement;
    const map = document.querySelector('.map-widget').getBoundingClientRect();
    const bar = document.querySelector('.title-bar')?.getBoundingClientRect().height ?? 0;
    return { window: window.innerHeight, scrolls: page.scrollHeight - page.clientHeight, map: Math.round(map.height), bottom: Math.round(map.bottom), bar };`,
  );
  await session.screenshot(join(logDir, 'map-page.png')).catch(() => {});
  await report.check(
    `the Map page fills the ${fit.window} px window under the ${fit.bar} px title bar without scrolling`,
    fit.bar > 0 && (fit.map <= MIN_MAP_HEIGHT_PX || (fit.scrolls <= 0 && fit.bottom <= fit.window)),
    JSON.stringify(fit),
  );
}

export const checkPackReadings = tidied(checkPackReadingsCase);
export const checkMapPageFits = tidied(checkMapPageFitsCase);
