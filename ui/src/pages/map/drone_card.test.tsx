import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import { DEMO_FLEET } from '../../fleet/demo_fleet';
import { LanguageProvider } from '../../i18n/language';
import { translate } from '../../i18n/translate';
import { DroneCard, cardPosition, type DroneCardProps } from './drone_card';

const t = (key: Parameters<typeof translate>[1]) => translate('EN', key);

describe('card position', () => {
  const pred = { lat: 50.43741, lng: 30.53986 };
  it.each([
    ['the vision estimate on a Drovik drone', { noGps: true, pred, modules: ['drovik' as const] }, 'Drovik', '50.4374, 30.5399'],
    ['the vision estimate without Drovik', { noGps: true, pred, modules: [] }, 'GPS Prediction', '50.4374, 30.5399'],
    ['satellite positioning', { noGps: false, pred, lat: -33.86882, lng: 151.20929 }, 'Coordinates', '-33.8688, 151.2093'],
    ['no position at all', { lat: 0, lng: 0 }, 'Coordinates', null],
  ])('%s', (_, changes, label, text) => {
    expect(cardPosition(t, droneFixture(changes))).toEqual({ label, text });
  });
});

describe('drone card', () => {
  afterEach(cleanup);

  // The demonstration fleet (no core here): a drone on its vision estimate
  // with a public route up and a satellite one down.
  const drone = DEMO_FLEET.find((candidate) => candidate.noGps === true && candidate.pred !== undefined);
  if (drone === undefined) throw new Error('the demonstration fleet has a drone on its vision estimate');

  function renderCard(props: Partial<DroneCardProps> = {}) {
    const handlers = { onPreference: vi.fn(), onManage: vi.fn(), onClose: vi.fn() };
    render(
      <LanguageProvider>
        <MemoryRouter>
          <DroneCard uuid={drone!.uuid} drones={DEMO_FLEET} preferences={{}} {...handlers} {...props} />
        </MemoryRouter>
      </LanguageProvider>,
    );
    return handlers;
  }

  it('shows the fleet record and hands chip, manage and close back to the page', () => {
    const { onPreference, onManage, onClose } = renderCard();
    const card = screen.getByRole('region', { name: drone.name });
    expect(within(card).getByTitle('Click to rename').textContent).toBe(drone.name);
    const values = [...card.querySelectorAll('dt')].map((term) => [term.textContent, term.nextElementSibling?.textContent]);
    expect(values.slice(0, 3)).toEqual([
      ['Battery', `${drone.battery}%`],
      ['Altitude', `${drone.altitudeM} m`],
      ['Ground speed', `${drone.speedMs} m/s`],
    ]);
    expect(values[4]).toEqual(['GPS Prediction', `${drone.pred!.lat.toFixed(4)}, ${drone.pred!.lng.toFixed(4)}`]);

    const reachable = drone.connections.find((connection) => connection.reachable)!;
    fireEvent.click(within(card).getByRole('button', { name: reachable.address }));
    expect(onPreference).toHaveBeenCalledWith(drone.uuid, reachable.kind);
    fireEvent.click(within(card).getByRole('button', { name: 'Manage' }));
    expect(onManage).toHaveBeenCalledWith(drone.uuid);
    fireEvent.click(within(card).getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('shows nothing for a drone the list does not hold', () => {
    renderCard({ uuid: 'not-a-drone' });
    expect(document.querySelector('.drone-card')).toBeNull();
    cleanup();
    renderCard({ drones: DEMO_FLEET.filter((candidate) => candidate.uuid !== drone.uuid) });
    expect(document.querySelector('.drone-card')).toBeNull();
  });
});
