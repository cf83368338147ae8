import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PreferencesProvider } from '../../app/preferences_context';
import { installFakeCloud } from '../../cloud/testing/fake_cloud';
import { DEMO_EVENTS, DEMO_FLEET } from '../../fleet/demo_fleet';
import { LanguageProvider } from '../../i18n/language';
import { OverviewPage } from './overview_page';

function Address() {
  const { pathname, search } = useLocation();
  return <output data-testid="address">{pathname + search}</output>;
}

async function openPage(entry: string) {
  render(
    <PreferencesProvider>
      <LanguageProvider>
        <MemoryRouter initialEntries={[entry]}>
          <OverviewPage />
          <Address />
        </MemoryRouter>
      </LanguageProvider>
    </PreferencesProvider>,
  );
  await act(async () => {});
}

const address = () => screen.getByTestId('address').textContent;
const drawer = () => document.querySelector('.drawer');

// Without the core the page shows the demonstration fleet and events.
describe('overview without the core', () => {
  beforeEach(() => {
    localStorage.clear();
    installFakeCloud(() => ({ status: 200, body: { names: {} } }));
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it('fills the table, the cards and recent activity from the demonstration data', async () => {
    await openPage('/overview');
    expect(document.querySelectorAll('tbody .fleet-row')).toHaveLength(5);
    expect(screen.getByRole('button', { name: `Show all ${DEMO_FLEET.length}` })).toBeTruthy();
    const online = DEMO_FLEET.filter((drone) => drone.status === 'online').length;
    expect(screen.getByText(`${DEMO_FLEET.length} total`).closest('.stat-card')?.querySelector('.stat-card__value')?.textContent).toBe(
      String(online),
    );
    const recent = document.querySelectorAll('.recent-activity__title');
    expect([...recent].map((title) => title.textContent)).toEqual(DEMO_EVENTS.slice(0, 8).map((event) => event.title));
  });

  it('opens no drawer for an unknown ?drone= and still takes the parameter off', async () => {
    await openPage('/overview?drone=ffffffffffffffffffffffffffffffff');
    expect(address()).toBe('/overview');
    expect(drawer()).toBeNull();
  });

  it('opens the drawer of a known ?drone=, without the parameter', async () => {
    const drone = DEMO_FLEET[1];
    if (drone === undefined) throw new Error('the demonstration fleet is too small');
    await openPage(`/overview?drone=${drone.uuid}`);
    expect(address()).toBe('/overview');
    const shown = drawer() as HTMLElement;
    expect(within(shown).getByRole('region', { name: 'Telemetry summary' })).toBeTruthy();
    fireEvent.click(within(shown).getByRole('button', { name: 'Close' }));
    expect(drawer()).toBeNull();
  });

  it('adds a drone by address, records it first in recent activity and closes the dialog', async () => {
    await openPage('/overview');
    fireEvent.click(screen.getByRole('button', { name: 'Add drone' }));
    fireEvent.change(screen.getByLabelText('Public address'), { target: { value: 'Field-12.Example.net' } });
    await act(async () => fireEvent.keyDown(screen.getByLabelText('Public address'), { key: 'Enter' }));
    expect(screen.queryByLabelText('Public address')).toBeNull();
    expect(document.querySelector('.recent-activity__title')?.textContent).toBe('field-12.example.net added to the workspace');
  });
});
