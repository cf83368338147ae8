import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCloud } from '../../cloud/testing/fake_cloud';
import type { MenuEntry } from '../../components/action_menu';
import { StatusPill } from '../../components/status_pill';
import type { DroneRecord } from '../../fleet/drone_record';
import { NO_UPDATE_INPUTS } from '../../fleet/update_availability';
import { LanguageProvider } from '../../i18n/language';
import { sameForRow } from './fleet_row';
import { FleetTable, type FleetTableProps } from './fleet_table';
import { testDrone } from './test_drones';

beforeEach(() => {
  localStorage.clear();
  installFakeCloud(() => ({ status: 200, body: { names: {} } }));
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function Frame({ children }: { children: ReactNode }) {
  return (
    <LanguageProvider>
      <MemoryRouter>{children}</MemoryRouter>
    </LanguageProvider>
  );
}

const drones = [1, 2, 3].map((n) => testDrone(n, [`wifi:10.0.0.${n}`]));

// The page's own state and handlers stay the same objects from one render to the next.
const pageState = {
  expanded: false,
  selection: new Set<string>(),
  selectAll: 'none',
  onToggleAll: () => undefined,
  onToggle: () => undefined,
  onOpen: () => undefined,
  preferences: {},
  onPreference: () => undefined,
  inputs: NO_UPDATE_INPUTS,
  terminals: new Map<string, string>(),
} as const;

function table(rows: readonly DroneRecord[], rowActions: (record: DroneRecord) => readonly MenuEntry[]) {
  const props: FleetTableProps = {
    ...pageState,
    rows,
    rowActions,
    empty: null,
  };
  return (
    <Frame>
      <FleetTable {...props} />
    </Frame>
  );
}

// Counts row redraws: every row draws one status pill.
vi.mock('../../components/status_pill', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../components/status_pill')>();
  return { ...original, StatusPill: vi.fn(original.StatusPill) };
});

describe('fleet table row menus', () => {
  it('builds a menu only when it opens, from the latest builder, and a new builder redraws no row', () => {
    const first = vi.fn((record: DroneRecord): MenuEntry[] => [{ kind: 'item', key: 'a', label: `first ${record.id}`, onSelect: () => undefined }]);
    const { rerender } = render(table(drones, first));
    expect(first).not.toHaveBeenCalled();

    vi.mocked(StatusPill).mockClear();
    const chosen = vi.fn();
    const latest = vi.fn((record: DroneRecord): MenuEntry[] => [{ kind: 'item', key: 'b', label: `latest ${record.id}`, onSelect: chosen }]);
    rerender(table(drones, latest));
    expect(StatusPill).not.toHaveBeenCalled();

    const second = drones[1] as DroneRecord;
    fireEvent.click(within(rowOf(second)).getByRole('button', { name: 'Row actions' }));
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledWith(second);
    fireEvent.click(screen.getByRole('menuitem', { name: `latest ${second.id}` }));
    expect(chosen).toHaveBeenCalledTimes(1);
  });
});

// A polled drone with telemetry, position and settings, none of it worrying.
const polled = testDrone(4, ['wifi:10.0.0.4', 'ethernet:10.1.0.4'], {
  unpolled: false,
  mavlink: true,
  password: true,
  sdLocked: true,
  camera: true,
  modules: ['helmor', 'drovik'],
  maps: 'region-a',
  builds: { helmor: 'helmor-2026.11.02' },
  battery: 64,
  tempC: 41.5,
  cpuPct: 23,
  altitudeM: 120,
  vspeedMs: 1.2,
  rollDeg: 3,
  pitchDeg: -2,
  headingDeg: 270,
  speedMs: 8.4,
  voltageV: 24.1,
  currentA: 11.2,
  throttlePct: 55,
  flightMin: 12,
  lat: 50.45,
  lng: 30.52,
  configValues: { rate: '50' },
  configFields: [{ key: 'rate', type: 'number' }],
});

/** The row's markup and, opened, its menu's. */
function drawn(record: DroneRecord): string {
  const menu = (shown: DroneRecord): MenuEntry[] => [
    { kind: 'item', key: 'sd', label: shown.sdLocked ? 'Unlock' : 'Lock', disabled: !shown.camera, onSelect: () => undefined },
  ];
  const { unmount } = render(table([record], menu));
  const row = rowOf(record);
  const markup = row.outerHTML;
  fireEvent.click(within(row).getByRole('button', { name: 'Row actions' }));
  const opened = screen.getByRole('menu').outerHTML;
  unmount();
  return markup + opened;
}

function rowOf(record: DroneRecord): HTMLElement {
  const row = document.querySelector<HTMLElement>(`tr[data-uuid="${record.uuid}"]`);
  if (row === null) throw new Error(`no row for ${record.uuid}`);
  return row;
}

describe('fleet row redraws', () => {
  // Every field the row leaves out, changed: the row must look the same, or leaving it out hides a change.
  const unshown: [string, Partial<DroneRecord>][] = [
    ['temperature below the flag', { tempC: 55 }],
    ['processor load', { cpuPct: 97 }],
    ['altitude', { altitudeM: 15 }],
    ['climb', { vspeedMs: -3 }],
    ['roll', { rollDeg: 20 }],
    ['pitch', { pitchDeg: 9 }],
    ['heading', { headingDeg: 10 }],
    ['speed', { speedMs: 0 }],
    ['voltage', { voltageV: 21.7 }],
    ['current', { currentA: 30 }],
    ['throttle', { throttlePct: 90 }],
    ['flight time', { flightMin: 40 }],
    ['position', { lat: 48.1, lng: 11.5 }],
    ['predicted position', { noGps: true, pred: { lat: 48.1, lng: 11.5 } }],
    ['schematic position', { pos: { x: 0.9, y: 0.1 } }],
    ['setting values', { configValues: { rate: '10' } }],
    ['settings schema', { configFields: [] }],
    ['link quality above the flag', { linkQuality: 55 }],
    ['route latency', { connections: polled.connections.map((c) => ({ ...c, latencyMs: 480 })) }],
  ];
  it.each(unshown)('%s: drawn alike, and not redrawn', (_, patch) => {
    const changed = { ...polled, ...patch };
    expect(drawn(changed)).toBe(drawn(polled));
    expect(sameForRow(polled, changed)).toBe(true);
  });

  const shown: [string, Partial<DroneRecord>][] = [
    ['battery', { battery: 63 }],
    ['no battery', { battery: null }],
    ['temperature over the flag', { tempC: 65 }],
    ['name', { name: 'Other name' }],
    ['offline', { status: 'offline', lastSeenMin: 3 }],
    ['minutes since seen', { lastSeenMin: 7 }],
    ['a route more', { connections: [...polled.connections, { kind: 'lan', address: '10.2.0.4', latencyMs: 10, reachable: true }] }],
    ['a route down', { connections: [{ kind: 'wifi', address: '10.0.0.4', latencyMs: 10, reachable: false }] }],
    ['SD card', { sdLocked: false }],
    ['camera', { camera: false }],
    ['modules', { modules: ['helmor'] }],
    ['build', { builds: { helmor: 'helmor-2026.12.01' } }],
    ['public address', { pubAddr: 'open.example.net' }],
    ['link quality under the flag', { linkQuality: 10 }],
    ['field the row does not know yet', { later: 1 } as Partial<DroneRecord>],
  ];
  it.each(shown)('%s: redrawn', (_, patch) => {
    expect(sameForRow(polled, { ...polled, ...patch })).toBe(false);
  });

  it('a copy with equal fields is the same row, new arrays and all', () => {
    const copy = { ...polled, connections: polled.connections.map((c) => ({ ...c })), modules: [...polled.modules] };
    expect(sameForRow(polled, copy)).toBe(true);
  });

  it('redraws only the rows whose shown fields changed, whatever else a poll replaced', () => {
    const rows = [polled, { ...polled, uuid: 'b'.repeat(32), id: 'BBBBBBBB' }, { ...polled, uuid: 'c'.repeat(32), id: 'CCCCCCCC' }];
    const build = () => [];
    const { rerender } = render(table(rows, build));
    vi.mocked(StatusPill).mockClear();
    const [a, b, c] = rows as [DroneRecord, DroneRecord, DroneRecord];
    rerender(table([{ ...a, lat: 1, tempC: 42 }, { ...b, battery: 12 }, { ...c }], build));
    expect(StatusPill).toHaveBeenCalledTimes(1);
    expect(rowOf(b).querySelector('.battery-cell__value')?.textContent).toBe('12%');
  });
});
