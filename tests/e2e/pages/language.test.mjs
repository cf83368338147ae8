import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, openApp, signInWithForm } from './lib.mjs';

/**
 * Every text the page shows or announces, within `scope` (the whole page by
 * default): its lines, and the placeholders, labels and tooltips.
 */
const shownTexts = (page, scope = 'body') =>
  page.evaluate((scope) => {
    const roots = [...document.querySelectorAll(scope)];
    const texts = new Set(
      roots
        .flatMap((root) => root.innerText.split('\n'))
        .map((line) => line.trim())
        .filter(Boolean),
    );
    const labelled = roots.flatMap((root) => [root, ...root.querySelectorAll('[placeholder], [aria-label], [title]')]);
    for (const element of labelled) {
      for (const name of ['placeholder', 'aria-label', 'title']) {
        const value = element.getAttribute(name)?.trim();
        if (value) texts.add(value);
      }
    }
    return [...texts];
  }, scope);

// Names, codes and values that are the same in every language.
const NEUTRAL = /^(KALVERON Vuvi|UA|EN|[A-Z]{2}|[\d\s:.,-]+|\S+@\S+)$/;

async function switchTo(page, code, documentLang) {
  await page.getByRole('group', { name: code === 'UA' ? 'Language' : 'Мова' }).getByRole('button', { name: code, exact: true }).click();
  await page.waitForFunction((lang) => document.documentElement.lang === lang, documentLang);
  assert.equal(await page.getByRole('button', { name: code, exact: true }).getAttribute('aria-pressed'), 'true');
}

/** Switches to Ukrainian and back, checking that no English text stays and all of it returns. */
async function checkSwitch(page, { reload, scope }) {
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  const english = await shownTexts(page, scope);

  await switchTo(page, 'UA', 'uk');
  const ukrainian = await shownTexts(page, scope);
  const untranslated = english.filter((text) => !NEUTRAL.test(text) && ukrainian.includes(text));
  assert.deepEqual(untranslated, [], 'texts left in English');

  if (reload) {
    // The choice is remembered.
    await page.reload();
    await page.waitForFunction(() => document.documentElement.lang === 'uk');
    assert.deepEqual((await shownTexts(page, scope)).sort(), [...ukrainian].sort());
  }

  await switchTo(page, 'EN', 'en');
  assert.deepEqual((await shownTexts(page, scope)).sort(), [...english].sort());
}

describe('language switch', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  const refusedSignIn = async (page) => {
    await page.getByLabel('Email', { exact: true }).fill('demo@kalveron.invalid');
    await page.getByLabel('Password', { exact: true }).fill('not-the-password');
    await page.getByRole('button', { name: 'Sign In', exact: true }).click();
    await page.getByRole('alert').waitFor();
  };
  const emptySubmit = (button) => async (page) => {
    await page.getByRole('button', { name: button, exact: true }).click();
    await page.locator('.field__error').first().waitFor();
  };
  const cases = [
    { hash: '#/login', state: '' },
    { hash: '#/login', state: ' with the service\'s refusal shown', prepare: refusedSignIn },
    { hash: '#/login', state: ' with field errors shown', prepare: emptySubmit('Sign In') },
    { hash: '#/register', state: '' },
    { hash: '#/register', state: ' with field errors shown', prepare: emptySubmit('Create Account') },
    { hash: '#/forgot-password', state: '' },
  ];
  for (const { hash, state, prepare } of cases) {
    it(`turns every text of ${hash}${state} Ukrainian and back, and the document's language with it`, async () => {
      const { context, page } = await openApp(browser, { hash });
      try {
        await prepare?.(page);
        // A reload starts the page afresh, so it can only show the plain page again.
        await checkSwitch(page, { reload: prepare === undefined });
      } finally {
        await context.close();
      }
    });
  }

  // The legal pages have no switch of their own: they show the language chosen elsewhere.
  for (const [path, link] of [
    ['/legal/terms', 'Умовами використання'],
    ['/legal/privacy', 'Політикою конфіденційності'],
  ]) {
    it(`shows ${path} in the language chosen, titling the document after it`, async () => {
      const { context, page } = await openApp(browser, { hash: `#${path}` });
      try {
        const english = await shownTexts(page);
        const englishTitle = await page.title();
        assert.match(englishTitle, /^\S.* — KALVERON Vuvi$/);

        await page.evaluate(() => {
          location.hash = '#/register';
        });
        await page.getByRole('heading', { name: 'Create account', exact: true }).waitFor();
        assert.equal(await page.title(), 'KALVERON Vuvi', 'the title is put back when the page closes');
        await switchTo(page, 'UA', 'uk');
        await page.getByRole('link', { name: link, exact: true }).click();
        await page.locator('.legal__title').waitFor();
        const ukrainian = await shownTexts(page);
        assert.deepEqual(english.filter((text) => !NEUTRAL.test(text) && ukrainian.includes(text)), [], 'texts left in English');
        const title = await page.title();
        assert.notEqual(title, englishTitle);
        assert.equal(title, `${await page.locator('.legal__title').textContent()} — KALVERON Vuvi`);

        await page.getByRole('button', { name: 'Назад', exact: true }).click();
        await page.getByRole('heading', { name: 'Створення облікового запису', exact: true }).waitFor();
      } finally {
        await context.close();
      }
    });
  }

  it('turns every text of the signed-in frame Ukrainian and back', async () => {
    const { context, page } = await openApp(browser);
    try {
      await signInWithForm(page);
      // The role comes with the workspace data; wait for it so both languages show it.
      await page.locator('.user-menu__role').waitFor();
      // The frame, the page's head and the map's own controls; the fleet's
      // names, addresses and events are data, the same in every language.
      const scope = '.side-nav, .top-bar, .page-head, .map-switches, .maplibregl-ctrl, .maplibregl-canvas';
      await page.locator('.maplibregl-ctrl-zoom-in').waitFor();
      await checkSwitch(page, { reload: false, scope });
    } finally {
      await context.close();
    }
  });
});
