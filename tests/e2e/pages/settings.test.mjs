import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import {
  STEP_MS,
  cloudCall,
  cloudToken,
  freshAddress,
  launchBrowser,
  mailedCode,
  newAccount,
  openApp,
  refused,
  signInWithForm,
  waitForHash,
} from './lib.mjs';

// A team of three set up, changed and taken apart from the settings page:
// an owner, an admin with an account already who accepts the invitation, and
// an operator who signs up after being invited. The tests run in order and
// share the team.

const stamp = `${process.pid}-${Date.now()}`;
const TEAM = `Recon ${stamp}`;
const OPERATOR_PASSWORD = 'Field-kit-2026!';

const workspaceList = (page) => page.getByRole('combobox', { name: 'Active workspace', exact: true });
const nameField = (page) => page.locator('.page--settings').getByRole('textbox', { name: 'Workspace name', exact: true });
const row = (page, email) => page.locator(`tr[data-email="${email}"]`);
const roleOf = (page, email) => row(page, email).getByTestId('row-role');
const toast = (page, text) => page.locator('.toast__box', { hasText: text });
const dialog = (page, name) => page.getByRole('dialog', { name });

async function openSettings(page) {
  await page.evaluate(() => {
    location.hash = '#/settings';
  });
  await waitForHash(page, '#/settings');
  await page.locator('.page--settings').waitFor();
}

/** Makes the named workspace active through the drop-down list, unless it is already. */
async function activate(page, name) {
  // The list is filled once the store has the account's workspaces.
  await page.waitForFunction(() => (document.querySelector('.page--settings input.settings__name')?.value ?? '') !== '');
  if ((await workspaceList(page).textContent()) !== name) {
    await workspaceList(page).click();
    await page.getByRole('listbox', { name: 'Active workspace' }).getByRole('option', { name, exact: true }).click();
  }
  await page.waitForFunction(
    (wanted) => document.querySelector('.page--settings input.settings__name')?.value === wanted,
    name,
  );
}

async function signedIn(browser, email, password) {
  const { context, page } = await openApp(browser);
  await signInWithForm(page, { email, password });
  await openSettings(page);
  await row(page, email).waitFor();
  return { context, page };
}

async function chooseInRowMenu(page, email, item) {
  await row(page, email).getByRole('button', { name: 'Row actions', exact: true }).click();
  await page.getByRole('menuitem', { name: item, exact: true }).click();
}

/** Waits until `probe` answers what `expected` accepts. */
async function until(probe, expected, what) {
  const deadline = Date.now() + STEP_MS;
  let last;
  while (Date.now() < deadline) {
    last = await probe();
    if (expected(last)) return last;
    await sleep(150);
  }
  assert.fail(`${what}: still ${JSON.stringify(last)}`);
}

describe('settings page', () => {
  let browser;
  let owner;
  let admin;
  const operator = { email: freshAddress('operator'), password: OPERATOR_PASSWORD };
  let team = '';

  const members = async () => (await cloudCall(`members/?workspace=${team}`, { token: await cloudToken(owner.email, owner.password) })).members;

  before(async () => {
    browser = await launchBrowser();
    owner = await newAccount('owner');
    admin = await newAccount('admin');
  });
  after(() => browser?.close());

  it('creates a team, invites an admin who accepts and an operator who signs up, and changes roles', async () => {
    const { context, page } = await signedIn(browser, owner.email, owner.password);
    try {
      await workspaceList(page).click();
      await page.getByRole('option', { name: '+ Create workspace', exact: true }).click();
      await dialog(page, 'Create workspace').getByRole('textbox', { name: 'Workspace name' }).fill(`  ${TEAM} `);
      await dialog(page, 'Create workspace').getByRole('button', { name: 'Create workspace', exact: true }).click();
      await dialog(page, 'Create workspace').waitFor({ state: 'detached' });
      await page.waitForFunction((wanted) => document.querySelector('.page--settings input.settings__name')?.value === wanted, TEAM);
      const { workspaces } = await cloudCall(`workspaces/?by=${encodeURIComponent(owner.email)}`, { token: owner.token });
      team = workspaces.find((workspace) => workspace.name === TEAM).code;
      assert.equal(await roleOf(page, owner.email).textContent(), 'Owner');

      // The admin has an account, yet stays invited until they accept: first as an operator.
      await page.getByRole('button', { name: 'Invite user', exact: true }).click();
      await dialog(page, 'Invite a user').getByLabel('Email', { exact: true }).fill(admin.email);
      await dialog(page, 'Invite a user').getByRole('button', { name: 'Send invite', exact: true }).click();
      await toast(page, `Invitation emailed to ${admin.email}`).waitFor();
      await row(page, admin.email).getByText('Pending', { exact: true }).waitFor();
      assert.equal(await roleOf(page, admin.email).textContent(), 'Operator');

      // An invitation's role is changed before it is accepted: shown at once, held by the service.
      await chooseInRowMenu(page, admin.email, 'Viewer');
      assert.equal(await roleOf(page, admin.email).textContent(), 'Viewer');
      const invitedAs = async () => (await cloudCall(`members/?workspace=${team}`, { token: owner.token })).invitations.find((i) => i.email === admin.email)?.role;
      await until(invitedAs, (role) => role === 'viewer', "the admin's invitation at the service");
      assert.equal(await roleOf(page, admin.email).textContent(), 'Viewer');
      assert.ok(!(await members()).some((m) => m.email === admin.email));

      // The operator has none: a pending invitation until they sign up.
      await page.getByRole('button', { name: 'Invite user', exact: true }).click();
      await dialog(page, 'Invite a user').getByLabel('Email', { exact: true }).fill(operator.email.toUpperCase());
      await dialog(page, 'Invite a user').getByRole('button', { name: 'Send invite', exact: true }).click();
      await dialog(page, 'Invite a user').waitFor({ state: 'detached' });
      await row(page, operator.email).getByText('Pending', { exact: true }).waitFor();
      assert.equal(await roleOf(page, operator.email).textContent(), 'Operator');

      await cloudCall('auth/register/', { body: operator });
      await cloudCall('auth/verify/', { body: { email: operator.email, code: await mailedCode('verify', operator.email) } });
      await cloudCall('invitations/accept/', { token: admin.token, body: { workspace: team } });

      // Both are members now (seen once the page fetches the team again); the role change is the
      // service's, and the table then shows what it holds.
      await activate(page, 'Personal Workspace');
      await activate(page, TEAM);
      await row(page, admin.email).waitFor();
      await row(page, admin.email).locator('.settings-tag--pending').waitFor({ state: 'detached' });
      assert.equal(await roleOf(page, admin.email).textContent(), 'Viewer');
      await chooseInRowMenu(page, admin.email, 'Admin');
      await until(members, (list) => list.find((m) => m.email === admin.email)?.role === 'Admin', "the admin's role at the service");
      assert.equal(await roleOf(page, admin.email).textContent(), 'Admin');
      await row(page, operator.email).locator('.settings-tag--pending').waitFor({ state: 'detached' });
      assert.equal(await roleOf(page, operator.email).textContent(), 'Operator');
    } finally {
      await context.close();
    }
  });

  it('locks the matrix for the operator, and the service refuses the same switch sent by hand', async () => {
    const owned = await signedIn(browser, owner.email, owner.password);
    try {
      await activate(owned.page, TEAM);
      const viewerActivity = owned.page.getByRole('switch', { name: 'Activity — Viewer', exact: true });
      await until(() => viewerActivity.isEnabled(), Boolean, 'the owner may edit the matrix');
      await viewerActivity.click();
      const token = await cloudToken(owner.email, owner.password);
      await until(async () => (await cloudCall(`policy/?workspace=${team}`, { token })).overrides, (o) => o['activity:viewer'] === true, 'the saved matrix');
    } finally {
      await owned.context.close();
    }

    const { context, page } = await signedIn(browser, operator.email, operator.password);
    try {
      await activate(page, TEAM);
      await roleOf(page, operator.email).filter({ hasText: 'Operator' }).waitFor();
      await page.getByText('Only roles with permission management can change this table.', { exact: true }).waitFor();
      const switches = page.getByRole('switch');
      assert.equal(await switches.count(), 15);
      for (const control of await switches.all()) assert.equal(await control.isDisabled(), true);
      assert.equal(await page.getByRole('button', { name: 'Invite user', exact: true }).isDisabled(), true);

      const token = await cloudToken(operator.email, operator.password);
      const before = (await cloudCall(`policy/?workspace=${team}`, { token })).overrides;
      assert.deepEqual(
        await refused('policy/save/', token, { workspace: team, overrides: { ...before, 'users:operator': true }, by: operator.email }),
        [403, 'forbidden'],
      );
      assert.deepEqual(await refused('members/role/', token, { workspace: team, email: admin.email, role: 'viewer', by: operator.email }), [403, 'forbidden']);
      assert.deepEqual((await cloudCall(`policy/?workspace=${team}`, { token })).overrides, before);
    } finally {
      await context.close();
    }
  });

  it('removes the operator, who then loses access to the team', async () => {
    const operatorToken = await cloudToken(operator.email, operator.password);
    assert.ok(Array.isArray((await cloudCall(`members/?workspace=${team}`, { token: operatorToken })).members));

    const { context, page } = await signedIn(browser, owner.email, owner.password);
    try {
      await activate(page, TEAM);
      await row(page, operator.email).waitFor();
      await chooseInRowMenu(page, operator.email, 'Remove from workspace');
      await toast(page, `${operator.email} was removed from the workspace`).waitFor();
      await row(page, operator.email).waitFor({ state: 'detached' });
      assert.ok(!(await members()).some((m) => m.email === operator.email));
      assert.deepEqual(await refused('activity/record/', operatorToken, { kind: 'system', level: 'ok', title: 'still here?', detail: '', tags: [], workspace: team, by: operator.email }), [403, 'forbidden']);
      const { workspaces } = await cloudCall(`workspaces/?by=${encodeURIComponent(operator.email)}`, { token: operatorToken });
      assert.ok(!workspaces.some((workspace) => workspace.code === team));
    } finally {
      await context.close();
    }
  });

  it('changes the password, and the new one signs in', async () => {
    const newPassword = 'Fresh-kit-2027#';
    const { context, page } = await signedIn(browser, admin.email, admin.password);
    try {
      await page.getByRole('button', { name: 'Change password', exact: true }).click();
      const box = dialog(page, 'Change password');
      await box.getByLabel('Current password', { exact: true }).fill(admin.password);
      await box.getByLabel('New password', { exact: true }).fill(newPassword);
      await box.getByLabel('Confirm password', { exact: true }).fill(newPassword);
      await box.getByRole('button', { name: 'Change password', exact: true }).click();
      await box.waitFor({ state: 'detached' });
      await page.getByTestId('password-state').filter({ hasText: 'Password changed' }).waitFor();

      await page.locator('.user-menu__button').click();
      await page.getByRole('menuitem', { name: 'Sign out' }).click();
      await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
      await signInWithForm(page, { email: admin.email, password: newPassword });
      await assert.rejects(cloudToken(admin.email, admin.password), /badCredentials/);
    } finally {
      await context.close();
    }
  });

  it('renames and deletes the team, and lands in the personal workspace', async () => {
    const { context, page } = await signedIn(browser, owner.email, owner.password);
    try {
      // A newer team first, so that "the first other workspace" is not the personal one.
      const second = `Second ${stamp}`;
      await workspaceList(page).click();
      await page.getByRole('option', { name: '+ Create workspace', exact: true }).click();
      await dialog(page, 'Create workspace').getByRole('textbox', { name: 'Workspace name' }).fill(second);
      await dialog(page, 'Create workspace').getByRole('textbox', { name: 'Workspace name' }).press('Enter');
      await page.waitForFunction((wanted) => document.querySelector('.page--settings input.settings__name')?.value === wanted, second);
      await activate(page, TEAM);

      const renamed = `Renamed ${stamp}`;
      await nameField(page).fill(renamed);
      await page.getByRole('button', { name: 'Save changes', exact: true }).click();
      await toast(page, `Workspace renamed to ${renamed}`).waitFor();
      const token = await cloudToken(owner.email, owner.password);
      const listed = async () => (await cloudCall(`workspaces/?by=${encodeURIComponent(owner.email)}`, { token })).workspaces;
      assert.equal((await listed()).find((workspace) => workspace.code === team)?.name, renamed);

      await page.getByRole('button', { name: 'Delete workspace', exact: true }).click();
      await dialog(page, 'Delete workspace').getByText('You return to Personal Workspace.', { exact: false }).waitFor();
      await dialog(page, 'Delete workspace').getByRole('button', { name: 'Delete workspace', exact: true }).click();
      await toast(page, `${renamed} was deleted`).waitFor();
      assert.ok(!(await listed()).some((workspace) => workspace.code === team));
      // Give a late switch the time to happen before looking.
      await sleep(1_000);
      assert.equal(await workspaceList(page).textContent(), 'Personal Workspace');
      assert.equal(await nameField(page).inputValue(), 'Personal Workspace');
      await workspaceList(page).click();
      const options = await page.getByRole('listbox', { name: 'Active workspace' }).getByRole('option').allTextContents();
      assert.deepEqual(options, ['+ Create workspace', second, 'Personal Workspace']);
    } finally {
      await context.close();
    }
  });
});
