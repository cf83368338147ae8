import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, openApp, signInWithForm } from './lib.mjs';

// Without the core the overview shows the demonstration fleet; its drones
// cannot be reached, so every operation ends in "No answer from …", and the
// live video draws its stand-in instead of asking a camera.

const TILES = [
  'Altitude',
  'Ground speed',
  'Vert. speed',
  'Heading',
  'Roll',
  'Pitch',
  'Throttle',
  'Voltage',
  'Current',
  'Temp.',
  'CPU load',
  'Flight time',
];

const rows = (page) => page.locator('tbody .fleet-row');
const drawer = (page) => page.locator('.drawer');
const dialog = (page) => page.getByRole('dialog').filter({ has: page.locator('.modal__title') });

/**
 * Everything the page sends from now on, and the activity entries among it.
 * Without the core the recent-activity list keeps its demonstration events
 * first, so what was recorded is read where it goes: to the service.
 */
function watchRequests(page) {
  const bodies = [];
  page.on('request', (request) => {
    const body = request.postData();
    if (body !== null) bodies.push({ url: request.url(), body });
  });
  const entries = () =>
    bodies.filter((sent) => sent.url.includes('/activity/record/')).map((sent) => JSON.parse(sent.body));
  return {
    bodies,
    async entry(predicate) {
      const until = Date.now() + 10_000;
      for (;;) {
        const found = entries().find(predicate);
        if (found !== undefined) return found;
        assert.ok(Date.now() < until, `no such activity entry among ${JSON.stringify(entries())}`);
        await page.waitForTimeout(100);
      }
    },
  };
}

async function overview(browser) {
  const { context, page } = await openApp(browser);
  await signInWithForm(page);
  await page.waitForFunction(() => document.querySelectorAll('tbody .fleet-row').length === 5);
  return { context, page };
}

async function rowMenu(page, row, entry) {
  await row.getByRole('button', { name: 'Row actions', exact: true }).click();
  await page.getByRole('menuitem', { name: entry, exact: true }).click();
}

async function moreMenu(page, entry) {
  await page.getByRole('button', { name: 'More', exact: true }).click();
  await page.getByRole('menuitem', { name: entry, exact: true }).click();
}

describe('drone detail, live video and operations', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('the drawer shows the detail: values, connections, the twelve tiles and the coordinates', async () => {
    const { context, page } = await overview(browser);
    try {
      await rows(page).first().locator('.fleet-row__status').click();
      const body = drawer(page);
      const tiles = body.getByRole('region', { name: 'Telemetry summary', exact: true }).locator('.telemetry-tile__label');
      await tiles.first().waitFor();
      assert.deepEqual(await tiles.allTextContents(), TILES);
      for (const label of ['Battery', 'Public address', 'Password', 'SD card']) {
        await body.locator('dt', { hasText: label }).first().waitFor();
      }
      assert.match(await body.locator('.drone-detail__route').textContent(), /^Routed via\d+\.\d+\.\d+\.\d+$/);
      assert.match(await body.locator('.drone-detail__coordinates').textContent(), /^-?\d+\.\d{4}, -?\d+\.\d{4} · [\d.—]+ m AGL$/);

      // Its buttons close the drawer before their dialog opens.
      await body.getByRole('button', { name: 'Shut down', exact: true }).click();
      await drawer(page).waitFor({ state: 'detached' });
      await dialog(page).getByText('A drone that is shut down cannot be reached from Vuvi again').waitFor();
      await dialog(page).getByRole('button', { name: 'Cancel', exact: true }).click();
      await dialog(page).waitFor({ state: 'detached' });
    } finally {
      await context.close();
    }
  });

  it('the row menu opens the live video and an operation for its drone', async () => {
    const { context, page } = await overview(browser);
    try {
      const sent = watchRequests(page);
      const row = rows(page).first();
      const id = await row.locator('.fleet-row__tick input').getAttribute('aria-label');

      await rowMenu(page, row, 'Camera');
      await dialog(page).getByText('Live video', { exact: true }).waitFor();
      await dialog(page).locator('[data-testid="feed-placeholder"]').waitFor();
      assert.match(await dialog(page).locator('.modal__sub').textContent(), /^Camera feed from .+/);
      assert.match(await dialog(page).locator('.live-video__hud').textContent(), /Altitude .+ m/);
      const opened = await sent.entry((entry) => entry.title === `Camera opened on ${id}`);
      assert.deepEqual([opened.kind, opened.level, opened.tags], ['system', 'info', [id]]);
      await page.keyboard.press('Escape');
      await dialog(page).waitFor({ state: 'detached' });

      // "Lock SD card" or "Unlock SD card", by the card's state.
      await row.getByRole('button', { name: 'Row actions', exact: true }).click();
      const sd = page.getByRole('menuitem', { name: /^(Lock|Unlock) SD card$/ });
      const sdEntry = await sd.textContent();
      await sd.click();
      await dialog(page).getByText('Applies to 1 drone', { exact: true }).waitFor();
      assert.equal(await dialog(page).locator('.modal__title').textContent(), sdEntry);
      await dialog(page).getByRole('button', { name: 'Cancel', exact: true }).click();
      await dialog(page).waitFor({ state: 'detached' });
    } finally {
      await context.close();
    }
  });

  it('"Set password" from the More menu: the password never reaches the page, storage or the reports', async () => {
    const { context, page } = await overview(browser);
    const secret = `Kestrel-${process.pid}-pass`;
    const sent = watchRequests(page);
    try {
      await moreMenu(page, 'Set password');
      const box = dialog(page);
      await box.getByText(/^Applies to \d+ drones?$/).waitFor();
      const field = box.getByLabel('New password', { exact: true });
      assert.equal(await field.evaluate((input) => input === document.activeElement), true);
      const confirm = box.getByRole('button', { name: 'Set password', exact: true });
      assert.equal(await confirm.isDisabled(), true);

      await field.fill(secret);
      assert.equal(await field.getAttribute('type'), 'password');
      // Typed text stays the input's own: no attribute carries it.
      assert.ok(!(await page.content()).includes(secret));
      await box.getByRole('button', { name: 'Show password', exact: true }).click();
      assert.equal(await field.getAttribute('type'), 'text');

      await confirm.click();
      await dialog(page).waitFor({ state: 'detached' });
      await page.locator('.toast__box', { hasText: 'No answer from' }).waitFor();

      const traces = await page.evaluate(() => ({
        html: document.documentElement.outerHTML,
        values: [...document.querySelectorAll('input, textarea')].map((input) => input.value),
        local: JSON.stringify({ ...localStorage }),
        session: JSON.stringify({ ...sessionStorage }),
      }));
      assert.ok(!traces.html.includes(secret), 'the password is in the page');
      assert.ok(!traces.values.some((value) => value.includes(secret)), 'an input still holds the password');
      assert.ok(!traces.local.includes(secret) && !traces.session.includes(secret), 'the password was stored');
      const failed = await sent.entry((entry) => entry.title.startsWith('No answer from '));
      assert.deepEqual([failed.level, failed.detail], ['crit', 'no Vuvi Core']);
      assert.ok(!sent.bodies.some((request) => request.body.includes(secret)), 'the password was sent out');
    } finally {
      await context.close();
    }
  });
});
