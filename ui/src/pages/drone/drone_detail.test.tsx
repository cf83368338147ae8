import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { DroneRecord } from '../../fleet/drone_record';
import { NO_UPDATE_INPUTS, type UpdateInputs } from '../../fleet/update_availability';
import { LanguageProvider } from '../../i18n/language';
import { DroneDetail, type DroneDetailProps } from './drone_detail';

beforeEach(() => localStorage.clear());
afterEach(cleanup);

function show(record: DroneRecord, extra: Partial<DroneDetailProps> = {}) {
  const handlers = { onPreference: vi.fn(), onDevice: vi.fn(), onOperation: vi.fn(), onManage: vi.fn() };
  const view = (r: DroneRecord) => (
    <LanguageProvider>
      <DroneDetail record={r} preference="auto" inputs={NO_UPDATE_INPUTS} {...handlers} {...extra} />
    </LanguageProvider>
  );
  const result = render(view(record));
  const row = (label: string) => screen.getByText(label, { selector: 'dt' }).parentElement as HTMLElement;
  const section = (title: string) => screen.getByRole('region', { name: title });
  return { ...handlers, row, section, rerender: (r: DroneRecord) => result.rerender(view(r)) };
}

describe('drone detail', () => {
  it('without a public address: "Off" and Generate; with one, its lifetime; it follows the record', () => {
    const record = droneFixture();
    const { row, onOperation, rerender } = show(record);
    expect(row('Public address').textContent).toContain('Off');
    fireEvent.click(within(row('Public address')).getByRole('button', { name: 'Generate' }));
    expect(onOperation).toHaveBeenLastCalledWith('pubOpen', record.uuid);

    rerender({ ...record, pubAddr: 'relay.example.net', pubExpiresMin: 90 });
    const lifetime = within(row('Public address')).getByText('2 h');
    expect(lifetime.getAttribute('title')).toBe('expires in 2 h');
    fireEvent.click(within(row('Public address')).getByRole('button', { name: 'Remove' }));
    expect(onOperation).toHaveBeenLastCalledWith('pubClose', record.uuid);

    rerender({ ...record, pubAddr: 'relay.example.net', pubExpiresMin: null });
    expect(within(row('Public address')).getByText('No limit')).toBeTruthy();
  });

  it.each<[string, Partial<DroneRecord>, string[], string[]]>([
    ['no password', { password: false }, ['Not set'], ['Set']],
    ['a password, unlocked here', { password: true, uiUnlocked: true }, ['Set', 'unlocked'], ['Remove']],
    ['a password, locked', { password: true, uiUnlocked: false }, ['Set', 'locked'], ['Unlock', 'Remove']],
  ])('password row: %s', (_, changes, texts, buttons) => {
    const { row } = show(droneFixture(changes));
    const password = row('Password');
    for (const text of texts) expect(within(password).getByText(text)).toBeTruthy();
    expect(within(password).getAllByRole('button').map((button) => button.textContent)).toEqual(buttons);
  });

  it.each<[boolean, string, string, string]>([
    [true, 'Locked', 'Unlock', 'sdUnlock'],
    [false, 'Unlocked', 'Lock', 'sdLock'],
  ])('SD card locked %s', (sdLocked, text, button, op) => {
    const record = droneFixture({ sdLocked });
    const { row, onOperation } = show(record);
    expect(within(row('SD card')).getByText(text)).toBeTruthy();
    fireEvent.click(within(row('SD card')).getByRole('button', { name: button }));
    expect(onOperation).toHaveBeenCalledWith(op, record.uuid);
  });

  it('builds per module with the update tag; a discovered drone has no Build row', () => {
    const inputs: UpdateInputs = { installed: {}, latest: { helmor: { name: 'Helmor 3.2.0 Steady Hand', released: '2026-07-28' } } };
    const record = droneFixture({ builds: { helmor: '3.2.0', drovik: '1.7.9' }, buildDate: '2026-05-01' });
    const { row, onManage } = show(record, { inputs });
    const builds = row('Build');
    expect(builds.textContent).toContain('Helmor 3.2.0 Steady Hand');
    expect(builds.textContent).toContain('Drovik 1.7.9 Lantern');
    const tags = within(builds).getAllByRole('button', { name: 'Update' });
    expect(tags).toHaveLength(1);
    fireEvent.click(tags[0]!);
    expect(onManage).toHaveBeenCalledWith('update', record.uuid);
    cleanup();
    show(droneFixture({ builds: {} }));
    expect(screen.queryByText('Build', { selector: 'dt' })).toBeNull();
  });

  it('battery: "No battery pack attached" instead of a dash', () => {
    const { row } = show(droneFixture({ battery: null, packAttached: false }));
    expect(row('Battery').querySelector('dd')?.textContent).toBe('No battery pack attached');
  });

  it('no reachable route: "No reachable route" and module buttons that cannot open', () => {
    const record = droneFixture({
      connections: [{ kind: 'wifi', address: '192.168.4.7', latencyMs: 12, reachable: false }],
    });
    const { section } = show(record);
    expect(within(section('Connections')).getByText('No reachable route')).toBeTruthy();
    const open = within(section('Quick actions')).getAllByRole('button') as HTMLButtonElement[];
    expect(open.map((button) => [button.textContent, button.disabled, button.title])).toEqual([
      ['Open Helmor', true, 'No reachable route'],
      ['Open Drovik', true, 'No reachable route'],
    ]);
  });

  it('routed via the chosen address; module buttons name the address they open', () => {
    const { section } = show(droneFixture());
    expect(within(section('Connections')).getByText('Routed via')).toBeTruthy();
    expect(section('Connections').querySelector('.drone-detail__route')?.textContent).toBe('Routed via10.0.0.7');
    expect(within(section('Quick actions')).getByRole('button', { name: 'Open Drovik' }).title).toBe('10.0.0.7:8000');
  });

  it('device controls and manage actions hand over to the page', () => {
    const record = droneFixture({ sdLocked: true, camera: false });
    const { section, onDevice, onOperation, onManage } = show(record);
    const device = section('Device');
    fireEvent.click(within(device).getByRole('button', { name: 'Reboot' }));
    fireEvent.click(within(device).getByRole('button', { name: 'Unlock' }));
    expect((within(device).getByRole('button', { name: 'Camera' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(device).getByRole('button', { name: 'Shut down' }));
    expect(onDevice.mock.calls).toEqual([
      ['reboot', record.uuid],
      ['lock', record.uuid],
    ]);
    expect(onOperation).toHaveBeenCalledWith('shutdown', record.uuid);

    const manage = section('Manage');
    expect((within(manage).getByRole('button', { name: 'Helmor config' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(manage).getByRole('button', { name: 'Install build' }));
    fireEvent.click(within(manage).getByRole('button', { name: 'Remove' }));
    expect(onManage.mock.calls).toEqual([
      ['install', record.uuid],
      ['remove', record.uuid],
    ]);
  });

  it('twelve telemetry tiles with signed attitude, and the coordinates line', () => {
    const { section } = show(droneFixture({ rollDeg: 5, pitchDeg: -3, vspeedMs: 0, altitudeM: 40 }));
    const tiles = within(section('Telemetry summary')).getAllByRole('listitem');
    expect(tiles).toHaveLength(12);
    const byLabel = Object.fromEntries(tiles.map((tile) => [tile.firstChild?.textContent, tile.lastChild?.textContent]));
    expect(byLabel).toMatchObject({ Roll: '+5°', Pitch: '-3°', 'Vert. speed': '0m/s', Altitude: '40m', Throttle: '—%' });
    expect(section('Coordinates').querySelector('p')?.textContent).toBe('50.4500, 30.5200 · 40 m AGL');
  });
});
