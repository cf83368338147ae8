import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PreferencesProvider } from '../../app/preferences_context';
import { installFakeCloud } from '../../cloud/testing/fake_cloud';
import { ToastHost } from '../../components/toast';
import { DEMO_FLEET } from '../../fleet/demo_fleet';
import { generatedName } from '../../fleet/drone_naming';
import { LanguageProvider } from '../../i18n/language';
import { OverviewPage } from '../overview/overview_page';

// The overview without the core: the demonstration fleet, whose drones cannot be reached.
async function openPage(entry = '/overview') {
  render(
    <PreferencesProvider>
      <LanguageProvider>
        <MemoryRouter initialEntries={[entry]}>
          <OverviewPage />
          <ToastHost />
        </MemoryRouter>
      </LanguageProvider>
    </PreferencesProvider>,
  );
  await act(async () => {});
}

const first = DEMO_FLEET[0]!;
const recentTitles = () => [...document.querySelectorAll('.recent-activity__title')].map((title) => title.textContent);
const dialog = () => screen.getByRole('dialog');

async function choose(menu: HTMLElement, entry: string) {
  fireEvent.click(menu);
  fireEvent.click(screen.getByRole('menuitem', { name: entry }));
  await act(async () => {});
}

beforeEach(() => {
  localStorage.clear();
  installFakeCloud(() => ({ status: 200, body: { names: {} } }));
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('operations and the camera from the overview', () => {
  it('"More" opens an operation for the whole fleet; confirming reports the drones that did not answer', async () => {
    await openPage();
    await choose(screen.getByRole('button', { name: 'More' }), 'Reboot');
    const online = DEMO_FLEET.filter((drone) => drone.status === 'online');
    expect(within(dialog()).getByText(`Applies to ${online.length} drones`)).toBeTruthy();
    await act(async () => fireEvent.click(within(dialog()).getByRole('button', { name: 'Reboot' })));
    expect(screen.queryByRole('dialog')).toBeNull();
    const names = online.map((drone) => generatedName(drone.uuid)).join(', ');
    expect(recentTitles()[0]).toBe(`No answer from ${names}`);
    expect(document.querySelector('.toast__box')?.textContent).toBe(`No answer from ${names}`);
  });

  it('the row menu opens the camera (recorded) and an operation for that drone alone', async () => {
    await openPage();
    const row = document.querySelector<HTMLElement>(`tbody .fleet-row[data-uuid="${first.uuid}"]`)!;
    await choose(within(row).getByRole('button', { name: 'Row actions' }), 'Camera');
    expect(within(dialog()).getByText('Live video')).toBeTruthy();
    expect(screen.getByTestId('feed-placeholder')).toBeTruthy();
    expect(recentTitles()[0]).toBe(`Camera opened on ${first.id}`);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    await choose(within(row).getByRole('button', { name: 'Row actions' }), 'Unlock SD card');
    expect(within(dialog()).getByText('Applies to 1 drone')).toBeTruthy();
    expect(within(dialog()).getByText('The device reboots to apply this')).toBeTruthy();
  });

  it('the drawer shows the detail and its buttons close it before their dialog opens', async () => {
    await openPage(`/overview?drone=${first.uuid}`);
    const drawer = document.querySelector<HTMLElement>('.drawer')!;
    expect(within(drawer).getAllByRole('listitem')).toHaveLength(12);
    fireEvent.click(within(drawer).getByRole('button', { name: 'Shut down' }));
    expect(document.querySelector('.drawer')).toBeNull();
    expect(within(dialog()).getByText('A drone that is shut down cannot be reached from Vuvi again')).toBeTruthy();
  });
});
