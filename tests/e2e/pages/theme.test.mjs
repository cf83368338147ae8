import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, openApp, signInWithForm } from './lib.mjs';

/** The theme as the document shows it: its attribute, colour scheme, brand mark and how light its background is. */
const shownTheme = (page) =>
  page.evaluate(() => {
    const root = document.documentElement;
    const [r, g, b] = getComputedStyle(root).backgroundColor.match(/\d+/g).map(Number);
    const mark = document.querySelector('img.brand__mark')?.getAttribute('src') ?? '';
    return {
      attribute: root.getAttribute('data-theme'),
      scheme: root.style.colorScheme,
      background: (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 > 0.5 ? 'light' : 'dark',
      mark: mark.endsWith('kalveron-mark-light.png') ? 'dark' : mark.endsWith('kalveron-mark.png') ? 'light' : mark,
    };
  });

const themed = (theme) => ({ attribute: theme, scheme: theme, background: theme, mark: theme });

describe('theme', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  // Only "system" is held light on the sign-in pages; a stored value the
  // interface does not know counts as none, which is light.
  const cases = [
    { stored: 'system', system: 'dark', signIn: 'light', signedIn: 'dark' },
    { stored: 'system', system: 'light', signIn: 'light', signedIn: 'light' },
    { stored: 'dark', system: 'light', signIn: 'dark', signedIn: 'dark' },
    { stored: 'light', system: 'dark', signIn: 'light', signedIn: 'light' },
    { stored: 'blue', system: 'dark', signIn: 'light', signedIn: 'light' },
  ];
  for (const { stored, system, signIn, signedIn } of cases) {
    it(`"${stored}" on a ${system} system: the sign-in page ${signIn}, the overview ${signedIn}`, async () => {
      const { context, page } = await openApp(browser, { colorScheme: system, storage: { 'kalveron-link.theme': stored } });
      try {
        assert.deepEqual(await shownTheme(page), themed(signIn));
        await signInWithForm(page);
        assert.deepEqual(await shownTheme(page), themed(signedIn));
      } finally {
        await context.close();
      }
    });
  }

  it('"system" follows the system while signed in, and the sign-in page is light again after signing out', async () => {
    const { context, page } = await openApp(browser, { colorScheme: 'dark', storage: { 'kalveron-link.theme': 'system' } });
    try {
      await signInWithForm(page);
      assert.deepEqual(await shownTheme(page), themed('dark'));

      await page.emulateMedia({ colorScheme: 'light' });
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
      assert.deepEqual(await shownTheme(page), themed('light'));
      await page.emulateMedia({ colorScheme: 'dark' });
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');

      await page.locator('.user-menu__button').click();
      await page.getByRole('menuitem', { name: 'Sign out' }).click();
      await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
      assert.deepEqual(await shownTheme(page), themed('light'));
    } finally {
      await context.close();
    }
  });
});
