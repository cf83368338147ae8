import { cleanup, render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCloud } from '../../cloud/testing/fake_cloud';
import type { MenuEntry } from '../../components/action_menu';
import type { DroneRecord } from '../../fleet/drone_record';
import { NO_UPDATE_INPUTS } from '../../fleet/update_availability';
import { LanguageProvider } from '../../i18n/language';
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

function table(rows: readonly DroneRecord[], rowActions: (record: DroneRecord) => readonly MenuEntry[]) {
  const props: FleetTableProps = {
    rows,
    expanded: false,
    selection: new Set(),
    selectAll: 'none',
    onToggleAll: () => undefined,
    onToggle: () => undefined,
    onOpen: () => undefined,
    preferences: {},
    onPreference: () => undefined,
    inputs: NO_UPDATE_INPUTS,
    terminals: new Map(),
    rowActions,
    empty: null,
  };
  return (
    <Frame>
      <FleetTable {...props} />
    </Frame>
  );
}

describe('fleet table row menus', () => {
  it('builds a row menu once per record while the builder stays, afresh for a new record or builder', () => {
    const menu = (record: DroneRecord): MenuEntry[] => [{ kind: 'item', key: 'open', label: record.id, onSelect: () => undefined }];
    const build = vi.fn(menu);
    const { rerender } = render(table(drones, build));
    expect(build).toHaveBeenCalledTimes(3);

    // Drawn again with the same records (as scrolling the long list does): no menu is built, so no row redraws.
    rerender(table(drones, build));
    expect(build).toHaveBeenCalledTimes(3);

    const polled = { ...(drones[1] as DroneRecord), battery: 41 };
    rerender(table([drones[0] as DroneRecord, polled, drones[2] as DroneRecord], build));
    expect(build).toHaveBeenCalledTimes(4);
    expect(build).toHaveBeenLastCalledWith(polled);

    const another = vi.fn(menu);
    rerender(table(drones, another));
    expect(another).toHaveBeenCalledTimes(3);
  });
});
