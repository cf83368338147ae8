import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { DEMO_EMAIL, cloudCall, cloudToken, launchBrowser, openApp, signInWithForm, waitForHash } from './lib.mjs';

const rows = (page) => page.locator('.activity-entry');
const titles = (page) => rows(page).locator('.activity-entry__title-text').allTextContents();
const searchField = (page) => page.locator('.activity__search input');
const dropdown = (page, label) => page.getByRole('combobox', { name: label, exact: true });
const widenLink = (page) => page.locator('.activity__widen');

async function choose(page, label, option) {
  // A scroll of the page closes an open list, so the page comes to rest with
  // the field in view before it is opened (a long feed leaves it scrolled).
  await dropdown(page, label).scrollIntoViewIfNeeded();
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await dropdown(page, label).click();
  await page.getByRole('listbox', { name: label }).getByRole('option', { name: option, exact: true }).click();
}

async function openActivity(page, hash = '#/activity') {
  await page.evaluate((target) => {
    location.hash = target;
  }, hash);
  await waitForHash(page, hash);
  await waitForFeed(page);
}

/** Waits until both the notices and the workspace's events have arrived. */
async function waitForFeed(page) {
  await page.locator('.activity-entry[data-notice]').first().waitFor();
  await page.locator('.activity-entry:not([data-notice])').first().waitFor();
}

/** Today's date in the feed's form, in the page's own time zone. */
function todayInPage(page) {
  return page.evaluate(() => {
    const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
    const now = new Date();
    return `${months[now.getMonth()]} ${String(now.getDate()).padStart(2, '0')}, ${now.getFullYear()}`;
  });
}

describe('activity page', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('lists what the service recorded, with tags, and finds an entry by its tag', async () => {
    // Recorded before signing in, in each of the account's workspaces, so that
    // the first refresh brings them whichever workspace the interface picks.
    const stamp = `${process.pid}${Date.now()}`;
    const tag = `E2E-${stamp}`;
    const token = await cloudToken();
    const { workspaces } = await cloudCall(`workspaces/?by=${encodeURIComponent(DEMO_EMAIL)}`, { token });
    for (const { code } of workspaces) {
      for (const [kind, level, title, detail] of [
        ['device', 'crit', `Rotor fault ${stamp}`, 'motor 3 stalled'],
        ['link', 'info', `Route changed ${stamp}`, ''],
      ]) {
        await cloudCall('activity/record/', { token, body: { kind, level, title, detail, tags: [tag, 'AB12CD34'], workspace: code, by: DEMO_EMAIL } });
      }
    }

    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page);
      await openActivity(page);
      const fault = rows(page).filter({ hasText: `Rotor fault ${stamp}` });
      await fault.waitFor();
      assert.equal(await fault.getAttribute('data-kind'), 'device');
      assert.equal(await fault.getAttribute('data-level'), 'crit');
      assert.match(await fault.locator('.activity-entry__detail').textContent(), /^motor 3 stalled · by demo@kalveron\.invalid$/);
      assert.deepEqual(await fault.locator('.activity-entry__tag').allTextContents(), [tag, 'AB12CD34']);
      assert.match(await fault.locator('.activity-entry__time').textContent(), /^\d\d:\d\d$/);
      assert.equal(await fault.locator('.activity-entry__date').textContent(), await todayInPage(page));
      // Newest first: the later record leads the workspace's events.
      const all = await titles(page);
      assert.ok(all.indexOf(`Route changed ${stamp}`) < all.indexOf(`Rotor fault ${stamp}`));

      await searchField(page).fill(tag.toLowerCase());
      await page.waitForFunction(() => document.querySelectorAll('.activity-entry').length === 2);
      assert.deepEqual(await titles(page), [`Route changed ${stamp}`, `Rotor fault ${stamp}`]);

      await searchField(page).fill('no such entry anywhere');
      await page.getByText('No events match this filter.', { exact: true }).waitFor();

      // The search text is remembered when the page opens again.
      await page.evaluate(() => {
        location.hash = '#/overview';
      });
      await page.locator('.page--overview').waitFor();
      await page.evaluate(() => {
        location.hash = '#/activity';
      });
      assert.equal(await searchField(page).inputValue(), 'no such entry anywhere');
    } finally {
      await context.close();
    }
  });

  it('filters by subject in the address and by range, and offers to widen the range', async () => {
    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page);
      await openActivity(page);
      const entries = await page.evaluate(() => history.length);

      await choose(page, 'About', 'Battery');
      await waitForHash(page, '#/activity?tab=battery');
      await page.waitForFunction(() => [...document.querySelectorAll('.activity-entry')].every((row) => row.dataset.kind === 'battery'));
      assert.ok((await rows(page).count()) > 0, 'the demo week has battery events');
      await choose(page, 'About', 'About: All');
      await waitForHash(page, '#/activity');
      assert.equal(await page.evaluate(() => history.length), entries, 'the subject replaced the entry');

      // The default range is the week; today's entries are part of it.
      assert.equal(await dropdown(page, 'When').textContent(), 'Last 7 days');
      const week = await rows(page).count();
      await choose(page, 'When', 'Today');
      const today = await todayInPage(page);
      const dates = await rows(page).locator('.activity-entry__date').allTextContents();
      assert.ok(dates.every((date) => date === today), `only today's entries: ${dates.join(', ')}`);
      assert.ok(week > dates.length, 'the demo week reaches back further than today');
      assert.equal(await widenLink(page).textContent(), `Show this week (+${week - dates.length})`);

      await widenLink(page).click();
      assert.equal(await dropdown(page, 'When').textContent(), 'Last 7 days');
      assert.equal(await rows(page).count(), week);

      await choose(page, 'When', 'All time');
      const everything = await rows(page).count();
      assert.ok(everything >= week);
      assert.equal(await widenLink(page).count(), 0, 'all time offers nothing wider');

      // The range is remembered when the page opens again.
      await page.evaluate(() => {
        location.hash = '#/overview';
      });
      await page.locator('.page--overview').waitFor();
      await page.evaluate(() => {
        location.hash = '#/activity';
      });
      assert.equal(await dropdown(page, 'When').textContent(), 'All time');

      // The notifications card's "Review" shows the notices.
      await page.locator('.stat-card').getByRole('button', { name: 'Review', exact: true }).click();
      await waitForHash(page, '#/activity?tab=notifications');
    } finally {
      await context.close();
    }
  });

  it('opens on the notices from the bell\'s "View all"', async () => {
    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page);
      await page.getByRole('button', { name: /^Notifications( \d+)?$/ }).click();
      await page.getByRole('dialog', { name: 'Notifications' }).getByRole('button', { name: 'View all', exact: true }).click();
      await waitForHash(page, '#/activity?tab=notifications');
      await page.locator('.activity-entry[data-notice]').first().waitFor();
      assert.equal(await dropdown(page, 'About').textContent(), 'Notifications');
      assert.equal(await rows(page).count(), await page.locator('.activity-entry[data-notice]').count(), 'notices only');
      assert.ok((await titles(page)).includes('Helmor 2.6.1 is out'));
    } finally {
      await context.close();
    }
  });
});
