import { describe, expect, it } from 'vitest';
import type { SavedConfig } from '../../cloud/cloud_api';
import { errorMessageText } from '../../cloud/cloud_errors';
import { translate } from '../../i18n/translate';
import { createConfigStore, localConfigId, type ConfigCloud } from './config_store';

function deferred<T>() {
  let resolve: (value: T) => void = () => undefined;
  let reject: (error: unknown) => void = () => undefined;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(portal: SavedConfig[] = []) {
  const calls: string[] = [];
  const workspace = { active: 'ws-1' as string | null, listeners: new Set<() => void>() };
  let saveAnswer: (name: string) => Promise<{ id: string; name: string }> = async (name) => ({ id: `cfg_${name}`, name });
  let failDelete = false;
  const cloud: ConfigCloud = {
    list: async (ws) => {
      calls.push(`list ${ws}`);
      return portal.map((config) => ({ ...config, settings: { ...config.settings } }));
    },
    save: (ws, id, name, settings) => {
      calls.push(`save ${ws} ${id} ${name} ${JSON.stringify(settings)}`);
      return saveAnswer(name);
    },
    remove: async (id) => {
      calls.push(`delete ${id}`);
      if (failDelete) throw new Error('out of reach');
    },
  };
  const store = createConfigStore(cloud, {
    activeWorkspace: () => workspace.active,
    addChangeListener: (listener) => {
      workspace.listeners.add(listener);
      return () => workspace.listeners.delete(listener);
    },
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    store,
    calls,
    workspace,
    settle,
    setSave: (answer: typeof saveAnswer) => {
      saveAnswer = answer;
    },
    failDeletes: () => {
      failDelete = true;
    },
    names: () => store.getSnapshot().records.map((record) => `${record.id}=${record.name}`),
  };
}

describe('configuration store', () => {
  it('fetches on subscription once per workspace, again when the workspace changes, one fetch at a time', async () => {
    const t = setup([{ id: 'c1', name: 'Survey', settings: { 'zoom.middle': '2', 'manage.uuid': 'u' } }]);
    const stop = t.store.subscribe(() => undefined);
    t.store.subscribe(() => undefined);
    await t.settle();
    expect(t.calls).toEqual(['list ws-1']);
    expect(t.names()).toEqual(['c1=Survey']);
    expect(t.store.valuesOf('c1')).toEqual({ 'zoom.middle': '2' });
    t.workspace.active = 'ws-2';
    for (const listener of t.workspace.listeners) listener();
    await t.settle();
    expect(t.calls).toEqual(['list ws-1', 'list ws-2']);
    stop();
  });

  it('shows an added configuration at once and takes the id the service gives, keeping the old id as an alias', async () => {
    const t = setup();
    const answer = deferred<{ id: string; name: string }>();
    t.setSave(() => answer.promise);
    const local = localConfigId('Recon Set/12!');
    expect(local).toBe('local-recon-set-12-');
    const adding = t.store.add({ id: local, name: 'Recon Set/12!', usedBy: [] }, { a: '1', 'manage.hash.old': 'h' });
    expect(t.names()).toEqual([`${local}=Recon Set/12!`]);
    expect(t.calls).toEqual(['save ws-1 null Recon Set/12! {"a":"1"}']);
    answer.resolve({ id: 'cfg_9', name: 'Recon Set/12!' });
    await adding;
    expect(t.names()).toEqual(['cfg_9=Recon Set/12!']);
    expect(t.store.valuesOf(local)).toEqual({ a: '1' });
    expect(t.store.recordOf(local)?.id).toBe('cfg_9');

    await t.store.update(local, { name: 'Renamed' }, { a: '2' });
    expect(t.calls.at(-1)).toBe('save ws-1 cfg_9 Renamed {"a":"2"}');
    expect(t.store.valuesOf('cfg_9')).toEqual({ a: '2' });
  });

  it('keeps a new configuration the service did not take, marked unsaved, and rejects with the reason', async () => {
    const en = (error: unknown) => errorMessageText((key, values) => translate('EN', key, values), error);
    const cases: [string, (t: ReturnType<typeof setup>) => void, string][] = [
      ['no active workspace', (t) => (t.workspace.active = null), 'Create a workspace first.'],
      ['refused', (t) => t.setSave(async () => Promise.reject(new Error('disk full'))), 'disk full'],
      ['an answer without an id', (t) => t.setSave(async () => ({ id: '', name: '' })), 'KALVERON Cloud refused the request.'],
    ];
    for (const [, fail, text] of cases) {
      const t = setup([{ id: 'c1', name: 'Kept', settings: {} }]);
      t.store.subscribe(() => undefined);
      await t.settle();
      fail(t);
      const error = await t.store.add({ id: localConfigId('New'), name: 'New', usedBy: [] }, { a: '1' }).catch((e: unknown) => e);
      expect(en(error)).toBe(text);
      // The forced fetch shows what the service holds, and keeps what it has not taken.
      expect(t.calls.filter((call) => call.startsWith('list'))).toHaveLength(2);
      expect(t.store.getSnapshot().records).toEqual([
        { id: 'c1', name: 'Kept' },
        { id: 'local-new', name: 'New', usedBy: [], unsaved: true },
      ]);
      expect(t.store.valuesOf('local-new')).toEqual({ a: '1' });
    }
  });

  it('saves an unsaved configuration as a new one on the next try, and drops it when the workspace changes', async () => {
    const t = setup();
    t.setSave(async () => Promise.reject(new Error('out of reach')));
    await t.store.add({ id: 'local-new', name: 'New' }, { a: '1' }).catch(() => undefined);
    t.setSave(async (name) => ({ id: 'cfg_7', name }));
    await t.store.update('local-new', { name: 'New', unsaved: true }, { a: '2' });
    expect(t.calls.at(-1)).toBe('save ws-1 null New {"a":"2"}');
    expect(t.store.getSnapshot().records).toEqual([{ id: 'cfg_7', name: 'New' }]);
    expect(t.store.recordOf('local-new')?.id).toBe('cfg_7');

    const other = setup();
    other.setSave(async () => Promise.reject(new Error('out of reach')));
    await other.store.add({ id: 'local-gone', name: 'Gone' }, {}).catch(() => undefined);
    expect(other.names()).toEqual(['local-gone=Gone']);
    other.workspace.active = 'ws-2';
    await other.store.fetch(false);
    expect(other.names()).toEqual([]);
  });

  it('leaves one record when a fetch brought the new configuration before its save answered', async () => {
    const portal: SavedConfig[] = [];
    const t = setup(portal);
    const answer = deferred<{ id: string; name: string }>();
    t.setSave(() => answer.promise);
    const adding = t.store.add({ id: 'local-new', name: 'New' }, { a: '1' });
    portal.push({ id: 'cfg_1', name: 'New', settings: { a: '1' } });
    await t.store.fetch(true);
    answer.resolve({ id: 'cfg_1', name: 'New' });
    await adding;
    expect(t.names()).toEqual(['cfg_1=New']);
  });

  it('deletes at once and fetches again when the delete fails', async () => {
    const t = setup([{ id: 'c1', name: 'One', settings: {} }]);
    t.store.subscribe(() => undefined);
    await t.settle();
    t.failDeletes();
    const deleting = t.store.delete('c1');
    expect(t.names()).toEqual([]);
    await deleting;
    expect(t.calls).toEqual(['list ws-1', 'delete c1', 'list ws-1']);
    expect(t.names()).toEqual(['c1=One']);
  });

  it('matches values exactly, held keys aside; an empty map finds the first configuration without values', async () => {
    const t = setup([
      { id: 'c1', name: 'Full', settings: { a: '1', b: '2' } },
      { id: 'c2', name: 'Empty', settings: {} },
      { id: 'c3', name: 'Also empty', settings: {} },
    ]);
    t.store.subscribe(() => undefined);
    await t.settle();
    expect(t.store.match({ b: '2', a: '1', 'manage.serial': 'S' })?.id).toBe('c1');
    expect(t.store.match({ a: '1' })).toBeUndefined();
    expect(t.store.match({})?.id).toBe('c2');
    expect(t.store.match(undefined)).toBeUndefined();
  });

  it('keeps the interface-only list of users of a configuration across fetches by name', async () => {
    const t = setup([{ id: 'c1', name: 'Same', settings: {} }]);
    await t.store.add({ id: 'local-same', name: 'Same', usedBy: ['A1'] }, {});
    t.setSave(async () => {
      throw new Error('refused');
    });
    await expect(t.store.update('local-same', {}, {})).rejects.toThrow('refused');
    expect(t.store.getSnapshot().records).toEqual([{ id: 'c1', name: 'Same', usedBy: ['A1'] }]);
  });
});
