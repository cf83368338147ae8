import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { APP_URL, launchBrowser, openApp, signInWithForm, waitForHash } from './lib.mjs';

const SHOW_MS = 2600;
const SECOND_POST_AFTER_MS = 1200;
// Wide margins: a shared machine may be slow, and the rule is what is checked, not the clock.
const EARLY_MS = 250;
const LATE_MS = 900;

// Copying a value is how the pages post a toast.
const PAGES = ['#/overview', '#/map', '#/activity', '#/settings'];

/** Records, in page time, each press of a copyable value and each time the toast shows or goes. */
const watchToast = (page) =>
  page.evaluate(() => {
    const log = { presses: [], shown: [], gone: [] };
    window.__toastLog = log;
    document.addEventListener('click', (event) => {
      if (event.target instanceof Element && event.target.closest('.copyable')) log.presses.push(performance.now());
    }, true);
    const host = document.querySelector('.toast');
    let showing = host.querySelector('.toast__box') !== null;
    new MutationObserver(() => {
      const now = host.querySelector('.toast__box') !== null;
      if (now !== showing) (now ? log.shown : log.gone).push(performance.now());
      showing = now;
    }).observe(host, { childList: true, subtree: true });
  });

describe('toast', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('stays 2600 ms after the last of two posts of the same text, then goes', async (t) => {
    const { context, page } = await openApp(browser);
    try {
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(APP_URL).origin });
      await signInWithForm(page);
      let copyable = null;
      for (const hash of PAGES) {
        await page.evaluate((target) => {
          location.hash = target;
        }, hash);
        await waitForHash(page, hash);
        await page.locator('.page').first().waitFor();
        const found = page.locator('button.copyable').first();
        if ((await found.count()) > 0) {
          copyable = found;
          break;
        }
      }
      if (copyable === null) {
        t.skip(`no page shows a copyable value yet (looked at ${PAGES.join(', ')})`);
        return;
      }

      await watchToast(page);
      await copyable.click();
      const box = page.locator('.toast__box');
      await box.waitFor();
      const text = await box.textContent();
      assert.match(text, / copied$/);
      await page.waitForTimeout(SECOND_POST_AFTER_MS);
      await copyable.click();
      await box.waitFor({ state: 'detached', timeout: SHOW_MS + LATE_MS + 2_000 });

      const log = await page.evaluate(() => window.__toastLog);
      assert.equal(log.presses.length, 2);
      assert.equal(log.shown.length, 1, 'the toast showed once, without a gap');
      assert.equal(log.gone.length, 1, 'the second post restarted the one toast instead of ending it');
      const shownFor = log.gone[0] - log.presses[1];
      assert.ok(
        shownFor > SHOW_MS - EARLY_MS && shownFor < SHOW_MS + LATE_MS,
        `the toast went ${Math.round(shownFor)} ms after the second post, not about ${SHOW_MS}`,
      );
      assert.equal(await page.locator('.toast').textContent(), '');
    } finally {
      await context.close();
    }
  });
});
