import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import { cloudCall, launchBrowser, newAccount, openApp, signInWithForm, STEP_MS } from './lib.mjs';

// Without the core the overview shows the demonstration fleet; the saved
// configurations, builds and install plans are the stand-in's.

// Demonstration drones by their short id: the first two carry different configurations,
// C5D8E1F2 is the one online drone whose SD card is open.
const SURVEY = 'A3F29C0E';
const PATROL = 'B71E04C9';
const OPEN_SD = 'C5D8E1F2';

const dialog = (page) => page.getByRole('dialog');
const rowOf = (page, id) => page.locator('tbody .fleet-row').filter({ has: page.getByRole('checkbox', { name: id, exact: true }) });

async function choose(page, label, option) {
  await dialog(page).getByRole('combobox', { name: label, exact: true }).click();
  await page.getByRole('listbox', { name: label }).getByRole('option', { name: option, exact: true }).click();
}

async function signedIn(browser) {
  const account = await newAccount('actions');
  const { context, page } = await openApp(browser);
  await signInWithForm(page, account);
  await page.locator('tbody .fleet-row').nth(4).waitFor();
  const { workspaces } = await cloudCall(`workspaces/?by=${encodeURIComponent(account.email)}`, { token: account.token });
  return { account, context, page, workspace: workspaces[0].code };
}

/** Waits until the stand-in's saved configurations pass `check`; answers them. */
async function savedConfigs(account, workspace, check) {
  const until = Date.now() + STEP_MS;
  for (;;) {
    const { configs } = await cloudCall(`configs/?workspace=${encodeURIComponent(workspace)}`, { token: account.token });
    if (check(configs)) return configs;
    assert.ok(Date.now() < until, `the service holds ${JSON.stringify(configs)}`);
    await sleep(100);
  }
}

describe('action dialogs', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('installs a build on the picked drones and follows the install in the modules cell', async () => {
    const { account, context, page, workspace } = await signedIn(browser);
    try {
      await page.getByRole('button', { name: 'Install build', exact: true }).click();
      await dialog(page).getByRole('heading', { name: 'Install build' }).waitFor();
      // Every drone of the fleet is listed; only the one with an open SD card can take part.
      await dialog(page).getByText('Applies to 1 drone', { exact: true }).waitFor();
      assert.ok((await dialog(page).getByText('SD locked - unlock to install', { exact: true }).count()) >= 4);
      assert.ok((await dialog(page).getByText('Offline', { exact: true }).count()) >= 2);

      const all = dialog(page).getByRole('checkbox', { name: 'Select all', exact: true });
      const install = dialog(page).getByRole('button', { name: 'Install', exact: true });
      assert.equal(await all.isChecked(), true);
      await all.uncheck();
      await dialog(page).getByText('Applies to 0 drones', { exact: true }).waitFor();
      assert.equal(await install.isDisabled(), true);
      await all.check();
      await dialog(page).getByText('Applies to 1 drone', { exact: true }).waitFor();
      assert.notEqual(await dialog(page).getByRole('combobox', { name: 'Choose a build', exact: true }).textContent(), '');

      const name = await rowOf(page, OPEN_SD).locator('.inline-rename').textContent();
      await install.click();
      await dialog(page).waitFor({ state: 'detached' });
      // Recorded in the workspace's activity, titled with the build and the drone.
      const until = Date.now() + STEP_MS;
      for (;;) {
        const { activity } = await cloudCall(
          `activity/?workspace=${encodeURIComponent(workspace)}&by=${encodeURIComponent(account.email)}`,
          { token: account.token },
        );
        const entry = activity.find((item) => item.title.endsWith(` → ${name}`));
        if (entry !== undefined) {
          assert.equal(entry.kind, 'build');
          assert.equal(entry.detail, 'Install build queued for 1 drone(s)');
          break;
        }
        assert.ok(Date.now() < until, `no install entry in ${JSON.stringify(activity.map((item) => item.title))}`);
        await sleep(100);
      }
      // Without the core the drone offers no install device: its row fails and stays failed.
      const cell = rowOf(page, OPEN_SD).locator('.install-progress');
      await cell.getByText('Failed', { exact: true }).waitFor();
      assert.equal(await cell.getAttribute('title'), 'the drone offered no device to install against');
      await sleep(3_500);
      assert.equal(await cell.locator('.install-progress__text').textContent(), 'Failed');
    } finally {
      await context.close();
    }
  });

  it('saves, edits and removes a saved configuration from the share dialog', async () => {
    const { account, context, page, workspace } = await signedIn(browser);
    const name = `Field kit ${process.pid}`;
    try {
      await page.getByRole('button', { name: 'Share Helmor config', exact: true }).click();
      await dialog(page).getByRole('heading', { name: 'Share Helmor config' }).waitFor();
      await choose(page, 'Copy from', '+ New configuration');

      await dialog(page).getByRole('heading', { name: 'Save a configuration' }).waitFor();
      const save = dialog(page).getByRole('button', { name: 'Save configuration', exact: true });
      assert.equal(await save.isDisabled(), true);
      await dialog(page).getByLabel('Configuration name', { exact: true }).fill(name);
      await dialog(page).getByRole('switch', { name: 'Fisheye lens', exact: true }).click();
      await dialog(page).getByRole('button', { name: /^Network/ }).click();
      await dialog(page).getByRole('textbox', { name: 'Wi-Fi network', exact: true }).fill('field-net');
      await save.click();

      await dialog(page).getByRole('heading', { name: 'Apply configuration' }).waitFor();
      assert.equal(await dialog(page).getByRole('combobox', { name: 'Copy from', exact: true }).textContent(), name);
      let [saved] = await savedConfigs(account, workspace, (configs) => configs.some((config) => config.name === name));
      assert.deepEqual(saved.settings, { 'camera.fisheye': '1', 'wifi.ssid': 'field-net' });

      // Edit: a new name and one value less.
      await dialog(page).getByRole('button', { name: 'Edit configuration', exact: true }).click();
      await dialog(page).getByRole('heading', { name: 'Edit configuration' }).waitFor();
      assert.equal(await dialog(page).getByLabel('Configuration name', { exact: true }).inputValue(), name);
      await dialog(page).getByLabel('Configuration name', { exact: true }).fill(`${name} v2`);
      await dialog(page).getByRole('button', { name: 'Leave unchanged', exact: true }).first().click();
      await dialog(page).getByRole('button', { name: 'Save changes', exact: true }).click();
      await page.getByText(`${name} v2 saved`, { exact: true }).waitFor();
      [saved] = await savedConfigs(account, workspace, (configs) => configs.some((config) => config.name === `${name} v2`));
      assert.deepEqual(saved.settings, { 'wifi.ssid': 'field-net' });

      // Remove: the dialog forgets the choice and the service the configuration.
      await dialog(page).getByRole('button', { name: 'Edit configuration', exact: true }).click();
      await dialog(page).getByRole('button', { name: 'Remove', exact: true }).click();
      await page.getByText(`${name} v2 removed`, { exact: true }).waitFor();
      await dialog(page).getByRole('heading', { name: 'Share Helmor config' }).waitFor();
      await savedConfigs(account, workspace, (configs) => !configs.some((config) => config.name.startsWith(name)));
    } finally {
      await context.close();
    }
  });

  it('compares the settings of two selected drones', async () => {
    const { context, page } = await signedIn(browser);
    try {
      await page.getByRole('checkbox', { name: SURVEY, exact: true }).check();
      await page.getByRole('checkbox', { name: PATROL, exact: true }).check();
      await page.getByText('2 selected', { exact: true }).waitFor();
      await page.getByRole('button', { name: 'Share Helmor config', exact: true }).click();
      await dialog(page).getByRole('button', { name: 'Compare settings', exact: true }).click();

      await dialog(page).getByRole('heading', { name: 'Compare drones' }).waitFor();
      await dialog(page).getByText('3 settings differ', { exact: true }).waitFor();
      const keys = await dialog(page).locator('.compare__key').allTextContents();
      assert.deepEqual(keys, ['camera.profile', 'flight.max_speed_ms', 'recorder.required_free_gb']);
      const ids = await dialog(page).locator('thead .compare__id').allTextContents();
      assert.deepEqual(new Set(ids), new Set([SURVEY, PATROL]));
      const profile = await dialog(page).locator('tbody tr').first().locator('.compare__value').allTextContents();
      assert.deepEqual(new Set(profile), new Set(['survey', 'wide']));

      await dialog(page).getByRole('button', { name: 'Back', exact: true }).click();
      await dialog(page).getByRole('heading', { name: 'Share Helmor config' }).waitFor();
    } finally {
      await context.close();
    }
  });
});
