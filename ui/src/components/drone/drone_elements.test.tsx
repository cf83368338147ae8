import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, useNavigate } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Connection } from '../../fleet/drone_record';
import { fleetCore } from '../../fleet/fleet_core';
import { namesStore } from '../../fleet/names_store';
import { LanguageProvider } from '../../i18n/language';
import { translate } from '../../i18n/translate';
import { currentToast } from '../toast';
import { BatteryCell, batteryCellTone, batteryMeterTone } from './battery_bar';
import { ConnectionChips, chipAddress, chipTitle } from './connection_chips';
import { InlineRename } from './inline_rename';
import { lastSeenText } from './last_seen';
import { ModuleBadges } from './module_badges';
import { droneFixture } from './testing/drone_fixture';

const t = (key: Parameters<typeof translate>[1], values?: Parameters<typeof translate>[2]) => translate('EN', key, values);

function renderHere(ui: ReactNode) {
  return render(
    <LanguageProvider>
      <MemoryRouter initialEntries={['/overview']}>{ui}</MemoryRouter>
    </LanguageProvider>,
  );
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('last seen and battery', () => {
  it.each([
    [0, '0 min ago'],
    [59, '59 min ago'],
    [60, '1 h ago'],
    [89, '1 h ago'],
    [90, '2 h ago'],
  ])('%i minutes read "%s"', (minutes, text) => {
    expect(lastSeenText(t, minutes)).toBe(text);
  });

  it.each([
    [60, 'ok', 'warn'],
    [61, 'ok', 'ok'],
    [59, 'warn', 'warn'],
    [35, 'warn', 'warn'],
    [34, 'crit', 'warn'],
  ])('%i%%: the table bar is %s, the card meter %s', (percent, cell, meter) => {
    expect(batteryCellTone(percent)).toBe(cell);
    expect(batteryMeterTone(percent)).toBe(meter);
  });

  it.each([
    [{ battery: null, packAttached: false }, 'No battery pack attached'],
    [{ battery: null }, 'This build reports no battery'],
  ])('an unknown battery shows "—" and why', (changes, why) => {
    renderHere(<BatteryCell record={droneFixture(changes)} />);
    expect(screen.getByText('—').getAttribute('title')).toBe(why);
  });
});

describe('connection chips', () => {
  const ethernet: Connection = { kind: 'ethernet', address: '10.0.0.7', latencyMs: 4, reachable: true, iface: 'eth0' };
  const wifiDown: Connection = { kind: 'wifi', address: '192.168.4.7', latencyMs: 3, reachable: false };
  const publicLong: Connection = { kind: 'public', address: 'kite-07.fleet.example', latencyMs: 0, reachable: true };

  it.each([
    [publicLong, 'kite-07.fl...'],
    [{ ...publicLong, address: 'kite.example' }, 'kite.example'],
    [{ ...ethernet, address: 'drone-0007.example.lan' }, 'drone-0007.example.lan'],
  ])('shows %o as %s', (connection, shown) => {
    expect(chipAddress(connection)).toBe(shown);
  });

  it('titles a chip with kind, interface, address and, when down, Offline', () => {
    expect(chipTitle(t, ethernet)).toBe('Ethernet · eth0 · 10.0.0.7');
    expect(chipTitle(t, wifiDown)).toBe('Wi-Fi · 192.168.4.7 · (Offline)');
  });

  it('highlights the route in use, disables unreachable ones, and a reachable click picks it without reaching the row', () => {
    const onChoose = vi.fn();
    const onRow = vi.fn();
    const record = droneFixture({ connections: [ethernet, wifiDown, publicLong] });
    renderHere(
      <div onClick={onRow}>
        <ConnectionChips record={record} preference="wifi" onChoose={onChoose} />
      </div>,
    );
    const [eth, wifi, pub] = screen.getAllByRole('button') as HTMLButtonElement[];
    // Wi-Fi is preferred but down: the first reachable route is used.
    expect(eth?.classList.contains('conn-chip--active')).toBe(true);
    expect(wifi?.disabled).toBe(true);
    fireEvent.click(wifi!);
    fireEvent.click(pub!);
    expect(onChoose.mock.calls).toEqual([['public']]);
    expect(onRow).not.toHaveBeenCalled();
  });
});

describe('module badges', () => {
  it('shows at most the limit and how many more', () => {
    const record = droneFixture({ modules: ['helmor', 'drovik', 'carrun', 'sevrin'] });
    renderHere(<ModuleBadges record={record} preference="auto" limit={3} />);
    expect(screen.getAllByRole('button').map((badge) => badge.textContent)).toEqual(['Helmor', 'Drovik', 'Carrun']);
    expect(screen.getByText('+1').getAttribute('title')).toBe('Sevrin');
  });

  it('opens a module page over the chosen route, and says so when that fails', async () => {
    const open = vi.spyOn(fleetCore, 'openModule').mockRejectedValue(new Error('error sending request'));
    renderHere(<ModuleBadges record={droneFixture({ modules: ['drovik'] })} preference="wifi" />);
    const badge = screen.getByRole('button', { name: 'Drovik' });
    expect(badge.getAttribute('title')).toBe('Drovik — 192.168.4.7:8000');
    fireEvent.click(badge);
    expect(open).toHaveBeenCalledWith('192.168.4.7', 8000);
    await waitFor(() =>
      expect(currentToast()?.text).toBe('Could not open 192.168.4.7:8000 — error sending request'),
    );
  });

  it('is disabled without a reachable route', () => {
    const open = vi.spyOn(fleetCore, 'openModule');
    const record = droneFixture({
      modules: ['helmor'],
      connections: [{ kind: 'wifi', address: '192.168.4.7', latencyMs: 3, reachable: false }],
    });
    renderHere(<ModuleBadges record={record} preference="auto" />);
    const badge = screen.getByRole('button', { name: 'Helmor' }) as HTMLButtonElement;
    expect(badge.disabled).toBe(true);
    expect(badge.getAttribute('title')).toBe('Helmor');
    fireEvent.click(badge);
    expect(open).not.toHaveBeenCalled();
  });
});

describe('inline rename', () => {
  const uuid = 'f00dfeedf00dfeedf00dfeedf00dfeed';
  const record = droneFixture({ uuid, name: 'Kite-101' });

  function startEditing(): HTMLInputElement {
    fireEvent.click(screen.getByRole('button', { name: 'Kite-101' }));
    const field = screen.getByRole('textbox') as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 'Kite-101'.length]);
    return field;
  }

  afterEach(() => act(() => namesStore.rename(uuid, '')));

  it('keeps a changed name on Enter and drops it on Escape', () => {
    const rename = vi.spyOn(namesStore, 'rename');
    renderHere(<InlineRename record={record} />);
    let field = startEditing();
    fireEvent.change(field, { target: { value: '  <Falcon> ' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(rename).not.toHaveBeenCalled();

    field = startEditing();
    fireEvent.change(field, { target: { value: '  <Falcon> ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(rename).toHaveBeenCalledTimes(1);
    expect(namesStore.getSnapshot()[uuid]).toBe('<Falcon>');
    expect(screen.getByRole('button').textContent).toBe('<Falcon>');
  });

  it('leaves an unchanged name alone on blur, and drops the edit when the page changes', () => {
    const rename = vi.spyOn(namesStore, 'rename');
    let navigate: (to: string) => void = () => undefined;
    function Navigator() {
      navigate = useNavigate();
      return null;
    }
    renderHere(
      <>
        <Navigator />
        <InlineRename record={record} />
      </>,
    );
    fireEvent.blur(startEditing());
    expect(screen.queryByRole('textbox')).toBeNull();

    fireEvent.change(startEditing(), { target: { value: 'Osprey' } });
    act(() => navigate('/map'));
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(rename).not.toHaveBeenCalled();
  });
});
