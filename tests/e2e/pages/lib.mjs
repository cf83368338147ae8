// What the page tests share: the addresses the harness serves, the browser,
// signing in through the form, the stand-in's log and a few direct calls.
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { chromium } from 'playwright-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the page tests through run.sh`);
  return value;
}

export const APP_URL = required('VUVI_APP_URL');
export const CLOUD_URL = required('VUVI_CLOUD_URL');
const CLOUD_LOG = required('VUVI_CLOUD_LOG');

export const DEMO_EMAIL = 'demo@kalveron.invalid';
export const DEMO_PASSWORD = 'Vuvi-demo-2026';
export const SESSION_KEY = 'kalveron-link.session';

/** The longest a single wait for the page may take. */
export const STEP_MS = 10_000;

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    // Chromium's own sandbox needs namespaces and privileges that a browser
    // started as root inside run.sh's user namespace does not get; the
    // network namespace around it is what keeps it in.
    chromiumSandbox: false,
    timeout: 30_000,
  });
}

/**
 * A fresh context and page with the interface loaded at `hash`. `storage`
 * items are put into local storage before the interface starts (it reads
 * its preferences once, at start).
 */
export async function openApp(browser, { hash = '#/login', storage = {}, colorScheme = 'light' } = {}) {
  const context = await browser.newContext({ colorScheme, viewport: { width: 1280, height: 800 } });
  context.setDefaultTimeout(STEP_MS);
  const page = await context.newPage();
  await page.goto(APP_URL + hash);
  if (Object.keys(storage).length > 0) {
    await page.evaluate((items) => {
      for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
    }, storage);
    await page.reload();
  }
  await page.locator('#root > *').first().waitFor();
  return { context, page };
}

export function currentHash(page) {
  return page.evaluate(() => location.hash);
}

export async function waitForHash(page, hash) {
  await page.waitForFunction((expected) => location.hash === expected, hash, { timeout: STEP_MS });
}

/** Signs in through the sign-in form and waits for the overview. */
export async function signInWithForm(page, { email = DEMO_EMAIL, password = DEMO_PASSWORD, remember = true } = {}) {
  if ((await currentHash(page)) !== '#/login') {
    await page.evaluate(() => {
      location.hash = '#/login';
    });
  }
  await page.getByLabel('Email', { exact: true }).fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('checkbox', { name: 'Remember me' }).setChecked(remember);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
  await waitForHash(page, '#/overview');
  await page.locator('.page--overview').waitFor();
}

export function storedSession(page) {
  return page.evaluate((key) => {
    const read = (storage) => {
      const text = storage.getItem(key);
      return text === null ? null : JSON.parse(text);
    };
    return { local: read(localStorage), session: read(sessionStorage) };
  }, SESSION_KEY);
}

let addressCount = 0;
/** An address nobody has registered in this run of the stand-in. */
export function freshAddress(stem = 'pilot') {
  addressCount += 1;
  return `${stem}.${process.pid}.${addressCount}.${Date.now()}@kalveron.invalid`;
}

export function cloudLog() {
  return readFileSync(CLOUD_LOG, 'utf8');
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** The last code the stand-in "mailed" to `address` ("verify" or "reset"). */
export async function mailedCode(kind, address) {
  const pattern = new RegExp(`mail ${kind} to=${escapeRegExp(address.toLowerCase())} code=(\\d{6})`, 'g');
  const until = Date.now() + 5_000;
  for (;;) {
    const codes = [...cloudLog().matchAll(pattern)].map((match) => match[1]);
    if (codes.length > 0) return codes[codes.length - 1];
    if (Date.now() > until) throw new Error(`no "mail ${kind}" line for ${address} in the stand-in's log`);
    await sleep(100);
  }
}

/** Waits until the stand-in's log has a line matching `pattern`; answers that line. */
export async function logLine(pattern) {
  const until = Date.now() + 5_000;
  for (;;) {
    const line = cloudLog()
      .split('\n')
      .find((text) => pattern.test(text));
    if (line !== undefined) return line;
    if (Date.now() > until) throw new Error(`no line matching ${pattern} in the stand-in's log`);
    await sleep(100);
  }
}

/** A call to the stand-in straight from the test, as the interface would make it. */
export async function cloudCall(path, { token, body } = {}) {
  const headers = { 'content-type': 'application/json' };
  if (token !== undefined) headers['x-vuvi-token'] = token;
  const answer = await fetch(`${CLOUD_URL}/api/v1/${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(STEP_MS),
  });
  const data = await answer.json();
  if (!answer.ok) throw new Error(`${path} answered ${answer.status} ${JSON.stringify(data)}`);
  return data;
}

/** A call the service must refuse: answers its status and error code. */
export async function refused(path, token, body) {
  const answer = await fetch(`${CLOUD_URL}/api/v1/${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', 'x-vuvi-token': token },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(STEP_MS),
  });
  return [answer.status, (await answer.json()).error];
}

export async function cloudToken(email = DEMO_EMAIL, password = DEMO_PASSWORD) {
  return (await cloudCall('auth/login/', { body: { email, password } })).token;
}

/** A verified account made through the service, as a user who registered would have it. */
export async function newAccount(stem = 'pilot', password = 'Field-kit-2026!') {
  const email = freshAddress(stem);
  await cloudCall('auth/register/', { body: { email, password } });
  const { token } = await cloudCall('auth/verify/', { body: { email, code: await mailedCode('verify', email) } });
  return { email, password, token };
}
