import { describe, expect, it } from 'vitest';
import type { SavedConfig } from '../../cloud/cloud_api';
import { createConfigStore, localConfigId, NO_ACTIVE_WORKSPACE, type ConfigCloud } from './config_store';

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

  it('fetches again by force when a save fails, so a record the service lacks disappears', async () => {
    const t = setup([{ id: 'c1', name: 'Kept', settings: {} }]);
    t.store.subscribe(() => undefined);
    await t.settle();
    t.workspace.active = null;
    await t.store.add({ id: localConfigId('New'), name: 'New' }, {});
    expect(t.calls).toEqual(['list ws-1', 'list null']);
    expect(t.names()).toEqual(['c1=Kept']);
    expect(NO_ACTIVE_WORKSPACE).toBe('no active workspace');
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
    await t.store.update('local-same', {}, {});
    expect(t.store.getSnapshot().records).toEqual([{ id: 'c1', name: 'Same', usedBy: ['A1'] }]);
  });
});
