import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, openApp, signInWithForm, waitForHash } from './lib.mjs';

// The interface with the keyboard alone: everything that takes a click takes
// the focus too, every stop of Tab shows a ring, the fleet's rows open with
// Enter and Space, and dialogs keep Tab inside and give the focus back.

const MAX_STOPS = 400;

/**
 * Elements that answer the mouse (a pointer cursor) but that Tab never
 * reaches, themselves or through a control around them. Options of a list
 * and entries of a menu are reached by the arrows of their focused list.
 */
const pointerOnly = (page) =>
  page.evaluate(() => {
    const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible';
    const reached = 'a[href], button, input, select, textarea, summary, label, [tabindex]:not([tabindex="-1"]), [role="option"], [role="menuitem"]';
    return [...document.querySelectorAll('body *')]
      .filter((el) => shown(el) && getComputedStyle(el).cursor === 'pointer' && el.closest(reached) === null)
      .map((el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`);
  });

/** A short name of the focused element and whether it shows a focus ring. */
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (el === null || el === document.body) return null;
    const style = getComputedStyle(el);
    const ring = (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2) || style.boxShadow !== 'none';
    const label = el.getAttribute('aria-label') ?? el.textContent?.trim().slice(0, 30) ?? '';
    return { name: `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${label}"`, ring };
  });

/** Presses Tab until the focus leaves the page; answers every stop on the way. */
async function tabOut(page) {
  const stops = [];
  for (let n = 0; n < MAX_STOPS; n += 1) {
    await page.keyboard.press('Tab');
    const stop = await focused(page);
    if (stop === null) return stops;
    stops.push(stop);
  }
  throw new Error(`Tab did not leave the page within ${MAX_STOPS} stops`);
}

/**
 * Every stop of Tab, from the top of the page: a page that focuses a field
 * as it opens starts Tab there, so the first round only leaves the page.
 */
async function tabStops(page) {
  await tabOut(page);
  return tabOut(page);
}

async function checkPage(page, what) {
  assert.deepEqual(await pointerOnly(page), [], `${what}: mouse-only controls`);
  const stops = await tabStops(page);
  assert.ok(stops.length > 0, `${what}: Tab reaches nothing`);
  assert.deepEqual(
    stops.filter((stop) => !stop.ring).map((stop) => stop.name),
    [],
    `${what}: stops without a visible focus ring`,
  );
}

const activeInside = (page, selector) => page.evaluate((s) => document.activeElement?.closest(s) !== null, selector);
const activeIs = (page, selector) => page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector);

/** Tab and Shift+Tab, more times than the box has stops, never leave it. */
async function checkTrapped(page, box) {
  const count = await page.locator(box).evaluate(
    (el) => el.querySelectorAll('a[href], button:not(:disabled), input:not(:disabled), select, textarea, [tabindex="0"]').length,
  );
  for (const key of ['Tab', 'Shift+Tab']) {
    for (let n = 0; n <= count; n += 1) {
      await page.keyboard.press(key);
      assert.ok(await activeInside(page, box), `${key} left ${box} after ${n + 1} presses`);
    }
  }
}

describe('keyboard', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('reaches every control of the sign-in pages, each with a focus ring', async () => {
    const { context, page } = await openApp(browser);
    try {
      for (const [hash, ready] of [
        ['#/login', 'form.sign-in__form'],
        ['#/register', 'form.sign-in__form'],
        ['#/forgot-password', 'form.sign-in__form'],
        ['#/legal/terms', '.legal__title'],
      ]) {
        await page.evaluate((target) => {
          location.hash = target;
        }, hash);
        await waitForHash(page, hash);
        await page.locator(ready).waitFor();
        await checkPage(page, hash);
      }
    } finally {
      await context.close();
    }
  });

  for (const theme of ['light', 'dark']) {
    it(`reaches every control of the signed-in pages, each with a focus ring (${theme})`, async () => {
      const { context, page } = await openApp(browser, { storage: { 'kalveron-link.theme': theme } });
      try {
        await signInWithForm(page);
        await page.waitForFunction(() => document.querySelectorAll('tbody .fleet-row').length === 5);
        await checkPage(page, 'overview');
        for (const [hash, ready] of [
          ['#/map', '.map-widget button.node'],
          ['#/activity', '.activity-entry'],
          ['#/settings', '.page--settings'],
        ]) {
          await page.evaluate((target) => {
            location.hash = target;
          }, hash);
          await waitForHash(page, hash);
          await page.locator(ready).first().waitFor();
          await checkPage(page, hash);
        }
      } finally {
        await context.close();
      }
    });
  }

  it('opens a row with Enter and with Space; the drawer keeps Tab inside and gives the focus back', async () => {
    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page);
      const rows = page.locator('tbody .fleet-row');
      await page.waitForFunction(() => document.querySelectorAll('tbody .fleet-row').length === 5);

      for (const [index, key] of [
        [1, 'Space'],
        [2, 'Enter'],
      ]) {
        const row = rows.nth(index);
        await row.focus();
        const name = await row.locator('.inline-rename').textContent();
        await page.keyboard.press(key);
        await page.locator('.drawer .drawer__title .inline-rename').filter({ hasText: name }).waitFor();
        assert.equal(await page.evaluate(() => window.scrollY), 0, 'Space opens the row, it does not scroll the page');
        assert.ok(await activeInside(page, '.drawer [role="dialog"]'), 'the drawer takes the focus');
        await checkTrapped(page, '.drawer [role="dialog"]');
        await page.keyboard.press('Escape');
        await page.locator('.drawer').waitFor({ state: 'detached' });
        assert.ok(await activeIs(page, `tbody .fleet-row[data-uuid="${await row.getAttribute('data-uuid')}"]`), 'the focus is back on the row');
      }
    } finally {
      await context.close();
    }
  });

  it('chooses in a drop-down list with the arrows and Enter, the focus going back to the field', async () => {
    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page);
      const status = page.getByRole('combobox', { name: 'Status', exact: true });
      const before = await status.textContent();
      await status.focus();
      await page.keyboard.press('Enter');
      assert.ok(await activeIs(page, '[role="listbox"]'), 'the list takes the focus');
      await page.keyboard.press('ArrowDown');
      const wanted = await page.locator('[role="option"].dropdown__option--active').textContent();
      await page.keyboard.press('Enter');
      await page.getByRole('listbox').waitFor({ state: 'detached' });
      assert.notEqual(wanted, before);
      assert.equal(await status.textContent(), wanted);
      assert.ok(await status.evaluate((field) => field === document.activeElement), 'the focus is back on the field');
    } finally {
      await context.close();
    }
  });

  it('works the add-drone dialog and a row menu with the keyboard, the focus going back where it was', async () => {
    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page);
      await page.waitForFunction(() => document.querySelectorAll('tbody .fleet-row').length === 5);

      const add = page.getByRole('button', { name: 'Add drone', exact: true });
      await add.focus();
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: 'Add drone' });
      await dialog.waitFor();
      assert.ok(await activeIs(page, 'input'), 'the address field takes the focus');
      await checkTrapped(page, '.modal [role="dialog"]');
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      assert.ok(await add.evaluate((button) => button === document.activeElement), 'the focus is back on "Add drone"');

      // A row menu opens on Enter with its first entry focused; an entry opens its dialog.
      const trigger = page.locator('tbody .fleet-row').first().getByRole('button', { name: 'Row actions', exact: true });
      await trigger.focus();
      await page.keyboard.press('Enter');
      assert.ok(await activeIs(page, '[role="menuitem"]'), 'the menu takes the focus');
      const reboot = page.getByRole('menuitem', { name: 'Reboot', exact: true });
      for (let n = 0; n < 10 && !(await reboot.evaluate((item) => item === document.activeElement)); n += 1) {
        await page.keyboard.press('ArrowDown');
      }
      await page.keyboard.press('Enter');
      await page.getByRole('dialog').waitFor();
      await checkTrapped(page, '.modal [role="dialog"]');
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached' });
      assert.ok(await trigger.evaluate((button) => button === document.activeElement), 'the focus is back on the row menu');
    } finally {
      await context.close();
    }
  });
});
