// axe-core in the real window: every page of the signed-in program as the
// desktop program shows them, in WebKitGTK under its content policy. The
// policy refuses inline scripts; axe comes in through WebDriver's execute,
// which the policy does not govern. It is read from the page tests' packages.
import { AXE_OPTIONS, axeSource, describeViolations, runAxeInPage, sortViolations } from '../pages/axe.mjs';

const PAGE = 'vuvi://app/index.html#';
const PAGES = [
  ['/overview', '.page--overview .fleet-panel'],
  ['/map', '.map-widget button.node'],
  ['/activity', '.activity-entry'],
  ['/settings', '.page--settings .settings__name'],
];

/** axe's violations on what the window shows now. */
async function violations(session) {
  // Once per document: the pages change by address, not by loading.
  if ((await session.execute('return typeof window.axe;')) !== 'object') {
    const loaded = await session.execute(`${axeSource()};\nreturn typeof window.axe;`);
    if (loaded !== 'object') throw new Error(`axe-core did not load in the window (window.axe is ${loaded})`);
  }
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
    (${runAxeInPage})(arguments[0]).then((found) => done({ found }), (e) => done({ error: String(e && e.stack || e) }));`,
    AXE_OPTIONS,
  );
  if (answer.error !== undefined) throw new Error(`axe-core failed in the window: ${answer.error}`);
  return answer.found;
}

/** Fails on any violation of the rules that fail (WCAG 2 A/AA and the landmark rules, axe.mjs); the rest is printed. */
export async function checkAccessibility(session, report) {
  for (const [path, ready] of PAGES) {
    await session.execute('window.location.hash = arguments[0];', path);
    await session.waitForUrl((url) => url.startsWith(`${PAGE}${path}`), { timeoutMs: 10_000 });
    await session.waitForElement(ready, { timeoutMs: 15_000 });
    const { failing, advice } = sortViolations(await violations(session));
    if (advice.length > 0) console.log(describeViolations(`# window ${path}`, advice).replace(/\n/g, '\n# '));
    await report.check(`axe-core finds no WCAG 2 A/AA or landmark violation on ${path} in the window`, failing.length === 0, describeViolations(path, failing));
  }
}
