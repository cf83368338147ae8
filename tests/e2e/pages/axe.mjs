// The accessibility check shared by the page tests and the real-window test:
// axe-core's own file, the rules that fail a test, and a readable account of
// what it found. Nothing here needs a browser of its own; the caller injects
// the source with its driver (the page's content policy refuses inline
// scripts, a driver's evaluation is not subject to it).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const AXE_FILE = fileURLToPath(new URL('./node_modules/axe-core/axe.min.js', import.meta.url));

/** WCAG 2.0 and 2.1, levels A and AA: any violation of these fails. */
export const FAILING_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
/**
 * Best practice is reported. The rules named here fail as well: one main
 * landmark and distinct landmarks on every page, and a name on every dialog.
 * "region" stays advice: the menus and lists that pop up over a page are
 * drawn at the end of the document, outside the landmark of their trigger.
 */
export const ADVICE_TAG = 'best-practice';
export const FAILING_ADVICE = new Set([
  'landmark-one-main',
  'landmark-no-duplicate-main',
  'landmark-no-duplicate-banner',
  'landmark-no-duplicate-contentinfo',
  'landmark-unique',
  'aria-dialog-name',
]);

export const AXE_OPTIONS = {
  runOnly: { type: 'tag', values: [...FAILING_TAGS, ADVICE_TAG] },
  resultTypes: ['violations'],
};

let source = null;
/** axe-core's script, read once. */
export function axeSource() {
  try {
    source ??= readFileSync(AXE_FILE, 'utf8');
  } catch (error) {
    throw new Error(`axe-core is not installed in tests/e2e/pages (run scripts/setup, or 'npm ci' there): ${error.message}`);
  }
  return source;
}

/**
 * Runs in the page (passed to the driver as a function): waits until the
 * page's finite animations have settled, so that colours are read at rest,
 * then answers axe's violations in a plain form. axe must be injected first.
 */
export async function runAxeInPage(options) {
  const finite = document.getAnimations().filter((a) => Number.isFinite(a.effect?.getComputedTiming().endTime ?? Infinity));
  await Promise.all(finite.map((a) => a.finished.catch(() => null)));
  const results = await window.axe.run(document, options);
  return results.violations.map((rule) => ({
    id: rule.id,
    impact: rule.impact,
    tags: rule.tags,
    help: rule.help,
    nodes: rule.nodes.map((node) => ({
      target: node.target.map(String).join(' '),
      html: node.html.slice(0, 160),
      summary: (node.failureSummary ?? '').replace(/\s+/g, ' ').trim(),
    })),
  }));
}

/** Splits violations into those that fail and the advice that is only reported. */
export function sortViolations(violations) {
  const fails = (rule) => rule.tags.some((tag) => FAILING_TAGS.includes(tag)) || FAILING_ADVICE.has(rule.id);
  return { failing: violations.filter(fails), advice: violations.filter((rule) => !fails(rule)) };
}

/** One line per rule and an indented line per element, for a test's message or log. */
export function describeViolations(where, violations) {
  return violations
    .map((rule) =>
      [
        `${where}: ${rule.id} (${rule.impact}) ${rule.help}`,
        ...rule.nodes.map((node) => `    ${node.target}  ${node.html}\n      ${node.summary}`),
      ].join('\n'),
    )
    .join('\n');
}
