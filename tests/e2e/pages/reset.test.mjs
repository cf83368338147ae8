import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { freshAddress, launchBrowser, logLine, openApp, waitForHash } from './lib.mjs';

describe('password reset request', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  // Known or not, the page answers the same: it must not tell who has an account.
  const unknown = freshAddress('nobody');
  const cases = [
    { what: 'an account', typed: '  Demo@Kalveron.INVALID ', shown: 'Demo@Kalveron.INVALID', logged: /mail reset to=demo@kalveron\.invalid code=\d{6} / },
    { what: 'no account', typed: unknown, shown: unknown, logged: new RegExp(`reset-unknown email=${unknown.replace(/\./g, '\\.')}$`) },
  ];

  for (const { what, typed, shown, logged } of cases) {
    it(`for an address with ${what} shows "Check your inbox" with the address`, async () => {
      const { context, page } = await openApp(browser, { hash: '#/forgot-password' });
      try {
        const sent = [];
        page.on('request', (request) => {
          if (request.url().endsWith('/api/v1/auth/password/reset/')) sent.push(request.postDataJSON());
        });
        // The field takes the focus as the page opens.
        await page.keyboard.type(typed);
        await page.getByRole('button', { name: 'Send Reset Link', exact: true }).click();

        await page.getByRole('heading', { name: 'Check your inbox', exact: true }).waitFor();
        assert.equal(
          await page.locator('.sign-in__sent-body').textContent(),
          `If an account exists for ${shown}, a reset link is on its way. The link expires in 30 minutes.`,
        );
        assert.equal(await page.getByRole('status').filter({ hasText: 'Reset link sent.' }).count(), 1);
        assert.deepEqual(sent, [{ email: shown }]);
        await logLine(logged);

        await page.getByRole('button', { name: 'Back to sign in', exact: true }).click();
        await waitForHash(page, '#/login');
      } finally {
        await context.close();
      }
    });
  }
});
