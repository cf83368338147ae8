import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { APP_URL, DEMO_EMAIL, SESSION_KEY, STEP_MS, launchBrowser, openApp, signInWithForm, storedSession, waitForHash } from './lib.mjs';

const expiredRecord = () => JSON.stringify({ email: DEMO_EMAIL, org: 'Personal Workspace', role: 'Viewer', expiresAt: Date.now() - 60_000 });

/** Steps back in history; answers the address the step lands on. */
const stepBack = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        addEventListener('popstate', () => resolve(location.hash), { once: true });
        history.back();
      }),
  );

describe('the sign-in guard', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  for (const path of ['/overview', '/activity?tab=notifications', '/settings', '/starlink']) {
    it(`sends ${path} with an expired session to /login and leaves no history entry for it`, async () => {
      const { context, page } = await openApp(browser);
      try {
        await page.evaluate(([key, record]) => localStorage.setItem(key, record), [SESSION_KEY, expiredRecord()]);
        const entries = await page.evaluate(() => history.length);

        await page.evaluate((target) => {
          location.hash = `#${target}`;
        }, path);
        await waitForHash(page, '#/login');

        // The guarded path's entry was replaced, not followed by another one.
        assert.equal(await page.evaluate(() => history.length), entries + 1);
        assert.equal(await stepBack(page), '#/login');
        assert.deepEqual(await storedSession(page), { local: null, session: null }, 'an expired record is removed');
      } finally {
        await context.close();
      }
    });
  }

  it('sends an interface started on a guarded path with an expired session to /login', async () => {
    const { context, page } = await openApp(browser);
    try {
      await page.evaluate(([key, record]) => {
        localStorage.setItem(key, record);
        history.replaceState(null, '', '#/overview');
      }, [SESSION_KEY, expiredRecord()]);
      const entries = await page.evaluate(() => history.length);

      await page.reload();
      await waitForHash(page, '#/login');
      await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
      assert.equal(await page.evaluate(() => history.length), entries);
      assert.deepEqual(await storedSession(page), { local: null, session: null });
    } finally {
      await context.close();
    }
  });

  // A new page of the same browser profile is the program started again: local
  // storage carries over, session storage does not. The token lived only in
  // the first page's memory (a plain browser has no credential store), so the
  // service would rightly refuse the new page's calls and sign it out; with
  // the service out of reach instead, the stored record alone decides.
  for (const remember of [true, false]) {
    it(`after a restart ${remember ? 'keeps a remembered sign-in' : 'returns to /login when "Remember me" was cleared'}`, async () => {
      const { context, page } = await openApp(browser);
      try {
        await signInWithForm(page, { remember });
        const { local, session } = await storedSession(page);
        assert.equal((remember ? local : session)?.email, DEMO_EMAIL);
        assert.equal(remember ? session : local, null, 'the record is in one storage only');

        const again = await context.newPage();
        await again.route('**/api/v1/**', (route) => route.abort('connectionrefused'));
        const refused = again.waitForEvent('requestfailed', { timeout: STEP_MS });
        await again.goto(`${APP_URL}#/overview`);
        if (remember) {
          await again.locator('.page--overview').waitFor();
          await refused; // the page made its first cloud call and got no answer ...
          await again.getByRole('heading', { name: 'Overview', exact: true }).waitFor();
          assert.equal(await again.evaluate(() => location.hash), '#/overview', '... and stayed');
        } else {
          await waitForHash(again, '#/login');
          await again.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
          refused.catch(() => undefined);
        }
      } finally {
        await context.close();
      }
    });
  }
});
