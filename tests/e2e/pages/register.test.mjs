import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { freshAddress, launchBrowser, mailedCode, openApp, storedSession, waitForHash } from './lib.mjs';

const PASSWORD = 'Field-kit-2026!';

async function register(page, email) {
  await page.evaluate(() => {
    location.hash = '#/register';
  });
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
  await page.getByLabel('Confirm password', { exact: true }).fill(PASSWORD);
  await page.locator('.check input[type="checkbox"]').check();
  await page.getByRole('button', { name: 'Create Account', exact: true }).click();
  await page.getByRole('heading', { name: 'Verify email', exact: true }).waitFor();
}

const boxes = (page) => page.locator('.code-boxes__box');
const boxValues = (page) => boxes(page).evaluateAll((inputs) => inputs.map((input) => input.value).join(''));
const focusedBox = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? null);
const verifyButton = (page) => page.getByRole('button', { name: 'Verify & Continue', exact: true });

/** Every digit moved by one: six digits that are surely not the code. */
const wrongCode = (code) => [...code].map((digit) => String((Number(digit) + 1) % 10)).join('');

async function landsSignedIn(page, email) {
  await waitForHash(page, '#/overview');
  await page.locator('.page--overview').waitFor();
  assert.equal(await page.locator('.user-menu__email').textContent(), email);
  const { local } = await storedSession(page);
  assert.equal(local?.email, email, 'verification signs in remembered');
}

describe('registration and e-mail verification', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('takes a typed code: letters dropped, a wrong code refused, the right one signs in', async () => {
    const { context, page } = await openApp(browser);
    try {
      const email = freshAddress('typed');
      await register(page, email);
      assert.equal(await page.locator('.sign-in__card-sub .mono').textContent(), email);
      const code = await mailedCode('verify', email);

      assert.equal(await focusedBox(page), 'Digit 1');
      await page.keyboard.type('x');
      assert.equal(await boxValues(page), '');
      assert.equal(await focusedBox(page), 'Digit 1');

      const wrong = wrongCode(code);
      await page.keyboard.type(wrong.slice(0, 5));
      assert.equal(await verifyButton(page).isDisabled(), true, 'five digits do not make a code');
      await page.keyboard.type(wrong.slice(5));
      assert.equal(await boxValues(page), wrong);
      await verifyButton(page).click();
      await page.getByRole('alert').filter({ hasText: 'That code is incorrect. Check your email and try again.' }).waitFor();
      assert.equal(await page.evaluate(() => location.hash), '#/register');

      // Typing over the filled boxes from the first replaces each digit.
      await boxes(page).first().click();
      await page.keyboard.type(code);
      assert.equal(await boxValues(page), code);
      await verifyButton(page).click();
      await landsSignedIn(page, email);
    } finally {
      await context.close();
    }
  });

  it('takes a pasted code mixed with other characters', async () => {
    const { context, page } = await openApp(browser);
    try {
      const email = freshAddress('pasted');
      await register(page, email);
      const code = await mailedCode('verify', email);

      const text = `Code: ${code.slice(0, 3)}-${code.slice(3)} (valid 15 min)`;
      await boxes(page).nth(2).evaluate((box, pasted) => {
        const data = new DataTransfer();
        data.setData('text/plain', pasted);
        box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, text);

      assert.equal(await boxValues(page), code);
      assert.equal(await focusedBox(page), 'Digit 6');
      await verifyButton(page).click();
      await landsSignedIn(page, email);
    } finally {
      await context.close();
    }
  });
});
