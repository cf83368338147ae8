import { describe, expect, it } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import type { CopyResult } from '../../fleet/core_answers';
import type { DroneRecord } from '../../fleet/drone_record';
import type { InstallPlan } from '../../install/install_tracker';
import { en } from '../../i18n/catalogue_en';
import { fillPlaceholders } from '../../i18n/translate';
import type { TFunction } from '../../i18n/translate';
import type { QueueEntry } from './action_request';
import { giveEntry } from './action_entries';
import { carryOut, giveValue, type ConfirmHost } from './confirm_handler';

const t: TFunction = (key, values) => fillPlaceholders(en[key], values ?? {});

function drone(n: number, changes: Partial<DroneRecord> = {}): DroneRecord {
  return droneFixture({
    uuid: String(n).repeat(32),
    id: `D${n}`,
    name: `Drone ${n}`,
    connections: [{ kind: 'ethernet', address: `10.0.0.${n}`, latencyMs: 3, reachable: true }],
    ...changes,
  });
}

function host(fleet: DroneRecord[], options: { copy?: () => Promise<CopyResult>; refuseWrite?: string[]; refuseRemove?: string; refusal?: string } = {}) {
  const log: string[] = [];
  const installs: InstallPlan[][] = [];
  const h: ConfirmHost = {
    t,
    fleet,
    names: { [String(2).repeat(32)]: 'Kestrel' },
    preferenceOf: (record) => record.access,
    record: (kind, level, items) => log.push(...items.map((item) => `record ${item.kind ?? kind} ${level} ${item.title} | ${item.detail ?? ''}`)),
    removeRegistration: async (uuid) => {
      if (uuid === options.refuseRemove) throw new Error(options.refusal ?? 'registration refused');
      log.push(`unregister ${uuid.slice(0, 2)}`);
      return uuid.startsWith('1');
    },
    startInstalls: (plans) => void installs.push([...plans]),
    copySettings: options.copy ?? (async () => ({ results: [], copied: 0, held: [] })),
    writeSettings: async (address, values) => {
      if (options.refuseWrite?.includes(address)) throw new Error('needs password');
      log.push(`write ${address} ${JSON.stringify(values)}`);
    },
    refreshSettings: (uuid) => log.push(`read ${uuid.slice(0, 2)}`),
    override: (uuid, fields) => log.push(`override ${uuid.slice(0, 2)} ${JSON.stringify(fields)}`),
    hide: (uuids) => log.push(`hide ${uuids.map((uuid) => uuid.slice(0, 2)).join(',')}`),
    deselect: (uuids) => log.push(`deselect ${uuids.length}`),
    closeDrawer: () => log.push('close drawer'),
    toast: (text) => log.push(`toast ${text}`),
  };
  return { h, log, installs };
}

const entry = (changes: Partial<QueueEntry>): QueueEntry => ({ title: 'T', detail: 'D', tags: [], ...changes });

describe('confirm handler', () => {
  it('removes registrations first; a refusal stops everything and keeps the dialog open', async () => {
    const refused = host([drone(1), drone(2)], { refuseRemove: String(2).repeat(32) });
    expect(await carryOut(refused.h, 'remove', [entry({})], ['D1', 'D2'])).toBe(false);
    expect(refused.log).toEqual(['unregister 11', 'toast Could not remove the drone from this workspace — registration refused.']);
    // A reason that ends its own sentence gets no second stop.
    const stopped = host([drone(1)], { refuseRemove: String(1).repeat(32), refusal: 'Not in this workspace.' });
    await carryOut(stopped.h, 'remove', [entry({})], ['D1']);
    expect(stopped.log).toContain('toast Could not remove the drone from this workspace — Not in this workspace.');

    const fine = host([drone(1), drone(2)]);
    expect(await carryOut(fine.h, 'remove', [entry({ title: 'gone' })], ['D1', 'D2'])).toBe(true);
    // Drone 1 had a registration and is gone for good; drone 2 is only hidden.
    expect(fine.log.slice(2)).toEqual(['record system warn gone | D', 'hide 22', 'deselect 2', 'close drawer']);
  });

  it('starts every install of an update in one go, each drone on its chosen route', async () => {
    const { h, installs } = host([drone(1), drone(2, { connections: [{ kind: 'wifi', address: '10.9.9.9', latencyMs: 1, reachable: false }] })]);
    const install = (drones: string[], build: string) => ({ drones, build, key: `k-${build}`, configSettings: null, configFrom: null, configName: null });
    await carryOut(h, 'build', [entry({ install: install(['D1'], 'H') }), entry({ install: install(['D2', 'D9'], 'V') })], ['D1', 'D2']);
    expect(installs).toEqual([
      [
        { build: 'H', key: 'k-H', settings: null, source: null, targets: [{ id: 'D1', address: '10.0.0.1', hardware: String(1).repeat(32) }] },
        {
          build: 'V',
          key: 'k-V',
          settings: null,
          source: null,
          targets: [
            { id: 'D2', address: null, hardware: String(2).repeat(32) },
            { id: 'D9', address: null, hardware: '' },
          ],
        },
      ],
    ]);
  });

  it('records a copy per outcome: written, held back, failed; the written show the source config at once', async () => {
    const source = drone(1, { config: 'abc', configValues: { a: '1' } });
    const { h, log } = host([source, drone(2), drone(3)], {
      copy: async () => ({
        results: [
          { address: '10.0.0.2', ok: true, error: '' },
          { address: '10.0.0.3', ok: false, error: 'needs password' },
        ],
        copied: 4,
        held: ['manage.serial'],
      }),
    });
    await carryOut(h, 'config', [entry({ title: 'copy', configCopy: { from: 'D1', to: ['D1', 'D2', 'D3'] } })], ['D1', 'D2', 'D3']);
    expect(log).toEqual([
      'record config ok copy | D',
      'read 22',
      'read 33',
      'record config ok 4 settings written to Kestrel | Drone 1',
      'record config info 1 settings stayed on the source drone | manage.serial',
      'record config crit Could not write the config to 10.0.0.3 | needs password',
      'override 22 {"config":"abc","configValues":{"a":"1"}}',
    ]);
  });

  it('records a thrown copy with no list', async () => {
    const { h, log } = host([drone(1), drone(2)], {
      copy: async () => {
        throw new Error('no route to the source drone');
      },
    });
    await carryOut(h, 'config', [entry({ configCopy: { from: 'D1', to: ['D2'] } })], ['D2']);
    expect(log.at(-1)).toBe('record config crit Could not write the config to — | no route to the source drone');
  });

  it('applies values to every receiver at once; unreachable and refusing drones are listed as failed', async () => {
    const unreachable = drone(3, { connections: [{ kind: 'wifi', address: '10.0.0.3', latencyMs: 1, reachable: false }] });
    const { h, log } = host([drone(1), drone(2), unreachable], { refuseWrite: ['10.0.0.2'] });
    await carryOut(h, 'config', [entry({ configApply: { settings: { 'zoom.middle': '2', 'manage.uuid': 'u' }, to: ['D1', 'D2', 'D3'] } })], []);
    expect(log.slice(1)).toEqual([
      'write 10.0.0.1 {"zoom.middle":"2"}',
      'record config ok 1 settings written to Drone 1 | ',
      'override 11 {"configValues":{"zoom.middle":"2"}}',
      'read 11',
      'record config crit Could not write the config to Kestrel, Drone 3 | settings refused',
    ]);
  });

  it('records a value given from the comparison like a share and answers why each refusing drone refused', async () => {
    const unreachable = drone(3, { connections: [{ kind: 'wifi', address: '10.0.0.3', latencyMs: 1, reachable: false }] });
    const { h, log } = host([drone(1), drone(2), unreachable, drone(4)], { refuseWrite: ['10.0.0.2'] });
    const given = giveEntry(t, { key: 'camera.profile', value: 'thermal', from: 'D4' }, ['D1', 'D2', 'D3', 'D9']);
    const outcomes = await giveValue(h, given);
    expect(outcomes).toEqual([
      { id: 'D1', ok: true },
      { id: 'D2', ok: false, reason: 'needs password' },
      { id: 'D3', ok: false, reason: 'no route to the drone' },
      { id: 'D9', ok: false, reason: 'no route to the drone' },
    ]);
    expect(log).toEqual([
      'record config ok camera.profile = thermal (D4) → D1, D2, D3, D9 | Share Helmor config queued for 4 drone(s)',
      'write 10.0.0.1 {"camera.profile":"thermal"}',
      'record config ok 1 settings written to Drone 1 | ',
      'override 11 {"configValues":{"camera.profile":"thermal"}}',
      'read 11',
      'record config crit Could not write the config to Kestrel, Drone 3 | settings refused',
    ]);
  });
});
