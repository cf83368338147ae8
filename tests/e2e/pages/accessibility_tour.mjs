// axe-core on every page and every open dialog, in both themes and both
// languages: the tours the accessibility test files run, one file a theme,
// so that each stays well inside the harness's time for a file.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { AXE_OPTIONS, axeSource, describeViolations, runAxeInPage, sortViolations } from './axe.mjs';
import { DEMO_EMAIL, DEMO_PASSWORD, freshAddress, launchBrowser, openApp, waitForHash } from './lib.mjs';

// The pages are reached by their classes and addresses, which are the same
// in every language; the few names needed are below.
const NAMES = {
  EN: {
    addDrone: 'Add drone',
    camera: 'Camera',
    reboot: 'Reboot',
    changePassword: 'Change password',
    invite: 'Invite user',
    install: 'Install build',
    share: 'Share Helmor config',
    compare: 'Compare settings',
    newConfig: 'New configuration',
    more: 'More',
    remove: 'Remove',
  },
  UA: {
    addDrone: 'Додати дрон',
    camera: 'Камера',
    reboot: 'Перезавантажити',
    changePassword: 'Змінити пароль',
    invite: 'Запросити користувача',
    install: 'Встановити збірку',
    share: 'Поширити конфігурацію Helmor',
    compare: 'Порівняти налаштування',
    newConfig: 'Нова конфігурація',
    more: 'Ще',
    remove: 'Вилучити',
  },
};
const LANGUAGES = ['EN', 'UA'];

/** The theme and language the document shows. */
const shown = (page) => page.evaluate(() => [document.documentElement.getAttribute('data-theme'), document.documentElement.lang]);
const DOCUMENT_LANG = { EN: 'en', UA: 'uk' };

/** Runs axe on what the page shows now, collecting what it finds under `where`. */
class Findings {
  constructor(page, label) {
    this.page = page;
    this.label = label;
    this.failing = [];
    this.advice = [];
  }

  async check(where) {
    // Injected through the driver, once per document: the interface's
    // content policy refuses inline scripts, a driver's evaluation is not bound by it.
    if (!(await this.page.evaluate(() => typeof window.axe === 'object'))) await this.page.evaluate(axeSource());
    const { failing, advice } = sortViolations(await this.page.evaluate(runAxeInPage, AXE_OPTIONS));
    if (failing.length > 0) this.failing.push(describeViolations(`${this.label}, ${where}`, failing));
    if (advice.length > 0) this.advice.push(describeViolations(`${this.label}, ${where}`, advice));
  }

  /** Reports the advice and fails on any violation of the rules that fail (axe.mjs). */
  finish(t) {
    if (this.advice.length > 0) t.diagnostic(`best practice (reported, not failing):\n${this.advice.join('\n')}`);
    assert.equal(this.failing.join('\n'), '', 'WCAG 2 A/AA violations, or of the landmark and dialog rules');
  }
}

async function go(page, hash, ready) {
  await page.evaluate((target) => {
    location.hash = target;
  }, hash);
  await waitForHash(page, hash);
  await page.locator(ready).first().waitFor();
}

const submit = (page) => page.locator('form.sign-in__form button[type="submit"]').click();

async function signedOutPages(page, findings) {
  await go(page, '#/login', 'form.sign-in__form');
  await findings.check('sign-in');
  await submit(page);
  await page.locator('.field__error').first().waitFor();
  await findings.check('sign-in with field errors');
  await page.locator('input[type="email"]').fill(freshAddress('nobody'));
  await page.locator('input[type="password"]').fill('not-the-password');
  await submit(page);
  await page.getByRole('alert').waitFor();
  await findings.check('sign-in refused');

  await go(page, '#/register', 'form.sign-in__form');
  await findings.check('registration');
  const [password, confirm] = await page.locator('input[type="password"]').all();
  // The strength meter's label at each score, from too short to strong.
  for (const [score, typed] of ['abc', 'abcdefgh', 'abcdefg1', 'Abcdefg1', 'Abcdef1!'].entries()) {
    await password.fill(typed);
    await page.locator(`.strength__label--${score}`).waitFor();
    await findings.check(`registration, password strength ${score}`);
  }
  await password.fill('');
  await submit(page);
  await page.locator('.field__error').first().waitFor();
  await findings.check('registration with field errors');
  await page.locator('input[type="email"]').fill(freshAddress('axe'));
  await password.fill('Field-kit-2026!');
  await confirm.fill('Field-kit-2026!');
  await page.locator('.check input[type="checkbox"]').check();
  await submit(page);
  await page.locator('.code-boxes__box').first().waitFor();
  await findings.check('verification step');

  await go(page, '#/forgot-password', 'form.sign-in__form');
  await findings.check('reset');
  await page.locator('input[type="email"]').fill(freshAddress('reset'));
  await submit(page);
  await page.locator('.sign-in__sent-body').waitFor();
  await findings.check('reset sent');

  await go(page, '#/legal/terms', '.legal__title');
  await findings.check('terms');
  await go(page, '#/legal/privacy', '.legal__title');
  await findings.check('privacy');
}

async function closeDialog(page) {
  await page.keyboard.press('Escape');
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}

async function rowMenu(page, entry) {
  await page.locator('tbody .fleet-row').first().locator('.fleet-row__actions button').click();
  await page.getByRole('menu').waitFor();
  if (entry === undefined) return;
  await page.getByRole('menuitem', { name: entry, exact: true }).click();
  await page.getByRole('dialog').waitFor();
}

/** Escape leaves a view opened from a dialog (a comparison, an editor) for the dialog behind it. */
async function back(page, view) {
  await page.keyboard.press('Escape');
  await page.locator(view).first().waitFor({ state: 'detached' });
}

const strip = (page, name) => page.locator('.fleet-strip').getByRole('button', { name, exact: true });

/** The install, share, configuration, comparison and remove dialogs, with two drones selected. */
async function actionDialogs(page, findings, names) {
  for (const row of [0, 1]) await page.locator('tbody .fleet-row').nth(row).locator('.fleet-row__tick input').check();

  await strip(page, names.install).click();
  await page.getByRole('dialog').waitFor();
  await findings.check('install dialog');
  await page.locator('.modal .choice-list').first().click();
  await page.locator('.choice-list__list').waitFor();
  await findings.check('install dialog with its list open');
  await page.keyboard.press('Escape');
  await page.locator('.choice-list__list').waitFor({ state: 'detached' });
  await closeDialog(page);

  await strip(page, names.share).click();
  await page.getByRole('dialog').waitFor();
  await findings.check('share dialog');
  await page.getByRole('dialog').getByRole('button', { name: names.compare, exact: true }).click();
  await page.locator('.modal .compare__note').waitFor();
  await findings.check('settings comparison');
  await back(page, '.modal .compare__note');
  await closeDialog(page);

  await strip(page, names.share).click();
  await page.locator('.modal .choice-list').first().click();
  await page.locator('.choice-list__list').getByRole('option', { name: names.newConfig }).click();
  await page.locator('.modal .setting-control').first().waitFor();
  await findings.check('configuration editor');
  await back(page, '.modal .setting-control');
  await closeDialog(page);

  await strip(page, names.more).click();
  await page.getByRole('menuitem', { name: names.remove, exact: true }).click();
  await page.getByRole('dialog').waitFor();
  await findings.check('remove dialog');
  await closeDialog(page);

  for (const row of [0, 1]) await page.locator('tbody .fleet-row').nth(row).locator('.fleet-row__tick input').uncheck();
}

async function signedInPages(page, findings, names) {
  await page.locator('input[type="email"]').fill(DEMO_EMAIL);
  await page.locator('input[type="password"]').fill(DEMO_PASSWORD);
  await submit(page);
  await waitForHash(page, '#/overview');
  await page.waitForFunction(() => document.querySelectorAll('tbody .fleet-row').length === 5);
  await page.locator('.user-menu__role').waitFor();
  await findings.check('overview');

  await page.locator('.fleet-strip .dropdown').first().click();
  await page.getByRole('listbox').waitFor();
  await findings.check('overview with a drop-down list open');
  await page.keyboard.press('Escape');
  await page.getByRole('listbox').waitFor({ state: 'detached' });

  // Every drone of the fleet, two of them selected: a selected row tints what it holds.
  await page.locator('.fleet-panel__more').click();
  await page.waitForFunction(() => document.querySelectorAll('tbody .fleet-row').length > 5);
  for (const row of [0, 1]) await page.locator('tbody .fleet-row').nth(row).locator('.fleet-row__tick input').check();
  await page.mouse.move(0, 0);
  await findings.check('overview with every drone listed, two selected');

  for (const row of [0, 1]) await page.locator('tbody .fleet-row').nth(row).locator('.fleet-row__tick input').uncheck();
  await page.locator('.fleet-panel__more').click();
  await page.waitForFunction(() => document.querySelectorAll('tbody .fleet-row').length === 5);

  await page.locator('tbody .fleet-row .fleet-row__status').first().click();
  await page.locator('.drawer .drawer__title .inline-rename').waitFor();
  await findings.check('overview with a drone drawer');
  await closeDialog(page);

  await page.getByRole('button', { name: names.addDrone, exact: true }).click();
  await page.getByRole('dialog').waitFor();
  await findings.check('add-drone dialog');
  await closeDialog(page);

  await rowMenu(page);
  await findings.check('row menu');
  await page.keyboard.press('Escape');
  await page.getByRole('menu').waitFor({ state: 'detached' });
  await rowMenu(page, names.reboot);
  await findings.check('operation dialog');
  await closeDialog(page);
  await rowMenu(page, names.camera);
  await page.locator('[data-testid="feed-placeholder"]').waitFor();
  await findings.check('live video dialog');
  await closeDialog(page);

  await actionDialogs(page, findings, names);

  await page.locator('.user-menu__button').click();
  await page.locator('.user-menu__popup').waitFor();
  await findings.check('user menu');
  await page.locator('.user-menu__button').click();
  await page.locator('.bell__button').click();
  await page.locator('.bell__popup').waitFor();
  await findings.check('notifications');
  await page.locator('.bell__button').click();
  await page.locator('.side-nav__collapse').click();
  await page.locator('.side-nav--collapsed').waitFor();
  await findings.check('collapsed side navigation');
  await page.locator('.side-nav__collapse').click();

  await go(page, '#/map', '.map-widget button.node');
  await page.locator('.maplibregl-ctrl-zoom-in').waitFor();
  await findings.check('map');
  await page.locator('.map-widget button.node').first().click();
  await page.locator('.drone-card').waitFor();
  await findings.check('map with a drone card');
  await go(page, '#/activity', '.activity-entry');
  await findings.check('activity');
  await go(page, '#/settings', '.page--settings');
  await page.waitForFunction(() => (document.querySelector('.page--settings input.settings__name')?.value ?? '') !== '');
  await findings.check('settings');
  for (const [button, what] of [
    [names.changePassword, 'change-password dialog'],
    [names.invite, 'invitation dialog'],
  ]) {
    await page.getByRole('button', { name: button, exact: true }).click();
    await page.getByRole('dialog').waitFor();
    await findings.check(what);
    await closeDialog(page);
  }
}

/** The tests of one theme, in both languages: every page, dialog and menu, failing on any WCAG 2 A/AA violation. */
export function accessibilityTests(theme) {
  describe(`accessibility in the ${theme} theme (axe-core, WCAG 2 A/AA)`, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser();
    });
    after(() => browser?.close());

    for (const lang of LANGUAGES) {
      // The sign-in pages are light unless dark is chosen outright.
      const storage = { 'kalveron-link.theme': theme, 'kalveron-link.lang': lang };
      const label = `${theme}, ${lang}`;

      it(`sign-in, registration, reset and legal pages: ${label}`, async (t) => {
        const { context, page } = await openApp(browser, { storage });
        try {
          assert.deepEqual(await shown(page), [theme, DOCUMENT_LANG[lang]]);
          const findings = new Findings(page, label);
          await signedOutPages(page, findings);
          findings.finish(t);
        } finally {
          await context.close();
        }
      });

      it(`signed-in pages, drawer, dialogs and menus: ${label}`, async (t) => {
        const { context, page } = await openApp(browser, { storage, colorScheme: theme });
        try {
          const findings = new Findings(page, label);
          await signedInPages(page, findings, NAMES[lang]);
          assert.deepEqual(await shown(page), [theme, DOCUMENT_LANG[lang]]);
          findings.finish(t);
        } finally {
          await context.close();
        }
      });
    }
  });
}
