import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, openApp, signInWithForm, waitForHash } from './lib.mjs';

// Without the core the interface shows its demonstration fleet. Nothing
// leaves the namespace, so the tiles fail: markers, trajectories and the
// card have to stand without them.

const markers = (page) => page.locator('.map-widget button.node');
const card = (page) => page.locator('.drone-card');
const switchButton = (page, group, name) =>
  page.getByRole('group', { name: group, exact: true }).getByRole('button', { name, exact: true });

/** Every address the router moves to from now on. */
const recordNavigation = (page) =>
  page.evaluate(() => {
    window.visited = [];
    for (const method of ['pushState', 'replaceState']) {
      const original = history[method].bind(history);
      history[method] = (state, unused, url) => {
        window.visited.push(String(url));
        return original(state, unused, url);
      };
    }
  });

async function openMap(page) {
  await signInWithForm(page);
  await page.evaluate(() => {
    location.hash = '#/map';
  });
  await page.getByRole('heading', { name: 'Map', exact: true }).waitFor();
  await markers(page).first().waitFor();
}

describe('map page', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());

  it('shows the fleet, offline drones too, fitted inside the map below the page head', async () => {
    const { context, page } = await openApp(browser);
    try {
      await openMap(page);
      const widget = await page.locator('.map-widget').boundingBox();
      // 196 px of the window are the page's frame; a page head taller than that leaves the map less, never a scrolled page.
      assert.equal(Math.round(widget.height), 800 - Math.max(196, Math.round(widget.y) + 40));
      assert.ok(await page.evaluate(() => document.scrollingElement.scrollHeight <= window.innerHeight), 'the page does not scroll');

      const shown = await markers(page).evaluateAll((nodes) =>
        nodes.map((node) => {
          const box = node.querySelector('.node__dot').getBoundingClientRect();
          return { offline: node.classList.contains('node--offline'), x: box.x + box.width / 2, y: box.y + box.height / 2 };
        }),
      );
      assert.ok(shown.length >= 2, `${shown.length} markers`);
      assert.ok(shown.some((marker) => marker.offline), 'offline drones keep their marker here');
      for (const { x, y } of shown) {
        assert.ok(
          x > widget.x && x < widget.x + widget.width && y > widget.y && y < widget.y + widget.height,
          `a marker at ${x},${y} lies outside the fitted map ${JSON.stringify(widget)}`,
        );
      }
      assert.equal(await page.locator('.maplibregl-ctrl-attrib').count(), 0, 'no built-in attribution');
      assert.equal(await page.locator('.maplibregl-ctrl-bottom-right .maplibregl-ctrl-zoom-in').count(), 1);
      assert.equal(await page.locator('.maplibregl-ctrl-compass').count(), 0);
    } finally {
      await context.close();
    }
  });

  it('opens a clicked marker card, and Manage leads to that drone on the overview', async () => {
    const { context, page } = await openApp(browser);
    try {
      await openMap(page);
      const marker = markers(page).first();
      const uuid = await marker.getAttribute('data-uuid');
      const name = await marker.locator('.node__label').textContent();
      assert.equal(await card(page).count(), 0);

      await marker.click();
      await card(page).waitFor();
      assert.equal(await card(page).getByTitle('Click to rename').textContent(), name);
      assert.match(await marker.getAttribute('class'), /\bis-sel\b/);
      assert.match(await card(page).locator('.copyable__value').textContent(), /^-?\d+\.\d{4}, -?\d+\.\d{4}$/);

      await card(page).getByRole('button', { name: 'Close', exact: true }).click();
      await card(page).waitFor({ state: 'detached' });

      await markers(page).first().click();
      await recordNavigation(page);
      await card(page).getByRole('button', { name: 'Manage', exact: true }).click();
      await page.waitForFunction(() => location.hash.startsWith('#/overview'));
      assert.ok(
        (await page.evaluate(() => window.visited)).some((url) => url.endsWith(`#/overview?drone=${uuid}`)),
        'Manage opens the overview on this drone',
      );
    } finally {
      await context.close();
    }
  });

  it('switches trajectories and the base map, and remembers both', async () => {
    const { context, page } = await openApp(browser);
    try {
      await openMap(page);
      const trails = switchButton(page, 'Trajectories', 'Trajectories');
      const city = switchButton(page, 'Base map', 'City');
      const satellite = switchButton(page, 'Base map', 'Satellite');
      const lines = page.locator('.map-widget svg.map-trails[aria-hidden="true"] polyline');

      assert.equal(await trails.getAttribute('aria-pressed'), 'true');
      await lines.first().waitFor({ state: 'attached' });
      assert.match(await lines.first().getAttribute('points'), /^(-?\d+\.\d,-?\d+\.\d ){12}-?\d+\.\d,-?\d+\.\d$/);
      await trails.click();
      assert.equal(await trails.getAttribute('aria-pressed'), 'false');
      assert.equal(await lines.count(), 0);

      const credits = page.locator('.map-credits');
      assert.deepEqual(await credits.locator('a').evaluateAll((links) => links.map((link) => [link.target, link.rel])), [
        ['_blank', 'noopener noreferrer'],
        ['_blank', 'noopener noreferrer'],
        ['_blank', 'noopener noreferrer'],
      ]);
      assert.equal(await city.getAttribute('aria-pressed'), 'true');
      await satellite.click();
      assert.equal(await satellite.getAttribute('aria-pressed'), 'true');
      assert.equal(await city.getAttribute('aria-pressed'), 'false');
      assert.equal(await credits.textContent(), 'Imagery © Esri, Maxar, Earthstar Geographics');
      assert.ok((await markers(page).count()) >= 2, 'the markers stay through the style switch');

      // Stored, and a map made afresh starts from them.
      assert.deepEqual(
        await page.evaluate(() => [localStorage.getItem('kalveron-link.trails'), localStorage.getItem('kalveron-link.basemap')]),
        ['off', 'satellite'],
      );
      await page.evaluate(() => {
        location.hash = '#/settings';
      });
      await page.locator('.page--map').waitFor({ state: 'detached' });
      await page.evaluate(() => {
        location.hash = '#/map';
      });
      await markers(page).first().waitFor();
      assert.equal(await trails.getAttribute('aria-pressed'), 'false');
      assert.equal(await satellite.getAttribute('aria-pressed'), 'true');
      assert.equal(await lines.count(), 0);
    } finally {
      await context.close();
    }
  });
});
