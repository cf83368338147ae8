// The settings comparison in the real window against the simulated fleet, as
// the operator meets it from the toolbar with nothing selected (every drone
// compared): one drone's value goes only to the drone the operator ticks,
// after a confirmation; an SD-locked drone is offered with its reason and
// cannot be ticked; no other drone is written to.
import { join } from 'node:path';
import { ELEMENT_KEY, ElementRef } from '../lib/webdriver.mjs';
import { buttonReading, droneState, patchDrone, shortId, showOnly, tidied } from './drone_detail_cases.mjs';

// Settings are read every 5 s; the drone giving its value was not written to by earlier cases.
const COMPARED_WITHIN_MS = 20_000;
const WRITTEN_WITHIN_MS = 20_000;
const LOCKED_REASON = 'SD locked - unlock to share settings';

/** The comparison's header ids, its source column's id, and the cells of `key` by column id. */
function comparison(session, key) {
  return session.execute(
    `const table = document.querySelector('.modal .compare__table');
    if (!table) return null;
    const ids = [...table.querySelectorAll('thead th')].slice(1).map((th) => th.querySelector('.compare__id')?.textContent ?? '');
    const source = table.querySelector('thead th.compare__source .compare__id')?.textContent ?? null;
    const row = [...table.querySelectorAll('tbody tr')].find((r) => r.querySelector('.compare__key')?.textContent.trim() === arguments[0]);
    const cells = row ? Object.fromEntries([...row.querySelectorAll('td')].map((td, i) => [ids[i], td.querySelector('.compare__value')?.textContent ?? null])) : null;
    return { ids, source, cells };`,
    key,
  );
}

/** The drones the open give panel offers: id, name, ticked, disabled, reason. */
function offered(session) {
  return session.execute(
    `return [...document.querySelectorAll('.modal .compare-give .drone-list__row')].map((row) => {
      const box = row.querySelector('input[type="checkbox"]');
      return {
        id: row.querySelector('.compare__id')?.textContent ?? '',
        name: row.querySelector('.drone-list__name')?.textContent ?? '',
        ticked: box?.checked ?? null,
        disabled: box?.disabled ?? null,
        reason: row.querySelector('.drone-list__reason')?.textContent ?? '',
      };
    });`,
  );
}

function offeredBox(session, id) {
  return session.execute(
    `const row = [...document.querySelectorAll('.modal .compare-give .drone-list__row')].find((r) => r.querySelector('.compare__id')?.textContent === arguments[0]);
    return row?.querySelector('input[type="checkbox"]') ?? null;`,
    id,
  );
}

async function writesOf(drone) {
  return (await droneState(drone)).settings.writes?.length ?? 0;
}

/** Screenshots of a step for a person to judge; the dark and Ukrainian forms too when VUVI_WINDOW_SHOTS is set. */
async function shots(session, logDir, name) {
  await session.waitForPaint().catch(() => {});
  await session.screenshot(join(logDir, `${name}.png`)).catch(() => {});
  if (!process.env.VUVI_WINDOW_SHOTS) return;
  const setLang = (code) =>
    session.execute(`[...document.querySelectorAll('.langswitch__btn')].find((b) => b.textContent.trim() === arguments[0])?.click();`, code);
  const setTheme = (theme) => session.execute("document.documentElement.setAttribute('data-theme', arguments[0]);", theme);
  for (const [lang, theme] of [['UA', 'light'], ['EN', 'dark'], ['UA', 'dark']]) {
    await setLang(lang);
    await setTheme(theme);
    await session.waitForPaint().catch(() => {});
    await session.screenshot(join(logDir, `${name}-${lang.toLowerCase()}-${theme}.png`)).catch(() => {});
  }
  await setLang('EN');
  await setTheme('light');
}

async function checkCompareGiveCase(session, report, fleet, from, locked, logDir) {
  const value = `given ${Date.now() % 100000}`;
  await patchDrone(from, { settings: { 'wifi.ssid': value } });
  const lockedState = await droneState(locked);
  const before = new Map();
  for (const drone of fleet) before.set(drone.id, await writesOf(drone));

  // The toolbar's share with nothing selected: every drone of the fleet list.
  await showOnly(session, from);
  await session.click(await buttonReading(session, '.fleet-strip__actions button', 'Share Helmor config'));
  await session.waitForElement('.modal .action-dialog');
  await session.click(await buttonReading(session, '.modal .drone-list__compare', 'Compare settings'));
  const table = await session
    .waitFor(`${from.id}'s wifi.ssid in the comparison`, async (s) => {
      const seen = await comparison(s, 'wifi.ssid');
      return seen?.cells?.[shortId(from)] === value ? seen : null;
    }, { timeoutMs: COMPARED_WITHIN_MS, intervalMs: 500 })
    .catch((e) => e.message);
  await report.check(
    `the comparison opened from the toolbar lists every compared drone, ${locked.id} (SD locked) among them, and ${from.id}'s wifi.ssid`,
    typeof table === 'object' && table.ids.includes(shortId(locked)) && lockedState.sd?.locked === true,
    `${JSON.stringify(table)}; ${locked.id} SD ${JSON.stringify(lockedState.sd?.locked)}`,
  );
  if (typeof table !== 'object') return;
  await shots(session, logDir, 'compare-table');

  const give = await session.execute(
    `const table = document.querySelector('.modal .compare__table');
    const column = [...table.querySelectorAll('thead th')].slice(1).findIndex((th) => th.querySelector('.compare__id')?.textContent === arguments[0]);
    const row = [...table.querySelectorAll('tbody tr')].find((r) => r.querySelector('.compare__key')?.textContent.trim() === 'wifi.ssid');
    return row?.querySelectorAll('td')[column]?.querySelector('.compare__apply') ?? null;`,
    shortId(from),
  );
  await session.click(new ElementRef(give[ELEMENT_KEY], `${from.id}'s give button`));
  const rows = await session.waitFor('the drones offered', async (s) => {
    const found = await offered(s);
    return found.length > 0 ? found : null;
  }).catch((e) => e.message);
  await report.check(
    `giving ${from.id}'s value writes nothing yet: it offers the other drones but the source, none ticked, and ${locked.id} disabled with "${LOCKED_REASON}"`,
    Array.isArray(rows) &&
      rows.every((r) => r.ticked === false) &&
      !rows.some((r) => r.id === shortId(from) || r.id === table.source) &&
      rows.some((r) => r.id === shortId(locked) && r.disabled === true && r.reason === LOCKED_REASON) &&
      (await writesOf(from)) === before.get(from.id),
    `source ${table.source}; ${JSON.stringify(rows)}`,
  );
  if (!Array.isArray(rows)) return;
  await shots(session, logDir, 'compare-give-choose');

  // A click on the locked drone's box changes nothing.
  const lockedBox = await offeredBox(session, shortId(locked));
  if (lockedBox !== null) await session.click(new ElementRef(lockedBox[ELEMENT_KEY], `${locked.id}'s box`)).catch(() => {});
  // The list follows the fleet: a drone whose settings read just failed leaves it until the next read.
  const receiverRow = await session
    .waitFor('a drone that can take the value, ticked', async (s) => {
      const now = await offered(s);
      const ticked = now.filter((r) => r.ticked);
      if (ticked.length === 1) return ticked[0];
      const open = now.find((r) => r.disabled === false && fleet.some((d) => shortId(d) === r.id));
      const box = open === undefined || ticked.length > 0 ? null : await offeredBox(s, open.id);
      if (box !== null) await s.click(new ElementRef(box[ELEMENT_KEY], `${open.id}'s box`)).catch(() => {});
      return null;
    }, { timeoutMs: 15_000, intervalMs: 300 })
    .catch((e) => e.message);
  const receiver = fleet.find((d) => shortId(d) === receiverRow?.id);
  if (receiver === undefined) {
    await report.check('a drone that can take the value is ticked', false, `${JSON.stringify(receiverRow)}; ${JSON.stringify(await offered(session))}`);
    return;
  }
  const ticked = (await offered(session)).filter((r) => r.ticked).map((r) => r.id);
  await session.click(await buttonReading(session, '.modal .compare-give__actions button', 'Give to 1 drone'));
  const question = await session.shownText(await session.waitForElement('.modal .compare-give__question'));
  await report.check(
    `only ${receiver.id} is ticked (${locked.id} stayed unticked), and the confirmation names the key, the value and one drone before anything is written`,
    JSON.stringify(ticked) === JSON.stringify([shortId(receiver)]) &&
      question.includes(`wifi.ssid = ${value} to 1 drone?`) &&
      question.includes(receiverRow.name) &&
      (await writesOf(receiver)) === before.get(receiver.id),
    `ticked ${JSON.stringify(ticked)}; asks "${question}"`,
  );

  await session.click(await buttonReading(session, '.modal .compare-give__actions button', 'Write'));
  const result = await session
    .waitFor('the outcome on each drone', async (s) =>
      s.execute(
        `const rows = [...document.querySelectorAll('.modal .compare-give__results .drone-list__row')];
        return rows.length > 0 ? rows.map((r) => r.innerText.replace(/\\s+/g, ' ').trim()) : null;`,
      ),
    { timeoutMs: WRITTEN_WITHIN_MS })
    .catch((e) => e.message);
  const written = await session
    .waitFor(`${from.id}'s value on ${receiver.id}`, async () => ((await droneState(receiver)).settings.values['wifi.ssid'] === value ? true : null), {
      timeoutMs: WRITTEN_WITHIN_MS,
      intervalMs: 500,
    })
    .catch((e) => e.message);
  const changed = [];
  for (const drone of fleet) {
    const now = await writesOf(drone);
    if (now !== before.get(drone.id)) changed.push(`${drone.id} ${before.get(drone.id)} -> ${now}`);
  }
  await report.check(
    `the dialog shows ${receiver.id} written, and the simulator: ${receiver.id} took the value, no other drone was written to`,
    Array.isArray(result) &&
      result.length === 1 &&
      result[0].endsWith('Written') &&
      written === true &&
      JSON.stringify(changed) === JSON.stringify([`${receiver.id} ${before.get(receiver.id)} -> ${before.get(receiver.id) + 1}`]),
    `shown ${JSON.stringify(result)}; written ${written}; writes changed ${JSON.stringify(changed)}`,
  );
  await shots(session, logDir, 'compare-give-result');

  await session.click(await buttonReading(session, '.modal__foot button', 'Back'));
  await session.click(await buttonReading(session, '.modal__foot button', 'Cancel'));
  const recorded = await session
    .waitFor('the value given in recent activity', async (s) => {
      const titles = await s.execute("return [...document.querySelectorAll('.recent-activity__title')].map((t) => t.textContent);");
      return titles.includes(`wifi.ssid = ${value} (${shortId(from)}) → ${shortId(receiver)}`) && titles.some((t) => t.startsWith('1 settings written to')) ? titles : null;
    }, { timeoutMs: 10_000 })
    .catch((e) => e.message);
  await report.check('recent activity records the value given, like a share, and the write', Array.isArray(recorded), JSON.stringify(recorded));
}

export const checkCompareGive = tidied(checkCompareGiveCase);
