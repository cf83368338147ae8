import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import {
  DEMO_EMAIL,
  cloudCall,
  cloudToken,
  launchBrowser,
  newAccount,
  openApp,
  signInWithForm,
  storedSession,
  waitForHash,
} from './lib.mjs';

const bellButton = (page) => page.getByRole('button', { name: /^Notifications( \d+)?$/ });
const bellPopup = (page) => page.getByRole('dialog', { name: 'Notifications' });
const badge = (page) => page.getByTestId('bell-badge');
const userButton = (page) => page.locator('.user-menu__button');
const userMenu = (page) => page.getByRole('menu');

async function unreadAtService(email, token) {
  return (await cloudCall(`notifications/?email=${encodeURIComponent(email)}`, { token })).unread;
}

describe('top bar: notification bell and user menu', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('counts unread notices only on the badge, and "Mark all read" clears it at the service too', async () => {
    // Someone with two notices of which one is read: invited to the demo team
    // (accepting reads that notice), then moved to another role.
    const user = await newAccount('bell');
    const owner = await cloudToken();
    const { workspaces } = await cloudCall(`workspaces/?by=${DEMO_EMAIL}`, { token: owner });
    const team = workspaces.find((workspace) => !workspace.personal);
    await cloudCall('invite/', { token: owner, body: { email: user.email, workspace: team.code, role: 'operator', by: DEMO_EMAIL } });
    await cloudCall('invitations/accept/', { token: user.token, body: { workspace: team.code } });
    await cloudCall('members/role/', { token: owner, body: { email: user.email, workspace: team.code, role: 'viewer', by: DEMO_EMAIL } });
    const { notifications } = await cloudCall(`notifications/?email=${encodeURIComponent(user.email)}`, { token: user.token });
    assert.equal(notifications.length, 2);
    const [newest, oldest] = notifications;
    await cloudCall('notifications/read/', { token: user.token, body: { email: user.email, ids: [oldest.id] } });

    // With alerts "none" only the cloud notices reach the bell.
    const { context, page } = await openApp(browser, { storage: { 'kalveron-link.alerts': 'none' } });
    try {
      await signInWithForm(page, { email: user.email, password: user.password });
      await badge(page).waitFor();
      assert.equal(await badge(page).textContent(), '1');

      await bellButton(page).click();
      const items = bellPopup(page).locator('.bell__item');
      assert.deepEqual(await items.locator('.bell__item-title').allTextContents(), [newest.title, oldest.title]);
      assert.deepEqual(
        await items.evaluateAll((rows) => rows.map((row) => row.classList.contains('bell__item--unread'))),
        [true, false],
      );

      await bellPopup(page).getByRole('button', { name: 'Mark all read', exact: true }).click();
      await badge(page).waitFor({ state: 'detached' });
      assert.equal(await items.locator('.bell__item--unread').count(), 0);
      const until = Date.now() + 5_000;
      while ((await unreadAtService(user.email, user.token)) !== 0) {
        assert.ok(Date.now() < until, 'the service still counts unread notices');
        await sleep(100);
      }
    } finally {
      await context.close();
    }
  });

  it('closes the bell pop-up on Escape and a press outside, not inside; "View all" opens the notifications', async () => {
    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page);

      await bellButton(page).click();
      await bellPopup(page).waitFor();
      assert.equal(await bellButton(page).getAttribute('aria-expanded'), 'true');
      await page.keyboard.press('Escape');
      await bellPopup(page).waitFor({ state: 'detached' });

      await bellButton(page).click();
      await bellPopup(page).locator('.bell__title').click();
      assert.equal(await bellPopup(page).isVisible(), true, 'a press inside keeps it open');
      await page.locator('.page-head__title').click();
      await bellPopup(page).waitFor({ state: 'detached' });

      // The user menu's button is outside the bell as well: one closes, the other opens.
      await bellButton(page).click();
      await userButton(page).click();
      await userMenu(page).waitFor();
      assert.equal(await bellPopup(page).count(), 0);
      await page.keyboard.press('Escape');
      await userMenu(page).waitFor({ state: 'detached' });

      await bellButton(page).click();
      await bellPopup(page).getByRole('button', { name: 'View all', exact: true }).click();
      await waitForHash(page, '#/activity?tab=notifications');
      await page.getByRole('heading', { name: 'Activity', exact: true }).waitFor();
      assert.equal(await bellPopup(page).count(), 0);
    } finally {
      await context.close();
    }
  });

  it('shows initials, address and role; opens the settings; signs out at the service and here', async () => {
    const { context, page } = await openApp(browser);
    try {
      let token = null;
      page.on('response', async (response) => {
        if (response.url().endsWith('/api/v1/auth/login/') && response.ok()) token = (await response.json()).token;
      });
      await signInWithForm(page);
      assert.equal(await page.locator('.user-menu__avatar').textContent(), 'DE');
      assert.equal(await page.locator('.user-menu__email').textContent(), DEMO_EMAIL);
      await page.locator('.user-menu__role').filter({ hasText: 'Owner' }).waitFor();

      await userButton(page).click();
      const { workspaces } = await cloudCall(`workspaces/?by=${DEMO_EMAIL}`, { token: await cloudToken() });
      assert.equal(await userMenu(page).locator('.user-menu__account-email').textContent(), DEMO_EMAIL);
      const sub = await userMenu(page).locator('.user-menu__account-sub').textContent();
      assert.ok(
        workspaces.some((workspace) => workspace.name === sub),
        `"${sub}" is the name of one of the account's workspaces`,
      );
      await userMenu(page).locator('.user-menu__account').click();
      await waitForHash(page, '#/settings');
      assert.equal(await userMenu(page).count(), 0);

      assert.ok(token !== null, 'the sign-in answered a token');
      await cloudCall('builds/', { token }); // still accepted
      const entries = await page.evaluate(() => history.length);
      await userButton(page).click();
      await userMenu(page).getByRole('menuitem', { name: 'Sign out' }).click();
      await waitForHash(page, '#/login');
      assert.equal(await page.evaluate(() => history.length), entries, 'signing out replaced the entry');
      assert.deepEqual(await storedSession(page), { local: null, session: null });
      const until = Date.now() + 5_000;
      for (;;) {
        const refused = await cloudCall('builds/', { token }).then(
          () => false,
          (error) => /answered 401/.test(error.message),
        );
        if (refused) break;
        assert.ok(Date.now() < until, 'the service still accepts the token after signing out');
        await sleep(100);
      }

      await page.evaluate(() => {
        location.hash = '#/overview';
      });
      await waitForHash(page, '#/login');
    } finally {
      await context.close();
    }
  });
});
