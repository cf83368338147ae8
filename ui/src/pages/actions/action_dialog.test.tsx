import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CloudBuild, SavedConfig } from '../../cloud/cloud_api';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { DroneRecord } from '../../fleet/drone_record';
import type { UpdateInputs } from '../../fleet/update_availability';
import { LanguageProvider } from '../../i18n/language';
import { ActionDialog } from './action_dialog';
import type { ActionRequest, QueueEntry, WriteOutcome } from './action_request';
import { createConfigStore } from './config_store';

afterEach(cleanup);

const BUILDS: CloudBuild[] = [
  { name: 'Helmor 3.2.0 Steady Hand', released: '2026-07-28', updated: null, key: 'hm-320' },
  { name: 'Drovik 1.8.3', released: '2026-07-15', updated: null, key: 'dv-183' },
];

function drone(n: number, changes: Partial<DroneRecord> = {}): DroneRecord {
  const uuid = String(n).repeat(32);
  return droneFixture({
    uuid,
    id: `D${n}`,
    name: `Drone ${n}`,
    sdLocked: false,
    connections: [{ kind: 'ethernet', address: `10.0.0.${n}`, latencyMs: 3, reachable: true }],
    ...changes,
  });
}

type SaveConfig = (id: string | null, name: string) => Promise<{ id: string; name: string }>;

async function configs(saved: SavedConfig[] = [], save: SaveConfig = async (id, name) => ({ id: id ?? `cfg-${name}`, name })) {
  const store = createConfigStore(
    { list: async () => saved, save: async (_ws, id, name) => save(id, name), remove: async () => undefined },
    { activeWorkspace: () => 'ws', addChangeListener: () => () => undefined },
  );
  await store.fetch(true);
  return store;
}

async function open(
  request: ActionRequest,
  fleet: DroneRecord[],
  options: { inputs?: UpdateInputs; saved?: SavedConfig[]; save?: SaveConfig; outcomes?: (ids: readonly string[]) => WriteOutcome[] } = {},
) {
  const confirmed: QueueEntry[][] = [];
  const given: QueueEntry[] = [];
  const store = await configs(options.saved, options.save);
  const view = (children: ReactNode) => <LanguageProvider>{children}</LanguageProvider>;
  const dialog = (fleet: DroneRecord[]) =>
    view(
      <ActionDialog
        request={request}
        fleet={fleet}
        names={{}}
        inputs={options.inputs ?? { installed: {}, latest: {} }}
        builds={BUILDS}
        preferenceOf={(record) => record.access}
        onConfirm={async (entries) => {
          confirmed.push(entries);
        }}
        onClose={vi.fn()}
        onGiveValue={async (entry) => {
          given.push(entry);
          const ids = entry.configApply?.to ?? [];
          return options.outcomes?.(ids) ?? ids.map((id) => ({ id, ok: true }));
        }}
        store={store}
        fetchBuilds={async () => BUILDS}
      />,
    );
  const { rerender } = render(dialog(fleet));
  return { confirmed, given, store, refleet: (next: DroneRecord[]) => rerender(dialog(next)) };
}

async function choose(list: string, option: string) {
  fireEvent.click(screen.getByRole('combobox', { name: list }));
  fireEvent.click(await screen.findByRole('option', { name: option }));
}

const dialog = () => within(screen.getByRole('dialog'));

describe('install dialog', () => {
  it('installs on the ticked eligible drones with the settings of the chosen drone', async () => {
    const source = drone(1, { configValues: { 'zoom.middle': '2', 'manage.serial': 'S1' }, config: 'f1' });
    const fleet = [source, drone(2), drone(3, { sdLocked: true })];
    const { confirmed } = await open({ kind: 'build', targets: ['D3', 'D2', 'D1', 'GONE'], pickTargets: true }, fleet);
    expect(dialog().getByText('SD locked - unlock to install')).toBeTruthy();
    expect(screen.getByText('Applies to 2 drones')).toBeTruthy();
    fireEvent.click(dialog().getByRole('checkbox', { name: 'Drone 2' }));
    expect(screen.getByText('Applies to 1 drone')).toBeTruthy();
    await choose('Configuration', 'Drone 1');
    fireEvent.click(dialog().getByRole('button', { name: 'Install' }));
    await act(async () => undefined);
    expect(confirmed).toEqual([
      [
        {
          title: 'Helmor 3.2.0 Steady Hand → Drone 1',
          detail: 'Install build queued for 1 drone(s)',
          tags: ['D1', 'Helmor 3.2.0 Steady Hand'],
          install: {
            drones: ['D1'],
            build: 'Helmor 3.2.0 Steady Hand',
            key: 'hm-320',
            configSettings: { 'zoom.middle': '2' },
            configFrom: 'D1',
            configName: 'Drone 1',
          },
        },
        { title: 'f1 (D1) → D1', detail: 'Share Helmor config queued for 1 drone(s)', tags: ['f1', 'D1'], kind: 'config' },
      ],
    ]);
  });
});

describe('install dialog: the chosen drones and configuration', () => {
  const ticked = () =>
    dialog()
      .getAllByRole('checkbox')
      .filter((box) => (box as HTMLInputElement).checked)
      .map((box) => box.getAttribute('aria-label'));

  it('ticks a drone that was not yet eligible when it opened once it is, and drops one that stops being eligible', async () => {
    const fleet = [drone(1), drone(2, { sdLocked: true }), drone(3, { status: 'offline' })];
    const { refleet, confirmed } = await open({ kind: 'build', targets: ['D1', 'D2', 'D3'], pickTargets: true }, fleet);
    expect(ticked()).toEqual(['Select all', 'Drone 1']);
    // Drone 2's SD lock lifts a moment later, Drone 1 goes offline; then Drone 1 comes back.
    refleet([drone(1, { status: 'offline' }), drone(2), drone(3, { status: 'offline' })]);
    expect(ticked()).toEqual(['Select all', 'Drone 2']);
    refleet([drone(1), drone(2), drone(3, { status: 'offline' })]);
    expect(ticked()).toEqual(['Drone 2']);
    // Unticking a drone not yet eligible keeps it out when it becomes eligible.
    refleet([drone(1), drone(2), drone(3)]);
    expect(ticked()).toEqual(['Drone 2', 'Drone 3']);
    fireEvent.click(dialog().getByRole('button', { name: 'Install' }));
    await act(async () => undefined);
    expect(confirmed[0]?.[0]?.install?.drones).toEqual(['D2', 'D3']);
  });

  it('keeps a new configuration the service refused as the choice, marked unsaved, and says why', async () => {
    const save: SaveConfig = async () => Promise.reject(new Error('noWorkspaceYet'));
    const { confirmed } = await open({ kind: 'build', targets: ['D1'], pickTargets: true }, [drone(1)], { save });
    await choose('Configuration', '+ New configuration');
    fireEvent.change(screen.getByLabelText('Configuration name'), { target: { value: 'Night ops' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save configuration' }));
    expect((await dialog().findByRole('alert')).textContent).toBe('Could not save Night ops — Create a workspace first.');
    expect(dialog().getByRole('combobox', { name: 'Configuration' }).textContent).toBe('Night ops');
    fireEvent.click(dialog().getByRole('combobox', { name: 'Configuration' }));
    expect((await screen.findByRole('option', { name: /Night ops/ })).textContent).toBe('Night opsnot saved');
    fireEvent.click(dialog().getByRole('button', { name: 'Install' }));
    await act(async () => undefined);
    expect(confirmed[0]?.map((entry) => entry.title)).toEqual(['Helmor 3.2.0 Steady Hand → Drone 1', 'Night ops → D1']);
    expect(confirmed[0]?.[0]?.install?.configName).toBe('Night ops');
  });
});

describe('update dialog', () => {
  it('installs each module build for real on the drones given to that module', async () => {
    const fleet = [drone(1), drone(2, { modules: ['drovik'] })];
    const inputs: UpdateInputs = {
      installed: {},
      latest: { helmor: { name: 'Helmor 3.2.0 Steady Hand', released: '2026-07-28' }, drovik: { name: 'Drovik 1.8.3', released: '2026-07-15' } },
    };
    const { confirmed } = await open({ kind: 'build', update: true, targets: ['D1', 'D2'] }, fleet, { inputs });
    fireEvent.click(dialog().getByRole('button', { name: 'Install' }));
    await act(async () => undefined);
    expect(confirmed[0]?.map((entry) => [entry.title, entry.install?.drones, entry.install?.build])).toEqual([
      ['Helmor 3.2.0 Steady Hand → Drone 1', ['D1'], 'Helmor 3.2.0 Steady Hand'],
      ['Drovik 1.8.3 → Drone 2', ['D2'], 'Drovik 1.8.3'],
    ]);
    // The last module switched on cannot be switched off.
    fireEvent.click(dialog().getByRole('switch', { name: 'Drovik' }));
    expect((dialog().getByRole('switch', { name: 'Helmor' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('share dialog', () => {
  it('copies from the drone it was opened on, which is also the only receiver ticked', async () => {
    const fleet = [drone(1, { configValues: { a: '1' }, config: 'f1' }), drone(2, { configValues: { a: '2' }, config: 'f2' })];
    const { confirmed } = await open({ kind: 'config', targets: ['D2'], source: 'D2' }, fleet);
    expect(dialog().getByRole('heading', { name: 'Share Helmor config' })).toBeTruthy();
    fireEvent.click(dialog().getByRole('button', { name: 'Share' }));
    await act(async () => undefined);
    expect(confirmed[0]?.[0]).toMatchObject({ title: 'f2 (D2) → D2', tags: ['D2', 'D2'], configCopy: { from: 'D2', to: ['D2'] } });
  });

  it('lets the file dropped after a saved configuration win, and says so', async () => {
    const fleet = [drone(1), drone(2)];
    const { confirmed } = await open({ kind: 'config', targets: ['D1', 'D2'] }, fleet, {
      saved: [{ id: 'c1', name: 'Survey', settings: { 'zoom.middle': '3' } }],
    });
    expect(screen.getByText('Pick where the values come from — a drone, a saved configuration, or a file.')).toBeTruthy();
    await choose('Copy from', 'Survey');
    expect(dialog().getByRole('heading', { name: 'Apply configuration' })).toBeTruthy();

    const file = new File(['zoom.middle=5\nwifi.ssid=field\n'], 'field.cfg');
    fireEvent.drop(dialog().getByRole('button', { name: 'Drop a file here, or click to browse' }), { dataTransfer: { files: [file] } });
    await screen.findByText('field.cfg');
    expect(dialog().getByRole('heading', { name: 'Apply settings file' })).toBeTruthy();
    fireEvent.click(dialog().getByRole('button', { name: 'Apply' }));
    await act(async () => undefined);
    expect(confirmed[0]).toEqual([
      {
        title: 'field.cfg → D1, D2',
        detail: 'Share Helmor config queued for 2 drone(s)',
        tags: ['From this workstation', 'D1', 'D2'],
        configApply: { settings: { 'zoom.middle': '5', 'wifi.ssid': 'field' }, to: ['D1', 'D2'] },
      },
    ]);

    fireEvent.click(dialog().getByRole('button', { name: 'Remove file' }));
    expect(dialog().getByRole('heading', { name: 'Apply configuration' })).toBeTruthy();
  });

  it('refuses a file of another kind with the accepted list', async () => {
    await open({ kind: 'config', targets: ['D1'] }, [drone(1)]);
    fireEvent.drop(dialog().getByRole('button', { name: 'Drop a file here, or click to browse' }), {
      dataTransfer: { files: [new File(['a=1'], 'drone.ini')] },
    });
    expect((await screen.findByRole('alert')).textContent).toBe('Not a file this accepts — expected .json, .yaml, .yml, .cfg, .korvane, .txt');
  });

  it('compares the drones, held keys never, and gives a value only to the drones ticked for it, after a confirmation', async () => {
    const fleet = [
      drone(1, { configValues: { 'camera.profile': 'wide', 'zoom.middle': '2', 'manage.serial': 'A' } }),
      drone(2, { configValues: { 'camera.profile': 'thermal', 'zoom.middle': '2', 'manage.serial': 'B' } }),
      drone(3, { configValues: { 'camera.profile': 'thermal', 'zoom.middle': '3' } }),
      drone(4, { configValues: { 'camera.profile': 'wide' }, sdLocked: true }),
      drone(5, { configValues: { 'camera.profile': 'wide' }, status: 'offline' }),
      drone(6, { configValues: { 'camera.profile': 'wide' } }),
    ];
    const { given } = await open({ kind: 'config', targets: ['D1', 'D2', 'D3', 'D4', 'D5', 'D6'], source: 'D1' }, fleet, {
      outcomes: (ids) => ids.map((id) => (id === 'D6' ? { id, ok: false, reason: 'the drone refused the value' } : { id, ok: true })),
    });
    fireEvent.click(dialog().getByRole('button', { name: 'Compare settings' }));
    expect(dialog().getByText('2 settings differ')).toBeTruthy();
    const headers = dialog().getAllByRole('columnheader').map((cell) => cell.textContent);
    expect(headers).toEqual(['Setting', 'Drone 1D1', 'Drone 2D2', 'Drone 3D3', 'Drone 4D4', 'Drone 5D5', 'Drone 6D6']);
    expect(dialog().queryByText('manage.serial')).toBeNull();

    fireEvent.click(dialog().getByRole('button', { name: 'Give camera.profile = thermal from D3 to drones you choose' }));
    await act(async () => undefined);
    expect(given).toEqual([]);
    expect(dialog().getByRole('heading', { name: 'Give camera.profile = thermal from Drone 3' })).toBeTruthy();
    // The source (Drone 1) and the value's own drone are not offered; nothing is ticked.
    const rows = dialog()
      .getAllByRole('checkbox')
      .slice(1)
      .map((box) => [box.getAttribute('aria-label'), (box as HTMLInputElement).checked, (box as HTMLInputElement).disabled]);
    expect(rows).toEqual([
      ['Drone 2', false, true],
      ['Drone 4', false, true],
      ['Drone 5', false, true],
      ['Drone 6', false, false],
    ]);
    expect(dialog().getByText('Already has this value')).toBeTruthy();
    expect(dialog().getByText('SD locked - unlock to share settings')).toBeTruthy();
    expect(dialog().getByText('Offline')).toBeTruthy();
    expect((dialog().getByRole('button', { name: 'Give to 0 drones' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(dialog().getByRole('checkbox', { name: 'Drone 6' }));
    fireEvent.click(dialog().getByRole('button', { name: 'Give to 1 drone' }));
    expect(dialog().getByText('Write camera.profile = thermal to 1 drone? Nothing else on it changes.')).toBeTruthy();
    expect(given).toEqual([]);
    fireEvent.click(dialog().getByRole('button', { name: 'Write' }));
    await act(async () => undefined);
    expect(given).toEqual([
      {
        title: 'camera.profile = thermal (D3) → D6',
        detail: 'Share Helmor config queued for 1 drone(s)',
        tags: ['D3', 'D6'],
        configApply: { settings: { 'camera.profile': 'thermal' }, to: ['D6'] },
      },
    ]);
    expect(dialog().getByText('Refused: the drone refused the value')).toBeTruthy();
    fireEvent.click(dialog().getByRole('button', { name: 'Back to the comparison' }));
    expect(dialog().getByText('2 settings differ')).toBeTruthy();
    fireEvent.click(dialog().getByRole('button', { name: 'Back' }));
    expect(dialog().getByRole('heading', { name: 'Share Helmor config' })).toBeTruthy();
  });

  it('writes a value to every drone ticked for it, never to the source drone, and shows each one written', async () => {
    const fleet = [
      drone(1, { configValues: { 'zoom.middle': '2', 'wifi.ssid': '' }, config: 'f1' }),
      drone(2, { configValues: { 'zoom.middle': '3', 'wifi.ssid': 'field' } }),
      drone(3, { configValues: { 'zoom.middle': '4', 'wifi.ssid': 'field' } }),
      drone(4, { configValues: { 'zoom.middle': '5', 'wifi.ssid': 'field' } }),
    ];
    // Opened from the toolbar: the first drone with a known configuration is the source.
    const { given } = await open({ kind: 'config', targets: ['D1', 'D2', 'D3', 'D4'] }, fleet);
    fireEvent.click(dialog().getByRole('button', { name: 'Compare settings' }));
    fireEvent.click(dialog().getByRole('button', { name: 'Give zoom.middle = 4 from D3 to drones you choose' }));
    fireEvent.click(dialog().getByRole('checkbox', { name: 'Select all' }));
    fireEvent.click(dialog().getByRole('button', { name: 'Give to 2 drones' }));
    expect(dialog().getByText('Write zoom.middle = 4 to 2 drones? Nothing else on them changes.')).toBeTruthy();
    fireEvent.click(dialog().getByRole('button', { name: 'Write' }));
    await act(async () => undefined);
    expect(given.map((entry) => entry.configApply?.to)).toEqual([['D2', 'D4']]);
    expect(dialog().getAllByText('Written')).toHaveLength(2);
    // An empty value is a value too, and says so.
    fireEvent.click(dialog().getByRole('button', { name: 'Back to the comparison' }));
    expect(dialog().getByRole('button', { name: 'Give wifi.ssid = "" from D1 to drones you choose' })).toBeTruthy();
  });
});
