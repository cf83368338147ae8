import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCloud } from '../../cloud/testing/fake_cloud';
import type { DroneRecord } from '../../fleet/drone_record';
import { NO_UPDATE_INPUTS } from '../../fleet/update_availability';
import { LanguageProvider } from '../../i18n/language';
import { AddDroneDialog } from './add_drone_dialog';
import { FlagsCell } from './flags_cell';
import { FleetPanel } from './fleet_panel';
import { testDrone } from './test_drones';

function Frame({ children }: { children: ReactNode }) {
  return (
    <LanguageProvider>
      <MemoryRouter>{children}</MemoryRouter>
    </LanguageProvider>
  );
}

beforeEach(() => {
  localStorage.clear();
  // The names store asks the cloud for names; nobody has any here.
  installFakeCloud(() => ({ status: 200, body: { names: {} } }));
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// A polled drone with every plain worry: no password, SD open, no camera, and a public address.
const worried = testDrone(1, ['wifi:10.0.0.1'], { unpolled: false, mavlink: true, pubAddr: 'open.example.net' });

describe('flags cell', () => {
  it.each<[string, DroneRecord, string]>([
    ['an unpolled online drone is all good', testDrone(2, ['wifi:10.0.0.2']), 'All good'],
    ['an offline one with no flags shows a dash', testDrone(3, ['!wifi:10.0.0.3'], { status: 'offline' }), '—'],
  ])('%s', (_, record, text) => {
    render(
      <Frame>
        <FlagsCell record={record} />
      </Frame>,
    );
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('shows two flags and "+N" with the rest as its tooltip; click, Enter and Space toggle', () => {
    const outside = vi.fn();
    render(
      <Frame>
        <div onClick={outside} onKeyDown={outside}>
          <FlagsCell record={worried} terminal="SAT-01" />
        </div>
      </Frame>,
    );
    const toggle = screen.getByRole('button');
    const texts = () => [...toggle.querySelectorAll('.flag')].map((flag) => flag.textContent);
    expect(texts()).toEqual(['SAT-01', 'Public address', '+3']);
    expect(screen.getByText('+3').getAttribute('title')).toBe('No password · SD open · No camera');
    fireEvent.click(toggle);
    expect(texts()).toEqual(['SAT-01', 'Public address', 'No password', 'SD open', 'No camera']);
    fireEvent.keyDown(toggle, { key: 'Enter' });
    expect(texts()).toHaveLength(3);
    fireEvent.keyDown(toggle, { key: ' ' });
    expect(texts()).toHaveLength(5);
    expect(outside).not.toHaveBeenCalled();
  });
});

describe('add-drone dialog', () => {
  function open(add: (input: string) => Promise<unknown> = async () => undefined) {
    const onAdded = vi.fn();
    render(
      <Frame>
        <AddDroneDialog add={add} onAdded={onAdded} onClose={() => {}} />
      </Frame>,
    );
    const field = screen.getByLabelText('Public address') as HTMLInputElement;
    const button = screen.getByRole('button', { name: 'Add drone' }) as HTMLButtonElement;
    return { field, button, onAdded };
  }
  const hint = 'Vuvi keeps checking this hostname or IP until the drone answers';
  const invalid = 'Enter a valid hostname or IP address.';

  it('shows the hint, not an error, for spaces only, and keeps the button disabled', () => {
    const { field, button } = open();
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '   ' } });
    expect(screen.getByText(hint)).toBeTruthy();
    expect(screen.queryByText(invalid)).toBeNull();
    expect(button.disabled).toBe(true);
  });

  it('shows the error for an address that does not normalise', () => {
    const { field, button } = open();
    fireEvent.change(field, { target: { value: 'pilot@drone.example.net' } });
    expect(screen.getByText(invalid)).toBeTruthy();
    expect(screen.queryByText(hint)).toBeNull();
    expect(button.disabled).toBe(true);
  });

  it('adds on Enter while busy reading "Adding", then hands over the normalised host', async () => {
    let finish: () => void = () => {};
    const add = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { field, onAdded } = open(add);
    fireEvent.change(field, { target: { value: ' HTTP://Drone-7.Example.NET.:8080/status ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(add).toHaveBeenCalledWith(' HTTP://Drone-7.Example.NET.:8080/status ');
    const busy = screen.getByRole('button', { name: 'Adding' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(add).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    expect(onAdded).toHaveBeenCalledWith('drone-7.example.net');
  });

  it.each<[string, unknown, string]>([
    ['a core text, without its "Error:"', new Error('Error: the drone returned no usable route'), 'Could not add this drone: the drone returned no usable route'],
    ['a catalogue key, in words', new Error('noWorkspaceYet'), 'Could not add this drone: '],
  ])('shows a failure as %s, stays open and clears it on editing', async (_, failure, shown) => {
    const { field, button, onAdded } = open(async () => {
      throw failure;
    });
    fireEvent.change(field, { target: { value: 'drone-7.example.net' } });
    await act(async () => fireEvent.click(button));
    const error = screen.getByText((text) => text.startsWith(shown));
    expect(error.textContent).not.toContain('noWorkspaceYet');
    expect(onAdded).not.toHaveBeenCalled();
    expect(button.disabled).toBe(false);
    fireEvent.change(field, { target: { value: 'drone-8.example.net' } });
    expect(screen.queryByText((text) => text.startsWith('Could not add'))).toBeNull();
    expect(screen.getByText(hint)).toBeTruthy();
  });
});

describe('fleet panel', () => {
  const six = [1, 2, 3, 4, 5, 6].map((n) => testDrone(n, [`wifi:10.0.0.${n}`]));

  function Panel({ fleet, sweeping = false, onOpen = () => {} }: { fleet: readonly DroneRecord[]; sweeping?: boolean; onOpen?: (uuid: string) => void }) {
    const [selection, setSelection] = useState<readonly string[]>([]);
    return (
      <Frame>
        <FleetPanel
          fleet={fleet}
          sweeping={sweeping}
          noNetworks={false}
          names={{}}
          preferences={{}}
          onPreference={() => {}}
          inputs={NO_UPDATE_INPUTS}
          terminals={new Map()}
          selection={selection}
          onSelection={(change) => setSelection(change)}
          onOpen={onOpen}
          onAddDrone={() => {}}
        />
      </Frame>
    );
  }
  const rows = () => document.querySelectorAll('tbody .fleet-row');

  // jsdom lays nothing out: the expanded table's scroll box and its rows get real heights here.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function height(this: HTMLElement) {
      return this.classList.contains('fleet-table--expanded') ? 600 : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function height(this: HTMLElement) {
      return this.classList.contains('fleet-row') ? 58 : 0;
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it('lists 5 of 6 drones until "Show all 6"; "Show fewer" folds them; the choice is remembered', () => {
    render(<Panel fleet={six} />);
    expect(rows()).toHaveLength(5);
    fireEvent.click(screen.getByRole('button', { name: 'Show all 6' }));
    expect(rows()).toHaveLength(6);
    expect(localStorage.getItem('kalveron-link.ui.fleet.expanded')).toBe('true');
    cleanup();
    render(<Panel fleet={six} />);
    expect(rows()).toHaveLength(6);
    fireEvent.click(screen.getByRole('button', { name: 'Show fewer' }));
    expect(rows()).toHaveLength(5);
  });

  it('draws only the rows in view of a long expanded list', () => {
    localStorage.setItem('kalveron-link.ui.fleet.expanded', 'true');
    const many = Array.from({ length: 500 }, (_, n) => ({ ...testDrone(n, [`wifi:10.0.${n >> 8}.${n & 255}`]), uuid: `drone-${n}` }));
    render(<Panel fleet={many} />);
    expect(screen.getByRole('button', { name: 'Show fewer' })).toBeTruthy();
    expect(rows().length).toBeGreaterThan(5);
    expect(rows().length).toBeLessThan(40);
    expect(document.querySelector('.fleet-table__spacer')).not.toBeNull();
  });

  it('opens the drawer from the row, by click, Enter or Space, but not from its box or flags', () => {
    const onOpen = vi.fn();
    const worriedToo = { ...worried, uuid: 'b'.repeat(32) };
    render(<Panel fleet={[six[0] as DroneRecord, worriedToo]} onOpen={onOpen} />);
    const [first, second] = [...rows()] as HTMLElement[];
    fireEvent.click(within(first as HTMLElement).getByText('All good'));
    expect(onOpen).toHaveBeenLastCalledWith(six[0]?.uuid);
    fireEvent.keyDown(second as HTMLElement, { key: 'Enter' });
    expect(onOpen).toHaveBeenLastCalledWith(worriedToo.uuid);
    fireEvent.keyDown(first as HTMLElement, { key: ' ' });
    expect(onOpen).toHaveBeenLastCalledWith(six[0]?.uuid);
    onOpen.mockClear();
    // Keys pressed on the row's own controls are theirs.
    fireEvent.keyDown(within(first as HTMLElement).getByRole('checkbox'), { key: ' ' });
    fireEvent.click(within(first as HTMLElement).getByRole('checkbox'));
    fireEvent.click(within(second as HTMLElement).getByText('+2'));
    expect(onOpen).not.toHaveBeenCalled();
    expect(screen.getByText('1 selected')).toBeTruthy();
    expect(first?.className).toContain('fleet-row--selected');
  });

  it('selects only the filtered drones; lifting the filter keeps them selected and half-ticks the box', () => {
    render(<Panel fleet={six} />);
    const target = six[2] as DroneRecord;
    fireEvent.change(screen.getByLabelText('Search drones...'), { target: { value: target.id.toLowerCase() } });
    expect(rows()).toHaveLength(1);
    const all = screen.getByLabelText('Select all') as HTMLInputElement;
    fireEvent.click(all);
    expect(all.checked).toBe(true);
    // The count stands in for the filters, with the link that lifts them beside it.
    expect(screen.getByText('1 selected')).toBeTruthy();
    expect(screen.queryByLabelText('Search drones...')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(rows()).toHaveLength(5);
    expect(screen.getByText('1 selected')).toBeTruthy();
    expect(all.checked).toBe(false);
    expect(all.indeterminate).toBe(true);
    const ticked = [...rows()].filter((row) => (row.querySelector('input[type="checkbox"]') as HTMLInputElement).checked);
    expect(ticked.map((row) => row.getAttribute('data-uuid'))).toEqual([target.uuid]);
    // Ticking the half-ticked box takes every listed drone; unticking clears.
    fireEvent.click(all);
    expect(screen.getByText('6 selected')).toBeTruthy();
    fireEvent.click(all);
    expect(screen.getByLabelText('Search drones...')).toBeTruthy();
  });

  it.each<[string, readonly DroneRecord[], boolean, string]>([
    ['while sweeping', [], true, 'Looking for drones...'],
    ['with no drones at all', [], false, 'No drones answered on the networks searched.'],
  ])('says why the table is empty %s', (_, fleet, sweeping, text) => {
    render(<Panel fleet={fleet} sweeping={sweeping} />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('says when no drone matches the filters', () => {
    render(<Panel fleet={six} />);
    fireEvent.change(screen.getByLabelText('Search drones...'), { target: { value: 'no such drone' } });
    expect(screen.getByText('No drones match this filter.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Show all/ })).toBeNull();
  });
});
