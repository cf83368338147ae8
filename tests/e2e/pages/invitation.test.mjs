import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { cloudCall, launchBrowser, newAccount, openApp, refused, signInWithForm, waitForHash } from './lib.mjs';

// An invitation to somebody who already has an account: nothing about that
// account changes until it says yes in the bell; then it is a member and the
// program moves to the workspace.

const stamp = `${process.pid}-${Date.now()}`;

const bellButton = (page) => page.getByRole('button', { name: /^Notifications( \d+)?$/ });
const bellPopup = (page) => page.getByRole('dialog', { name: 'Notifications' });
const answers = (page, team) => bellPopup(page).getByRole('group', { name: `Invitation to ${team}`, exact: true });
const workspaceList = (page) => page.getByRole('combobox', { name: 'Active workspace', exact: true });
const userRole = (page) => page.locator('.user-menu__role');
const toast = (page, text) => page.locator('.toast__box', { hasText: text });

async function openSettings(page) {
  await page.evaluate(() => {
    location.hash = '#/settings';
  });
  await waitForHash(page, '#/settings');
  // The list is filled once the store has the account's workspaces.
  await page.waitForFunction(() => (document.querySelector('.page--settings input.settings__name')?.value ?? '') !== '');
}

describe('an invitation to an existing account', () => {
  let browser;
  let owner;
  before(async () => {
    browser = await launchBrowser();
    owner = await newAccount('owner');
  });
  after(() => browser?.close());

  async function team(name) {
    const created = await cloudCall('workspaces/create/', { token: owner.token, body: { name, by: owner.email } });
    return created.code;
  }
  const invite = (code, email, role = 'operator') =>
    cloudCall('invite/', { token: owner.token, body: { email, workspace: code, role, by: owner.email } });
  const memberEmails = async (code) => (await cloudCall(`members/?workspace=${code}`, { token: owner.token })).members.map((m) => m.email);
  const listed = async (account) =>
    (await cloudCall(`workspaces/?by=${encodeURIComponent(account.email)}`, { token: account.token })).workspaces.map((w) => w.code);

  it('changes nothing for the account until it accepts in the bell; then it lands in the workspace', async () => {
    const name = `Convoy ${stamp}`;
    const code = await team(name);
    const invitee = await newAccount('invitee');
    const own = await listed(invitee);

    assert.equal((await invite(code, invitee.email)).joined_now, false);
    assert.deepEqual(await listed(invitee), own);
    assert.ok(!(await memberEmails(code)).includes(invitee.email));
    assert.deepEqual(await refused('members/leave/', invitee.token, { workspace: code, by: invitee.email }), [403, 'notAMember']);

    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page, { email: invitee.email, password: invitee.password });
      await openSettings(page);
      const personal = await workspaceList(page).textContent();
      assert.notEqual(personal, name);
      await userRole(page).filter({ hasText: 'Owner' }).waitFor();
      // Signing in again fetches everything afresh, the workspace list as the watch does: still nothing changed.
      await page.locator('.user-menu__button').click();
      await page.getByRole('menuitem', { name: 'Sign out' }).click();
      await signInWithForm(page, { email: invitee.email, password: invitee.password });
      await openSettings(page);
      assert.equal(await workspaceList(page).textContent(), personal);
      await workspaceList(page).click();
      const options = await page.getByRole('listbox', { name: 'Active workspace' }).getByRole('option').allTextContents();
      assert.ok(!options.includes(name), `the team is offered before accepting: ${options.join(', ')}`);
      await page.keyboard.press('Escape');

      await bellButton(page).click();
      const buttons = answers(page, name).getByRole('button');
      assert.deepEqual(await buttons.allTextContents(), ['Accept', 'Decline']);
      await answers(page, name).getByRole('button', { name: 'Accept', exact: true }).click();
      await toast(page, `You joined ${name}`).waitFor();
      await answers(page, name).waitFor({ state: 'detached' });

      // The program moved to the team, with the invited role.
      await page.waitForFunction((wanted) => document.querySelector('.page--settings input.settings__name')?.value === wanted, name);
      assert.equal(await workspaceList(page).textContent(), name);
      await userRole(page).filter({ hasText: 'Operator' }).waitFor();
      await page.locator(`tr[data-email="${invitee.email}"]`).getByTestId('row-role').filter({ hasText: 'Operator' }).waitFor();
      assert.ok((await memberEmails(code)).includes(invitee.email));
      assert.ok((await listed(invitee)).includes(code));
    } finally {
      await context.close();
    }
  });

  it('declining leaves the account out; an invitation withdrawn meanwhile says it is no longer open', async () => {
    const declined = `Decline ${stamp}`;
    const withdrawn = `Withdrawn ${stamp}`;
    const [declinedCode, withdrawnCode] = [await team(declined), await team(withdrawn)];
    const invitee = await newAccount('decliner');
    const own = await listed(invitee);
    await invite(declinedCode, invitee.email, 'viewer');
    await invite(withdrawnCode, invitee.email, 'viewer');

    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page, { email: invitee.email, password: invitee.password });
      await openSettings(page);
      const personal = await workspaceList(page).textContent();
      await bellButton(page).click();
      await answers(page, declined).getByRole('button', { name: 'Decline', exact: true }).click();
      await toast(page, `Invitation to ${declined} declined`).waitFor();
      await answers(page, declined).waitFor({ state: 'detached' });

      await cloudCall('invite/revoke/', { token: owner.token, body: { email: invitee.email, workspace: withdrawnCode, by: owner.email } });
      await answers(page, withdrawn).getByRole('button', { name: 'Accept', exact: true }).click();
      await toast(page, 'That invitation is no longer open.').waitFor();
      // The notices are fetched again: the withdrawn invitation has nothing left to answer.
      await answers(page, withdrawn).waitFor({ state: 'detached' });

      assert.equal(await workspaceList(page).textContent(), personal);
      assert.deepEqual(await listed(invitee), own);
      assert.ok(!(await memberEmails(declinedCode)).includes(invitee.email));
      const { invitations } = await cloudCall(`members/?workspace=${declinedCode}`, { token: owner.token });
      assert.ok(!invitations.some((invitation) => invitation.email === invitee.email));
      assert.deepEqual(await refused('invitations/accept/', invitee.token, { workspace: declinedCode }), [404, 'noInvitation']);
    } finally {
      await context.close();
    }
  });
});
