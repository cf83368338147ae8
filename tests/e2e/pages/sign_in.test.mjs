import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { DEMO_PASSWORD, launchBrowser, openApp, signInWithForm, storedSession, waitForHash } from './lib.mjs';

describe('sign-in page', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('signs in with the address typed loosely: sent trimmed and lower-cased, kept as typed', async () => {
    const { context, page } = await openApp(browser);
    try {
      const sent = [];
      page.on('request', (request) => {
        if (request.url().endsWith('/api/v1/auth/login/')) sent.push(request.postDataJSON());
      });
      const entries = await page.evaluate(() => history.length);

      await signInWithForm(page, { email: '  Demo@Kalveron.INVALID ' });

      assert.deepEqual(sent, [{ email: 'demo@kalveron.invalid', password: DEMO_PASSWORD }]);
      assert.equal(await page.locator('.page-head__title').textContent(), 'Overview');
      assert.equal(await page.locator('.user-menu__email').textContent(), 'Demo@Kalveron.INVALID');
      const { local, session } = await storedSession(page);
      assert.equal(session, null, 'a remembered sign-in is not in session storage');
      assert.equal(local.email, 'Demo@Kalveron.INVALID');
      // The overview replaced the sign-in page's history entry.
      assert.equal(await page.evaluate(() => history.length), entries);
    } finally {
      await context.close();
    }
  });

  it('shows the service refusing a wrong password, and stays signed out', async () => {
    const { context, page } = await openApp(browser);
    try {
      await page.getByLabel('Email', { exact: true }).fill('demo@kalveron.invalid');
      await page.getByLabel('Password', { exact: true }).fill('not-the-password');
      await page.getByRole('button', { name: 'Sign In', exact: true }).click();

      await page.getByRole('alert').filter({ hasText: 'Incorrect email or password. Please try again.' }).waitFor();
      assert.equal(await page.getByRole('button', { name: 'Sign In', exact: true }).isEnabled(), true);
      await waitForHash(page, '#/login');
      assert.deepEqual(await storedSession(page), { local: null, session: null });
    } finally {
      await context.close();
    }
  });
});
