// Results of an end-to-end run: one "ok"/"FAIL" line per check, a
// screenshot of the window for every failure (when a session is open), and
// the exit status. A thrown error in a step counts as a failure of that step.
import { FailureShots } from './webdriver.mjs';

export class Report {
  /** @param {string} logDir the folder CI keeps: failure screenshots go there */
  constructor(logDir) {
    this.passed = 0;
    this.failures = [];
    this.shots = new FailureShots(logDir);
  }

  /** The session whose window a failure screenshot shows (null: none). */
  set session(session) {
    this.shots.session = session;
  }

  async check(what, ok, detail = '') {
    if (ok) {
      this.passed += 1;
      console.log(`ok   ${what}`);
      return true;
    }
    this.failures.push(what);
    console.log(`FAIL ${what}${detail ? `\n     ${detail}` : ''}`);
    const shot = await this.shots.shoot(what);
    if (shot) console.log(`     screenshot: ${shot}`);
    return false;
  }

  /**
   * Runs one step; an error thrown in it is a failure named after the step.
   * Answers the step's value, or undefined when it failed.
   */
  async step(what, body) {
    try {
      return await body();
    } catch (error) {
      await this.check(what, false, error.stack ?? String(error));
      return undefined;
    }
  }

  /** Prints the tally and answers the exit status (0 only when nothing failed and something passed). */
  finish() {
    console.log(`${this.passed} passed, ${this.failures.length} failed`);
    return this.failures.length === 0 && this.passed > 0 ? 0 : 1;
  }
}

/** Equal JSON values, whatever the order of object members. */
export function sameJson(a, b) {
  const canonical = (v) =>
    Array.isArray(v)
      ? v.map(canonical)
      : v !== null && typeof v === 'object'
        ? Object.fromEntries(
            Object.keys(v)
              .sort()
              .map((k) => [k, canonical(v[k])]),
          )
        : v;
  return JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));
}
