// A small W3C WebDriver client for the real desktop window: starts
// WebKitWebDriver (Debian's webkit2gtk-driver), opens sessions on the
// program (which allows automation only when started with --automation, an
// argument the driver does not add by itself) and offers what the tests
// need: scripts in the page, finding, clicking, typing, waiting and
// screenshots. The program inherits the driver's environment, so every
// environment the program should see is a driver of its own.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Processes, childrenOf, waitUntil } from './processes.mjs';

/**
 * In-page source of `readReply(reason)`: the program rejects every message
 * with "answer\n" and the JSON text or "failure\n" and the failure's text;
 * gives {ok} or {error} for them.
 */
export const READ_REPLY = `const readReply = (e) => {
        const text = String(e && e.message !== undefined ? e.message : e);
        if (text.startsWith('answer\\n')) return { ok: text.slice(7) };
        return { error: text.startsWith('failure\\n') ? text.slice(8) : text };
      };`;

export const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
export const AUTOMATION_ARG = '--automation';
const REQUEST_TIMEOUT_MS = 20_000;

/** A WebDriver error answer, with the protocol's error name (`no such element`, ...). */
export class WebDriverError extends Error {
  constructor(request, error, message) {
    super(`${request}: ${error}: ${message}`);
    this.error = error;
  }
}

async function request(port, method, path, body, timeoutMs) {
  const what = `${method} ${path}`;
  let response;
  try {
    response = await fetch(`http://127.0.0.1:${port}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (error) {
    throw new Error(`${what}: ${error.message}`);
  }
  const text = await response.text();
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    throw new Error(`${what}: answer is not JSON (${response.status}): ${text.slice(0, 200)}`);
  }
  if (!response.ok) {
    const { error, message } = answer.value ?? {};
    throw new WebDriverError(what, error, message);
  }
  return answer.value;
}

/**
 * One WebKitWebDriver process on a loopback port. Start it with the
 * environment the program is to have; `newSession` launches the program.
 */
export class WebKitDriver {
  /**
   * @param {Processes} processes where the driver (and, later, the programs it starts) are recorded
   * @param {{port?: number, env?: object, deadline?: import('./processes.mjs').Deadline}} options
   */
  static async start(processes, { port = 4444, env = process.env, deadline } = {}) {
    const child = processes.start('WebKitWebDriver', [`--port=${port}`], { env });
    const driver = new WebKitDriver(processes, child, port, deadline);
    await waitUntil(
      'WebKitWebDriver answering',
      async () => {
        if (!Processes.running(child)) throw new Error(`WebKitWebDriver ended: ${child.stderrText}`);
        return (await driver.call('GET', '/status', undefined, 2000)).ready === true;
      },
      { timeoutMs: 15_000, deadline },
    ).catch((error) => {
      throw new Error(`${error.message}${child.stderrText ? `\n${child.stderrText}` : ''}`);
    });
    return driver;
  }

  constructor(processes, child, port, deadline) {
    this.processes = processes;
    this.child = child;
    this.port = port;
    this.deadline = deadline;
  }

  call(method, path, body, timeoutMs = REQUEST_TIMEOUT_MS) {
    const limit = this.deadline ? this.deadline.cap(timeoutMs) : timeoutMs;
    return request(this.port, method, path, body, limit);
  }

  /** PIDs of the programs this driver has running now. */
  programPids() {
    return Processes.running(this.child) ? childrenOf(this.child.pid) : [];
  }

  /**
   * Launches `binary` with `args` (--automation first) and opens a session
   * on it. `scriptTimeoutMs` bounds every executeAsync.
   */
  async newSession({ binary, args = [], scriptTimeoutMs = 30_000, requestTimeoutMs = 60_000 }) {
    const before = new Set(this.programPids());
    const stderrBefore = this.child.stderrText.length;
    const answer = await this.call(
      'POST',
      '/session',
      {
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary, args: [AUTOMATION_ARG, ...args] },
          },
        },
      },
      requestTimeoutMs,
    ).catch((error) => {
      // The program's own complaints reach the driver's standard error.
      const all = this.child.stderrText;
      const said = (all.length >= stderrBefore ? all.slice(stderrBefore) : all).trim();
      throw new Error(`starting ${binary} through the driver failed: ${error.message}${said ? `\n${said}` : ''}`);
    });
    const [pid] = this.programPids().filter((p) => !before.has(p));
    if (pid !== undefined) this.processes.adopt(pid);
    const session = new Session(this, answer.sessionId, pid ?? null);
    await session.setScriptTimeout(scriptTimeoutMs);
    return session;
  }
}

/** A found element; the selector is kept for messages. */
export class ElementRef {
  constructor(id, selector) {
    this.id = id;
    this.selector = selector;
  }
}

/** One session: one run of the program, driven through its only web view. */
export class Session {
  constructor(driver, id, pid) {
    this.driver = driver;
    this.id = id;
    /** The program's PID (null when it could not be told). */
    this.pid = pid;
    this.scriptTimeoutMs = 30_000;
    this.closed = false;
  }

  call(method, path, body, timeoutMs) {
    return this.driver.call(method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  /** Sets how long one executeAsync may run (and that nothing waits for elements to appear). */
  async setScriptTimeout(ms) {
    await this.call('POST', '/timeouts', { script: ms, implicit: 0 });
    this.scriptTimeoutMs = ms;
  }

  /** Runs `script` (a function body; `arguments` holds `args`) and answers its return value. */
  execute(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  /** Runs `script`, whose last argument is the callback to call with the answer. */
  executeAsync(script, ...args) {
    return this.call('POST', '/execute/async', { script, args }, this.scriptTimeoutMs + 10_000);
  }

  /**
   * Posts {cmd, args} to one of the page's message handlers ("vuvi" for the
   * core, "vuviHost" for the host) and answers {ok: JSON text} or
   * {error: the failure's text}, read from the program's tagged reply as the
   * page's bridge reads it (a reply without a tag is an error as it stands).
   */
  postMessage(handler, cmd, args = {}) {
    return this.executeAsync(
      `const [handler, cmd, args, done] = arguments;
      const post = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[handler];
      if (!post) { done({ error: 'no message handler ' + handler }); return; }
      ${READ_REPLY}
      post.postMessage({ cmd, args }).then((ok) => done({ ok }), (e) => done(readReply(e)));`,
      handler,
      cmd,
      args,
    );
  }

  /** Calls a core command through the bridge; answers the parsed value or throws the core's text. */
  async callCore(cmd, args = {}) {
    const answer = await this.postMessage('vuvi', cmd, args);
    if ('error' in answer) throw new Error(`${cmd}: ${answer.error}`);
    return JSON.parse(answer.ok);
  }

  /** Every match of a CSS selector (none: an empty list), as ElementRefs. */
  async findAll(selector) {
    const found = await this.call('POST', '/elements', { using: 'css selector', value: selector });
    return found.map((element) => new ElementRef(element[ELEMENT_KEY], selector));
  }

  /** The first match, or null. */
  async find(selector) {
    return (await this.findAll(selector))[0] ?? null;
  }

  // An ElementRef's id, or that of the first match of a selector.
  async #element(target) {
    if (target instanceof ElementRef) return target.id;
    const element = await this.find(target);
    if (element === null) throw new Error(`no element matches ${target}`);
    return element.id;
  }

  /** The rendered text of an element (or of the first match of a selector). */
  async text(target) {
    return this.call('GET', `/element/${await this.#element(target)}/text`);
  }

  /**
   * The text the page renders for an element (innerText), or null when it
   * takes no room on the page. The driver's own element text leaves out
   * text it judges hidden, such as a one-line box that clips its overflow.
   */
  async shownText(target) {
    return this.execute(
      `const r = arguments[0].getBoundingClientRect();
      return r.width > 0 && r.height > 0 ? arguments[0].innerText : null;`,
      { [ELEMENT_KEY]: await this.#element(target) },
    );
  }

  async attribute(target, name) {
    return this.call('GET', `/element/${await this.#element(target)}/attribute/${encodeURIComponent(name)}`);
  }

  async click(target) {
    await this.call('POST', `/element/${await this.#element(target)}/click`, {});
  }

  /** Empties a field and types `text` into it, key by key, as a user would. */
  async type(target, text) {
    const element = await this.#element(target);
    await this.call('POST', `/element/${element}/clear`, {});
    await this.call('POST', `/element/${element}/value`, { text });
  }

  url() {
    return this.call('GET', '/url');
  }

  /** Polls `probe` (async, gets this session) until it answers a value; see waitUntil. */
  waitFor(what, probe, { timeoutMs = 15_000, intervalMs = 150 } = {}) {
    return waitUntil(what, () => probe(this), { timeoutMs, intervalMs, deadline: this.driver.deadline });
  }

  /** The first element matching `selector` and, when `text` is given, whose shown text is that. */
  waitForElement(selector, { text, timeoutMs } = {}) {
    return this.waitFor(
      text === undefined ? `an element ${selector}` : `${selector} reading "${text}"`,
      async () => {
        const found = await this.findAll(selector);
        if (text === undefined) return found[0] ?? null;
        for (const element of found) {
          if ((await this.shownText(element).catch(() => null)) === text) return element;
        }
        return null;
      },
      { timeoutMs },
    );
  }

  /** Waits until the page's address is `url` (a string, or a test function). */
  waitForUrl(url, { timeoutMs } = {}) {
    const matches = typeof url === 'function' ? url : (u) => u === url;
    return this.waitFor(`the page at ${typeof url === 'function' ? 'the expected address' : url}`, async () => {
      const now = await this.url();
      return matches(now) ? now : null;
    }, { timeoutMs });
  }

  /**
   * Resolves once the page's fonts and pictures are in and two frames have
   * been drawn since: a screenshot shows the last frame drawn, which on a
   * busy machine without a GPU lags well behind the page.
   */
  waitForPaint() {
    return this.executeAsync(
      `const done = arguments[0];
      const pictures = [...document.images].map((img) => (img.complete ? null : img.decode().catch(() => null)));
      document.fonts.ready
        .then(() => Promise.all(pictures))
        .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`,
    );
  }

  /** Writes a PNG of the page (the whole window: the interface draws its own title bar). */
  async screenshot(file) {
    const base64 = await this.call('GET', '/screenshot');
    writeFileSync(file, Buffer.from(base64, 'base64'));
    return file;
  }

  /** Ends the session; the driver closes the program. Never throws. */
  async close() {
    if (this.closed) return;
    this.closed = true;
    await this.call('DELETE', '', undefined, 15_000).catch(() => {});
  }
}

/**
 * Screenshots of failures into a log folder kept by CI: `shoot(label)` writes
 * NN-label.png from the current session, never throws, and answers the path
 * (or null when no picture could be taken).
 */
export class FailureShots {
  constructor(dir) {
    this.dir = dir;
    this.count = 0;
    this.session = null;
    mkdirSync(dir, { recursive: true });
  }

  async shoot(label) {
    if (this.session === null || this.session.closed) return null;
    this.count += 1;
    const name = `${String(this.count).padStart(2, '0')}-${label.toLowerCase().replace(/[^a-z0-9]+/g, '-').slice(0, 60)}.png`;
    try {
      // What the page shows, not a frame drawn before it; a hung page gets 3 s.
      await Promise.race([this.session.waitForPaint().catch(() => {}), sleep(3000)]);
      return await this.session.screenshot(join(this.dir, name));
    } catch {
      return null;
    }
  }
}

