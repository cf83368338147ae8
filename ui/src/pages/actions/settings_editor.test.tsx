import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { DroneRecord } from '../../fleet/drone_record';
import { LanguageProvider } from '../../i18n/language';
import { createConfigStore, type ConfigRecord } from './config_store';
import { SettingsEditor } from './settings_editor';

afterEach(cleanup);

const helmorDrone = droneFixture({
  id: 'D1',
  name: 'Drone 1',
  cameraId: 'thermal',
  configValues: { 'zoom.middle': '2', 'radio.gain': '7', 'manage.serial': 'S' },
  configFields: [
    ['radio', { label: 'Radio' }],
    ['g', { reference: 'radio.gain', value_type: 'int', label: 'Gain' }],
  ],
});

async function editor(options: { editing?: ConfigRecord; fleet?: DroneRecord[] } = {}) {
  const store = createConfigStore(
    { list: async () => [{ id: 'c1', name: 'Survey', settings: { 'zoom.middle': '3' } }], save: async () => ({ id: '', name: '' }), remove: async () => undefined },
    { activeWorkspace: () => 'ws', addChangeListener: () => () => undefined },
  );
  await store.fetch(true);
  const onSave = vi.fn();
  render(
    <LanguageProvider>
      <SettingsEditor
        editing={options.editing ?? null}
        fleet={options.fleet ?? [helmorDrone]}
        names={{}}
        store={store}
        compared={[]}
        comparedSource={null}
        preferenceOf={(record) => record.access}
        onGiveValue={async () => []}
        onSave={onSave}
        onRemove={vi.fn()}
        onClose={vi.fn()}
      />
    </LanguageProvider>,
  );
  const saved = () => {
    fireEvent.click(screen.getByRole('button', { name: options.editing === undefined ? 'Save configuration' : 'Save changes' }));
    return onSave.mock.calls.at(-1) as [ConfigRecord, Record<string, string>];
  };
  return { saved };
}

const nameField = () => screen.getByLabelText('Configuration name') as HTMLInputElement;

async function startFrom(option: string) {
  fireEvent.click(screen.getByRole('combobox', { name: 'Start from' }));
  fireEvent.click(await screen.findByRole('option', { name: option }));
}

describe('settings editor', () => {
  it('saves nothing when nothing was touched', async () => {
    const { saved } = await editor();
    const clear = screen.getByRole('button', { name: 'Clear every value' }) as HTMLButtonElement;
    fireEvent.click(clear);
    expect(clear.disabled).toBe(true);
    expect(screen.getAllByText('nothing loaded - every setting is left unchanged')).toHaveLength(1);
    fireEvent.change(nameField(), { target: { value: '  Blank  ' } });
    expect(saved()).toEqual([{ id: 'local-blank', name: 'Blank', usedBy: [] }, {}]);
  });

  it('loads a saved configuration and suggests its name with " copy"', async () => {
    const { saved } = await editor();
    await startFrom('Survey');
    const load = screen.getByRole('button', { name: 'Load settings from here' });
    fireEvent.click(load);
    expect(nameField().value).toBe('Survey copy');
    expect(screen.getByText('read from Survey')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Load again' }) as HTMLButtonElement).disabled).toBe(true);
    expect(saved()).toEqual([{ id: 'local-survey-copy', name: 'Survey copy', usedBy: [] }, { 'zoom.middle': '3' }]);
  });

  it("loads a drone's settings with its camera, counting the ones no field shows", async () => {
    const { saved } = await editor();
    await startFrom('Drone 1');
    fireEvent.click(screen.getByRole('button', { name: 'Load settings from here' }));
    expect(screen.getByText('read from Drone 1 · D1')).toBeTruthy();
    // The drone's own description adds a "Radio" section: no value is left without a field.
    expect(screen.queryByText(/other settings from the source/)).toBeNull();
    expect(screen.getByRole('button', { name: /^Radio/ }).textContent).toContain('1 set');
    fireEvent.change(nameField(), { target: { value: 'From drone' } });
    expect(saved()[1]).toEqual({ 'zoom.middle': '2', 'radio.gain': '7', 'camera.profile': 'thermal' });
  });

  it('reads a dropped file, names the configuration after it and edits a table value', async () => {
    const { saved } = await editor({ fleet: [] });
    const file = new File(['{"settings": {"zoom": {"middle": 1.5}, "lights": {"beacon": "on"}}}'], 'recon.json');
    fireEvent.drop(screen.getByRole('button', { name: 'Drop a file here, or click to browse' }), { dataTransfer: { files: [file] } });
    await screen.findByText('recon.json');
    expect(nameField().value).toBe('recon');
    expect(screen.getByText('2 values')).toBeTruthy();
    expect(screen.getByText(/\+1 other settings from the source travel with it/)).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /^Flight/ }));
    const row = screen.getByText('flight.fly_up_speed_profile').closest('.setting-row') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Set' }));
    fireEvent.change(within(row).getByLabelText('Climb speed by height 1 Speed (m/s)'), { target: { value: '1.5' } });
    expect(saved()[1]).toEqual({
      'zoom.middle': '1.5',
      'lights.beacon': 'on',
      'flight.fly_up_speed_profile': '0:1.5, 3:2.0, 5:2.5, 10:3.0',
    });
  });

  it('edits a saved configuration from a copy of its values', async () => {
    const { saved } = await editor({ editing: { id: 'c1', name: 'Survey' } });
    expect(screen.getByText('Used by 0 drones. Saving changes what they install next.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^Zoom/ }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Middle zoom' }), { target: { value: '' } });
    expect(saved()).toEqual([{ id: 'c1', name: 'Survey' }, {}]);
  });
});
