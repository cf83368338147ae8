// The fleet pages in the real window, driven by clicks and keys as an
// operator would: the table filling from the core's sweep, connection chips
// choosing the route, attention flags from polling, the top-bar search
// opening the drawer, a rename reaching the cloud stand-in, the map's
// markers, adding a drone by its public address and an SD lock from a
// row's menu, recorded in the activity log.
import { labControl } from '../lib/lab.mjs';
import { ELEMENT_KEY } from '../lib/webdriver.mjs';

const PAGE = 'vuvi://app/index.html#';
const ENTER = '\uE007';
// The sweep runs every 10 s and the gateway search behind it takes a few rounds.
const FLEET_WITHIN_MS = 90_000;
// Polling fills a drone's modules and flags within a few 2.5 s cycles.
const POLLED_WITHIN_MS = 30_000;
// wait_sd_locked may take up to 90 s, then a forced poll.
const SD_LOCK_WITHIN_MS = 120_000;

/** The short id the table shows and activity entries carry. */
export function shortId(drone) {
  return drone.hkey.slice(0, 8).toUpperCase();
}

const row = (drone) => `tr.fleet-row[data-uuid="${drone.hkey}"]`;

async function go(session, path) {
  await session.execute('window.location.hash = arguments[0];', path);
  await session.waitForUrl((url) => url.startsWith(`${PAGE}${path}`), { timeoutMs: 10_000 });
}

/** Empties the table's selection (the search shows only without one) through the select-all box. */
async function clearSelection(session) {
  // A half-ticked box selects everything on its first click and clears on its second.
  for (let i = 0; i < 2 && (await session.find('.fleet-strip__selected')) !== null; i += 1) {
    await session.click('.fleet-table__head .fleet-row__box input[type="checkbox"]');
  }
}

/** Narrows the fleet table to one drone by typing its id into the table's search. */
async function showOnly(session, drone) {
  await go(session, '/overview');
  await clearSelection(session);
  // The page's own Clear empties the search; the driver's clear is not always seen by the page.
  const clear = await session.find('.fleet-strip__clear');
  if (clear !== null) await session.click(clear);
  const search = await session.waitForElement('.fleet-strip__search-input');
  await session.waitFor('an empty table search', async (s) => ((await s.execute('return arguments[0].value;', { [ELEMENT_KEY]: search.id })) === '' ? true : null));
  await session.call('POST', `/element/${search.id}/value`, { text: shortId(drone) });
  return session.waitForElement(row(drone), { timeoutMs: 10_000 });
}

/** Every flag of a row: the ones shown and the ones behind "+N". */
function rowFlags(session, drone) {
  return session.execute(
    `const cell = document.querySelector(arguments[0] + ' .fleet-row__flags');
    if (!cell) return null;
    const shown = [...cell.querySelectorAll('.flag:not(.flag--more)')].map((f) => f.textContent.trim());
    const more = cell.querySelector('.flag--more');
    return more ? shown.concat(more.title.split(' · ')) : shown;`,
    row(drone),
  );
}

/** Opens a row's menu; a scroll of the page closes menus, so a menu closed that way is opened again. */
async function openRowMenu(session, drone) {
  await session.waitFor(`${drone.id}'s row menu`, async (s) => {
    if ((await s.find('.action-menu')) !== null) return true;
    await s.click(`${row(drone)} .action-menu__trigger`);
    return (await s.find('.action-menu')) !== null ? true : null;
  }, { timeoutMs: 10_000, intervalMs: 500 });
}

/** Clicks the entry of the open action menu that reads `text`. */
async function clickMenuItem(session, text) {
  const item = await session.waitFor(`the menu entry "${text}"`, async (s) => {
    for (const entry of await s.findAll('.action-menu .action-menu__item')) {
      if ((await s.text(entry)).trim() === text) return entry;
    }
    return null;
  });
  await session.click(item);
}

async function cloudToken(session) {
  const answer = await session.postMessage('vuviHost', 'token_get');
  return 'ok' in answer ? JSON.parse(answer.ok) : null;
}

// ---- the steps ----------------------------------------------------------------

export async function checkTableFills(session, report, fleet) {
  await go(session, '/overview');
  const total = await session
    .waitFor('every drone of the lab in the fleet table', async (s) => {
      const seen = await s.execute(
        `const foot = [...document.querySelectorAll('.stat-card__foot')].map((f) => f.textContent);
        const n = foot.map((text) => /^(\\d+) total$/.exec(text.trim())).find(Boolean);
        return n ? Number(n[1]) : null;`,
      );
      return seen !== null && seen >= fleet.length ? seen : null;
    }, { timeoutMs: FLEET_WITHIN_MS })
    .catch((e) => e.message);
  await report.check(`the overview counts all ${fleet.length} drones of the lab`, total === fleet.length, String(total));
  const more = await session.shownText('.fleet-panel__more').catch(() => null);
  await report.check(`the table offers "Show all ${fleet.length}"`, more === `Show all ${fleet.length}`, String(more));
}

export async function checkRouteChips(session, report, drone, { cable, wifi }) {
  await showOnly(session, drone);
  const chips = async () =>
    session.execute(
      `return [...document.querySelectorAll(arguments[0] + ' .conn-chip')].map((c) => ({
        title: c.title, pressed: c.getAttribute('aria-pressed') === 'true' }));`,
      row(drone),
    );
  const before = await chips();
  await report.check(
    `${drone.id} shows a cable and a Wi-Fi chip, the cable one in use`,
    before.some((c) => c.title.startsWith('Ethernet') && c.pressed) && before.some((c) => c.title.startsWith('Wi-Fi') && !c.pressed),
    JSON.stringify(before),
  );
  const badge = (address) =>
    session.waitFor(`a module badge routed over ${address}`, async (s) => {
      const titles = await s.execute(
        `return [...document.querySelectorAll(arguments[0] + ' .module-badge')].map((b) => b.title);`,
        row(drone),
      );
      return titles.find((title) => title.includes(` — ${address}:`)) ?? null;
    }, { timeoutMs: POLLED_WITHIN_MS });
  const overCable = await badge(cable).catch((e) => e.message);
  await report.check(`${drone.id}'s module page opens over the cable (${cable})`, overCable.includes(cable), overCable);

  const wifiChip = await session.waitForElement(`${row(drone)} .conn-chip[title^="Wi-Fi"]`);
  await session.click(wifiChip);
  const pressed = await session.attribute(wifiChip, 'aria-pressed');
  const overWifi = await badge(wifi).catch((e) => e.message);
  await report.check(
    `choosing the Wi-Fi chip makes it the route in use: the module page opens over ${wifi}`,
    pressed === 'true' && overWifi.includes(wifi),
    `pressed ${pressed}; ${overWifi}`,
  );
}

export async function checkPasswordFlag(session, report, locked, open) {
  const flagsOf = async (drone) => {
    await showOnly(session, drone);
    return session
      .waitFor(`${drone.id}'s flags after its first poll`, async (s) => {
        const flags = await rowFlags(s, drone);
        // Unpolled rows show only "All good"; "SD open" or "SD locked" come with the first answer.
        return flags && flags.some((f) => f === 'SD open' || f === 'No camera' || f === 'No MAVLink' || f === 'Public address') ? flags : null;
      }, { timeoutMs: POLLED_WITHIN_MS })
      .catch((e) => [e.message]);
  };
  const lockedFlags = await flagsOf(locked);
  const openFlags = await flagsOf(open);
  await report.check(
    `${locked.id}, which has a web password, is not flagged "No password"; ${open.id}, which has none, is`,
    !lockedFlags.includes('No password') && lockedFlags.length > 0 && openFlags.includes('No password'),
    `${locked.id}: ${JSON.stringify(lockedFlags)}; ${open.id}: ${JSON.stringify(openFlags)}`,
  );
}

export async function checkSearchAndRename(session, report, drone, cloudUrl) {
  await go(session, '/activity');
  await session.type('.top-bar .search__input', shortId(drone));
  await session.type('.top-bar .search__input', `${shortId(drone)}${ENTER}`);
  const title = await session.waitForElement('.drawer .drone-drawer__name', { timeoutMs: 10_000 }).catch(() => null);
  const url = await session.url();
  await report.check(
    `the top-bar search opens ${drone.id}'s drawer on the overview, and the address drops its ?drone=`,
    title !== null && url === `${PAGE}/overview`,
    url,
  );
  if (title === null) return;

  const name = `Survey ${drone.id} ${Date.now() % 1000}`;
  await session.click(title);
  // The field opens with the name selected, so typing replaces it. (The
  // driver's "clear" would leave the field, which commits the edit.)
  const field = await session.waitForElement('.drawer input.inline-rename--editing');
  await session.call('POST', `/element/${field.id}/value`, { text: `${name}${ENTER}` });
  const shown = await session.waitForElement('.drawer .drone-drawer__name', { text: name }).then(() => name).catch((e) => e.message);
  const token = await cloudToken(session);
  const stored = await session
    .waitFor('the new name in the cloud stand-in', async () => {
      const answer = await fetch(`${cloudUrl}/api/v1/drones/names/?keys=${drone.hkey}`, { headers: { 'X-Vuvi-Token': token } });
      const body = await answer.json();
      return body.names?.[drone.hkey] === name ? name : null;
    }, { timeoutMs: 10_000 })
    .catch((e) => e.message);
  await report.check(`renaming ${drone.id} in the drawer shows the name and stores it in the cloud`, shown === name && stored === name, `${shown}; ${stored}`);
  await session.click('.drawer__close');
}

export async function checkMap(session, report, placed) {
  await go(session, '/map');
  const markers = await session
    .waitFor(`${placed} drone markers on the map, inside its view`, async (s) => {
      const found = await s.execute(
        `const box = document.querySelector('.map-widget');
        if (!box) return null;
        const frame = box.getBoundingClientRect();
        const marks = [...document.querySelectorAll('.node.node--drone')].map((m) => m.getBoundingClientRect());
        const inside = marks.filter((r) => r.left >= frame.left && r.right <= frame.right && r.top >= frame.top && r.bottom <= frame.bottom);
        return { count: marks.length, inside: inside.length };`,
      );
      return found && found.count >= placed && found.inside === found.count ? found : null;
    }, { timeoutMs: POLLED_WITHIN_MS })
    .catch((e) => e.message);
  await report.check(`the map shows a marker for each of the ${placed} drones with a position, all in view`, typeof markers === 'object', JSON.stringify(markers));
}

export async function checkAddByAddress(session, report, drone, address) {
  await go(session, '/overview');
  await session.click('.fleet-panel .panel__head .button--primary');
  const field = await session.waitForElement('.add-drone input');
  await session.type(field, address);
  await session.click('.modal__foot .button--primary');
  const closed = await session
    .waitFor('the add-drone dialog to close', async (s) => ((await s.find('.add-drone')) === null ? true : null), { timeoutMs: 20_000 })
    .catch((e) => e.message);
  const entry = await session
    .waitForElement('.recent-activity__title', { text: `${address} added to the workspace`, timeoutMs: 10_000 })
    .then(() => true)
    .catch((e) => e.message);
  await report.check(`adding ${address} by its public address closes the dialog and records it`, closed === true && entry === true, `${closed}; ${entry}`);

  // The next sweep finds the drone behind the address and files it as its public route.
  await showOnly(session, drone);
  const chip = await session
    .waitForElement(`${row(drone)} .conn-chip[title^="Public"]`, { timeoutMs: FLEET_WITHIN_MS })
    .then((c) => session.attribute(c, 'title'))
    .catch((e) => e.message);
  await report.check(`${drone.id} gains a public connection at ${address}`, chip.includes(address), chip);
}

export async function checkSdLockFromMenu(session, report, drone) {
  const state = async () => labControl('GET', `/drones/${drone.id}/state`);
  const before = await state();
  await report.check(`${drone.id}'s SD card is unlocked before`, before.sd?.locked === false, JSON.stringify(before.sd));

  await showOnly(session, drone);
  await openRowMenu(session, drone);
  await clickMenuItem(session, 'Lock SD card');
  await session.click(await session.waitForElement('.modal__foot .button--primary, .modal__foot .button--danger'));

  const lockedWithin = await session
    .waitFor(`${drone.id} locked in the simulator`, async () => ((await state()).sd?.locked === true ? true : null), {
      timeoutMs: SD_LOCK_WITHIN_MS,
      intervalMs: 1000,
    })
    .catch((e) => e.message);
  await report.check(`locking ${drone.id}'s SD card from its row menu locks it in the simulator`, lockedWithin === true, String(lockedWithin));

  await go(session, '/activity');
  await session.type(await session.waitForElement('.activity__search .search__input'), shortId(drone));
  const entry = await session
    .waitFor(`an activity entry about ${drone.id}'s SD card`, async (s) => {
      const entries = await s.execute(
        `return [...document.querySelectorAll('[data-level]')].map((e) => ({ level: e.dataset.level, text: e.textContent }));`,
      );
      // Locking reboots the drone, so the entry is a warning rather than plain success.
      return entries.find((e) => e.level !== 'crit' && /SD card locked/.test(e.text)) ?? null;
    }, { timeoutMs: SD_LOCK_WITHIN_MS })
    .catch((e) => e.message);
  await report.check(`the activity log records the SD lock of ${drone.id}`, typeof entry === 'object', JSON.stringify(entry));
}

/** Finds a drone's row in the expanded table, scrolling the long list until it is drawn. */
async function rowInFullList(session, drone) {
  const more = await session.find('.fleet-panel__more');
  if (more !== null && (await session.text(more)).startsWith('Show all')) await session.click(more);
  return session.waitFor(`${drone.id}'s row in the full list`, async (s) => {
    const found = await s.find(row(drone));
    if (found !== null) return found;
    await s.execute("const list = document.querySelector('.fleet-table--expanded'); if (list) list.scrollTop += 120; window.scrollBy(0, 120);");
    return null;
  }, { timeoutMs: 15_000, intervalMs: 200 });
}

// Downloading, installing and the drone's restart take the simulator about 15 s.
const INSTALL_WITHIN_MS = 90_000;

/** Chooses the workspace's first saved configuration in the open install dialog. */
export async function chooseFirstSavedConfig(session) {
  const trigger = '.modal .choice-list[aria-label="Configuration"]';
  await session.click(trigger);
  let clickedAt = Date.now();
  const option = await session.waitFor('a saved configuration to choose', async (s) => {
    // A click that landed while the dialog was still settling may not have
    // opened the list; an operator would click again, and so does this.
    const open = await s.execute(`return document.querySelector('.choice-list__list[aria-label="Configuration"]') !== null;`);
    if (!open && Date.now() - clickedAt > 2_000) {
      await s.click(trigger);
      clickedAt = Date.now();
      return null;
    }
    const at = await s.execute(
      `const list = document.querySelector('.choice-list__list[aria-label="Configuration"]');
      if (!list) return null;
      const rows = [...list.children];
      const group = rows.findIndex((r) => r.classList.contains('choice-list__group'));
      const first = group < 0 ? null : rows.slice(group + 1).find((r) => r.querySelector('[role="option"]'));
      return first ? [...list.querySelectorAll('[role="option"]')].indexOf(first.querySelector('[role="option"]')) : null;`,
    );
    return at === null ? null : (await s.findAll('.choice-list__list[aria-label="Configuration"] [role="option"]'))[at];
  });
  await session.click(option);
}

export async function checkInstall(session, report, drones) {
  const writesBefore = await Promise.all(drones.map(async (d) => (await labControl('GET', `/drones/${d.id}`)).requests?.['/setlocals'] ?? 0));
  await go(session, '/overview');
  await clearSelection(session);
  const clear = await session.find('.fleet-strip__clear');
  if (clear !== null) await session.click(clear); // the search of an earlier step
  for (const drone of drones) {
    await rowInFullList(session, drone);
    await session.click(`${row(drone)} .fleet-row__box input[type="checkbox"]`);
  }
  const install = await session.waitFor('the strip\'s "Install build" button', async (s) => {
    for (const button of await s.findAll('.fleet-strip__actions button')) if ((await s.text(button)).trim() === 'Install build') return button;
    return null;
  });
  await session.click(install);
  const applies = await session
    .waitForElement('.modal', { timeoutMs: 10_000 })
    .then(() => session.waitFor('the install dialog to name its drones', async (s) => {
      const text = await s.execute("return document.querySelector('.modal')?.innerText ?? '';");
      return text.includes(`Applies to ${drones.length} drones`) ? true : null;
    }))
    .catch((e) => e.message);
  await report.check(`the install dialog applies to the ${drones.length} selected drones`, applies === true, String(applies));
  // With the workspace's first saved configuration, written to each drone once its install is done.
  await chooseFirstSavedConfig(session);
  const confirm = await session.waitFor('the dialog\'s Install button', async (s) => {
    for (const button of await s.findAll('.modal__foot button')) if ((await s.text(button)).trim() === 'Install') return button;
    return null;
  });
  await session.click(confirm);

  const stages = await session
    .waitFor('every install row to reach Done', async (s) => {
      const seen = await s.execute(
        `return arguments[0].map((uuid) => {
          const cell = document.querySelector('tr.fleet-row[data-uuid="' + uuid + '"] .install-progress');
          return cell ? [...cell.classList].find((c) => c.startsWith('install-progress--')) : null;
        });`,
        drones.map((d) => d.hkey),
      );
      if (seen.some((stage) => stage === 'install-progress--failed')) return seen;
      return seen.every((stage) => stage === 'install-progress--done') ? seen : null;
    }, { timeoutMs: INSTALL_WITHIN_MS, intervalMs: 500 })
    .catch((e) => e.message);
  await report.check(
    `installing a build on ${drones.map((d) => d.id).join(' and ')} shows both rows Done`,
    Array.isArray(stages) && stages.every((stage) => stage === 'install-progress--done'),
    JSON.stringify(stages),
  );
  // Back to the short list at the top of the page, as the next steps expect it.
  const fewer = await session.find('.fleet-panel__more');
  if (fewer !== null && (await session.text(fewer)).trim() === 'Show fewer') await session.click(fewer);
  await session.execute('window.scrollTo(0, 0);');
  const writesAfter = await Promise.all(drones.map(async (d) => (await labControl('GET', `/drones/${d.id}`)).requests?.['/setlocals'] ?? 0));
  await report.check(
    'the settings were written to each drone after its install',
    writesAfter.every((after, i) => after > writesBefore[i]),
    `before ${JSON.stringify(writesBefore)}, after ${JSON.stringify(writesAfter)}`,
  );
}

/** Runs one operation from the strip's "More" menu on the selected drone, with a password when given. */
async function runFromMoreMenu(session, drone, entry, password) {
  await showOnly(session, drone);
  await session.click(`${row(drone)} .fleet-row__box input[type="checkbox"]`);
  const more = await session.waitFor('the strip\'s "More" menu', async (s) => {
    for (const button of await s.findAll('.fleet-strip__actions button')) if ((await s.text(button)).trim() === 'More') return button;
    return null;
  });
  await session.click(more);
  await clickMenuItem(session, entry);
  if (password !== undefined) {
    const field = await session.waitForElement('.op-dialog__password input');
    await session.call('POST', `/element/${field.id}/value`, { text: password });
  }
  await session.click(await session.waitForElement('.modal__foot .button--primary'));
}

export async function checkUnlock(session, report, drone, rightPassword) {
  const wrong = 'not-the-password';
  await runFromMoreMenu(session, drone, 'Unlock with password', wrong);
  const refused = await session
    .waitFor('the refusal in recent activity', async (s) => {
      const titles = await s.execute("return [...document.querySelectorAll('.recent-activity__title')].map((t) => t.textContent);");
      return titles.find((title) => title.endsWith('did not accept that password')) ?? null;
    }, { timeoutMs: 30_000 })
    .catch((e) => e.message);
  const leaked = await session.execute('return document.documentElement.outerHTML.includes(arguments[0]);', wrong);
  await report.check(
    `unlocking ${drone.id} with a wrong password is refused, and the password is nowhere in the page`,
    refused.endsWith('did not accept that password') && leaked === false,
    `${refused}; in page: ${leaked}`,
  );

  await runFromMoreMenu(session, drone, 'Unlock with password', rightPassword);
  const unlocked = await session
    .waitFor('the unlock in recent activity', async (s) => {
      const titles = await s.execute("return [...document.querySelectorAll('.recent-activity__title')].map((t) => t.textContent);");
      return titles.find((title) => title.startsWith('Unlocked ')) ?? null;
    }, { timeoutMs: 30_000 })
    .catch((e) => e.message);
  // Unlocked, this computer reads the drone's telemetry: its battery shows.
  const battery = await session
    .waitFor(`${drone.id}'s battery once unlocked`, async (s) => {
      const text = await s.execute("const c = document.querySelector(arguments[0] + ' .fleet-row__battery'); return c ? c.innerText.trim() : null;", row(drone));
      return text && /\d+%/.test(text) ? text : null;
    }, { timeoutMs: 30_000 })
    .catch((e) => e.message);
  await report.check(`the right password unlocks ${drone.id} and its telemetry arrives`, unlocked.startsWith('Unlocked') && /\d+%/.test(battery), `${unlocked}; battery ${battery}`);
}
