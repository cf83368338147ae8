import { act, cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PreferencesProvider } from '../../app/preferences_context';
import { DEMO_FLEET } from '../../fleet/demo_fleet';
import type { DroneRecord } from '../../fleet/drone_record';
import { LanguageProvider } from '../../i18n/language';
import { EXPECTED_CHANGES } from '../drone/drone_ops';
import { MapWidget } from '../map/map_widget';
import { NO_OVERRIDES, OVERRIDE_TTL_MS, dropExpired, pageFleet, setOverride } from './field_overrides';
import { FleetMapPanel } from './fleet_map_panel';

// The real widget, its props recorded: a marker's click is the widget calling onSelect.
vi.mock('../map/map_widget', async (importOriginal) => {
  const original = await importOriginal<typeof import('../map/map_widget')>();
  return { ...original, MapWidget: vi.fn(original.MapWidget) };
});

const widget = () => {
  const props = vi.mocked(MapWidget).mock.lastCall?.[0];
  if (props === undefined) throw new Error('the panel drew no map');
  return props;
};
const markers = () => widget().drones.map((record) => record.uuid);
const card = () => document.querySelector<HTMLElement>('.drone-card');

// Online drones of the demonstration fleet, as the fleet model holds them (no core here).
const online = DEMO_FLEET.filter((record) => record.status === 'online');
const [drone, other] = online as [DroneRecord, DroneRecord];

function panel(fleet: readonly DroneRecord[]) {
  return (
    <PreferencesProvider>
      <LanguageProvider>
        <MemoryRouter>
          <FleetMapPanel fleet={fleet} preferences={{}} onPreference={() => undefined} onManage={() => undefined} />
        </MemoryRouter>
      </LanguageProvider>
    </PreferencesProvider>
  );
}

beforeEach(() => {
  localStorage.clear();
  vi.mocked(MapWidget).mockClear();
});
afterEach(cleanup);

describe('fleet map panel', () => {
  it('the open card follows the page list the markers come from: a shutdown takes both away, for good', () => {
    const now = 1_000_000;
    const { rerender } = render(panel(pageFleet(online, new Set(), NO_OVERRIDES)));
    act(() => widget().onSelect(drone.uuid));
    expect(card()?.querySelector('.status-pill')?.textContent).toBe('Online');

    // The page lays the shutdown over the drone: marker and card go together.
    const overrides = setOverride(NO_OVERRIDES, drone.uuid, EXPECTED_CHANGES.shutdown, now);
    rerender(panel(pageFleet(online, new Set(), overrides)));
    expect(markers()).not.toContain(drone.uuid);
    expect(markers()).toContain(other.uuid);
    expect(card()).toBeNull();
    expect(widget().selected).toBeNull();

    // The drone answering again later brings its marker back, not the card.
    rerender(panel(pageFleet(online, new Set(), dropExpired(overrides, now + OVERRIDE_TTL_MS))));
    expect(markers()).toContain(drone.uuid);
    expect(card()).toBeNull();
  });

  it('the card shows the record of the page list, with what the page laid over it', () => {
    const overrides = setOverride(NO_OVERRIDES, drone.uuid, { battery: 7 }, 0);
    render(panel(pageFleet(online, new Set(), overrides)));
    act(() => widget().onSelect(drone.uuid));
    const values = [...(card()?.querySelectorAll('dt') ?? [])].map((term) => [term.textContent, term.nextElementSibling?.textContent]);
    expect(values[0]).toEqual(['Battery', '7%']);
    expect(screen.getByRole('region', { name: drone.name })).toBe(card());
  });
});
