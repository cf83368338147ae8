import { describe, expect, it } from 'vitest';
import type { BuildRecord } from '../cloud/workspace_store';
import { placeholderRecord } from './discovered_record';
import type { DroneRecord, ModuleId } from './drone_record';
import { anyUpdateAvailable, updateAvailable, updateInputsFrom, type UpdateInputs } from './update_availability';

const KEY = 'abcdef0123456789abcdef0123456789';

const drone = (modules: ModuleId[], buildDate?: string): DroneRecord => ({
  ...placeholderRecord('x', KEY),
  modules,
  ...(buildDate === undefined ? {} : { buildDate }),
});

const build = (name: string, released: string | null): BuildRecord => ({ name, released, updated: null, key: null, latest: false });

describe('update inputs', () => {
  it('take the newest dated build per module and lower-case the installed keys', () => {
    const inputs = updateInputsFrom({
      installed: { ABCDEF0123456789ABCDEF0123456789: { build: 'Helmor 3.1' } },
      builds: [
        build('Helmor 3.1', '2026-05-01'),
        build('Helmor 3.2', '2026-07-01T08:00:00Z'),
        build('Helmor 4.0 preview', null),
        build('DROVIK 1.9', '2026-06-01'),
        build('Drovik 1.8', '2026-04-01'),
      ],
    });
    expect(inputs).toEqual({
      installed: { [KEY]: 'Helmor 3.1' },
      latest: {
        helmor: { name: 'Helmor 3.2', released: '2026-07-01T08:00:00Z' },
        drovik: { name: 'DROVIK 1.9', released: '2026-06-01' },
      },
    });
  });
});

describe('update availability', () => {
  const latest = { helmor: { name: 'Helmor 3.2', released: '2026-07-01T08:00:00Z' }, drovik: { name: 'Drovik 1.9', released: '2026-06-01' } };
  const inputs = (installed: Record<string, string> = {}, only: UpdateInputs['latest'] = latest): UpdateInputs => ({ installed, latest: only });

  const cases: [string, DroneRecord, 'helmor' | 'drovik', UpdateInputs, boolean][] = [
    ['a module the drone does not run', drone(['drovik']), 'helmor', inputs(), false],
    ['no latest build for the module', drone(['drovik']), 'drovik', inputs({}, { helmor: latest.helmor }), false],
    ['Drovik without any install record', drone(['drovik']), 'drovik', inputs(), true],
    ['installed build is the latest', drone(['helmor']), 'helmor', inputs({ [KEY]: 'Helmor 3.2' }), false],
    ['installed build is older', drone(['helmor']), 'helmor', inputs({ [KEY]: 'Helmor 3.1' }), true],
    ['an installed Drovik build says nothing about Helmor: build date decides', drone(['helmor'], '2026-07-01'), 'helmor', inputs({ [KEY]: 'Drovik 1.9' }), false],
    ['Helmor built before the release', drone(['helmor'], '2026-06-30'), 'helmor', inputs(), true],
    ['Helmor built on the release day', drone(['helmor'], '2026-07-01'), 'helmor', inputs(), false],
    ['Helmor with no build date', drone(['helmor']), 'helmor', inputs(), true],
  ];
  it.each(cases)('%s', (_case, record, module, given, expected) => {
    expect(updateAvailable(record, module, given)).toBe(expected);
  });

  it('for any module, either one', () => {
    expect(anyUpdateAvailable(drone(['helmor', 'drovik'], '2026-08-01'), inputs())).toBe(true);
    expect(anyUpdateAvailable(drone(['helmor', 'carrun'], '2026-08-01'), inputs())).toBe(false);
  });
});
