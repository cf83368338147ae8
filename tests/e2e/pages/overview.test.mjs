import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import { cloudCall, launchBrowser, newAccount, openApp, signInWithForm, waitForHash } from './lib.mjs';

// A plain browser has no core: the overview shows the demonstration fleet of 8 drones.
const DEMO_FLEET_SIZE = 8;

const rows = (page) => page.locator('tbody .fleet-row');
const rowNames = (page) => rows(page).locator('.inline-rename').allTextContents();
const selectAll = (page) => page.getByRole('checkbox', { name: 'Select all', exact: true });
const drawer = (page) => page.locator('.drawer');
const drawerName = (page) => drawer(page).locator('.drawer__title .inline-rename');

async function choose(page, label, option) {
  await page.getByRole('combobox', { name: label, exact: true }).click();
  await page.getByRole('listbox', { name: label }).getByRole('option', { name: option, exact: true }).click();
}

async function waitForRows(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('tbody .fleet-row').length === n, count);
}

async function signedInOverview(browser) {
  const account = await newAccount('fleet');
  const { context, page } = await openApp(browser);
  await signInWithForm(page, account);
  await waitForRows(page, 5);
  return { account, context, page };
}

describe('overview page', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('lists the demonstration fleet; filters, selects under a filter and expands', async () => {
    const { account, context, page } = await signedInOverview(browser);
    try {
      const showAll = page.getByRole('button', { name: `Show all ${DEMO_FLEET_SIZE}`, exact: true });
      await showAll.waitFor();
      const firstFive = await rowNames(page);
      assert.equal(new Set(firstFive).size, 5);

      // Status filter: only offline drones stay, each with the time it was last seen.
      await choose(page, 'Status', 'Offline');
      await page.waitForFunction(() => {
        const pills = [...document.querySelectorAll('tbody .fleet-row .status-pill')];
        return pills.length > 0 && pills.every((pill) => pill.textContent === 'Offline');
      });
      assert.ok((await rows(page).locator('.fleet-row__seen').count()) === (await rows(page).count()));
      await page.getByRole('button', { name: 'Clear', exact: true }).click();
      await waitForRows(page, 5);

      // Search by a name; select everything listed; lifting the search keeps that one selected.
      const wanted = firstFive[2];
      await page.getByLabel('Search drones...', { exact: true }).fill(wanted.toLowerCase());
      await waitForRows(page, 1);
      assert.deepEqual(await rowNames(page), [wanted]);
      await selectAll(page).check();
      await page.getByText('1 selected', { exact: true }).waitFor();
      await page.getByRole('button', { name: 'Clear', exact: true }).click();
      await waitForRows(page, 5);
      await page.getByText('1 selected', { exact: true }).waitFor();
      assert.equal(await selectAll(page).evaluate((box) => box.indeterminate && !box.checked), true);
      assert.deepEqual(await page.locator('tbody .fleet-row--selected .inline-rename').allTextContents(), [wanted]);
      await selectAll(page).click();
      await page.getByText(`${DEMO_FLEET_SIZE} selected`, { exact: true }).waitFor();
      await selectAll(page).click();
      await page.getByLabel('Search drones...', { exact: true }).waitFor();

      // Expanding is remembered across a restart (a plain browser keeps no sign-in across one).
      await showAll.click();
      await waitForRows(page, DEMO_FLEET_SIZE);
      await page.reload();
      await signInWithForm(page, account);
      await waitForRows(page, DEMO_FLEET_SIZE);
      await page.getByRole('button', { name: 'Show fewer', exact: true }).click();
      await waitForRows(page, 5);
    } finally {
      await context.close();
    }
  });

  it('opens the drawer from a row and from the top-bar search; a rename there reaches the service', async () => {
    const { account, context, page } = await signedInOverview(browser);
    try {
      const row = rows(page).nth(1);
      const uuid = await row.getAttribute('data-uuid');
      const name = await row.locator('.inline-rename').textContent();

      await row.locator('.fleet-row__status').click();
      await drawerName(page).waitFor();
      assert.equal(await drawerName(page).textContent(), name);
      await drawer(page).getByRole('button', { name: 'Close', exact: true }).click();
      await drawer(page).waitFor({ state: 'detached' });

      // A click on one of the row's own controls is that control's: choosing a route opens nothing.
      const chip = rows(page).first().locator('.conn-chip:not([disabled])').last();
      await chip.click();
      assert.equal(await chip.getAttribute('aria-pressed'), 'true');
      assert.equal(await drawer(page).count(), 0);

      // Enter on a focused row opens it too.
      await rows(page).nth(3).focus();
      await page.keyboard.press('Enter');
      await drawerName(page).waitFor();
      assert.equal(await drawerName(page).textContent(), await rows(page).nth(3).locator('.inline-rename').textContent());
      await page.keyboard.press('Escape');
      await drawer(page).waitFor({ state: 'detached' });

      const search = page.getByRole('combobox', { name: 'Search drones and builds...' });
      await search.fill(name);
      await page.getByRole('option').filter({ hasText: name }).first().waitFor();
      await search.press('Enter');
      await waitForHash(page, '#/overview');
      await drawerName(page).waitFor();
      assert.equal(await drawerName(page).textContent(), name);

      const renamed = `Ridge ${process.pid}`;
      await drawerName(page).click();
      const field = drawer(page).locator('input.inline-rename');
      await field.fill(renamed);
      await field.press('Enter');
      await page.waitForFunction(
        (text) => document.querySelector('.drawer .drawer__title .inline-rename')?.textContent === text,
        renamed,
      );
      await page.locator(`tbody .fleet-row[data-uuid="${uuid}"] .inline-rename`).filter({ hasText: renamed }).waitFor();
      const until = Date.now() + 5_000;
      for (;;) {
        const { names } = await cloudCall(`drones/names/?keys=${uuid}`, { token: account.token });
        if (names[uuid] === renamed) break;
        assert.ok(Date.now() < until, `the service still has ${JSON.stringify(names)}`);
        await sleep(100);
      }
    } finally {
      await context.close();
    }
  });
});
