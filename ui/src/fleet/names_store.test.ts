import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cloudApi } from '../cloud/cloud_api';
import { installFakeCloud, type FakeReply, type FakeRequest } from '../cloud/testing/fake_cloud';
import { displayName, NAMES_KEY, NamesStore } from './names_store';

const KEY_A = 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa';
const KEY_B = 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb';

function newStore() {
  return new NamesStore({ droneNames: (uuids) => cloudApi.droneNames(uuids), renameDrone: (uuid, name) => cloudApi.renameDrone(uuid, name) });
}

let cloudNames: Record<string, string>;
let reply: ((request: FakeRequest) => FakeReply | Promise<FakeReply>) | null;
let requests: FakeRequest[];

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const stored = () => JSON.parse(localStorage.getItem(NAMES_KEY) ?? 'null') as unknown;

beforeEach(() => {
  localStorage.clear();
  cloudNames = {};
  reply = null;
  ({ requests } = installFakeCloud((request) => reply?.(request) ?? { status: 200, body: { names: cloudNames } }));
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('names store', () => {
  it('drops the names older versions made up and keeps the user’s', () => {
    localStorage.setItem(
      NAMES_KEY,
      JSON.stringify({ a: 'Aerial-01', b: 'Falcon-123', c: 'Scout-Alpha-07', d: 'Aerial-1', e: 'my drone', f: 7 }),
    );
    expect(newStore().getSnapshot()).toEqual({ b: 'Falcon-123', d: 'Aerial-1', e: 'my drone' });
    expect(stored()).toEqual({ b: 'Falcon-123', d: 'Aerial-1', e: 'my drone' });
  });

  it('survives storage that holds no object', () => {
    localStorage.setItem(NAMES_KEY, '["x"]');
    expect(newStore().getSnapshot()).toEqual({});
  });

  it('fetches on first use, and again only when the fleet changes', async () => {
    cloudNames = { [KEY_A]: 'North one' };
    const store = newStore();
    const told = vi.fn();
    store.subscribe(told);
    await settle();
    expect(store.getSnapshot()).toEqual({ [KEY_A]: 'North one' });
    expect(stored()).toEqual({ [KEY_A]: 'North one' });
    expect(told).toHaveBeenCalled();

    store.handOver([KEY_B, KEY_A, KEY_B]);
    store.handOver([KEY_A, KEY_B]);
    await settle();
    const asked = requests.filter((request) => request.path === 'drones/names/').map((request) => request.query.get('keys'));
    expect(asked).toEqual([null, `${KEY_A},${KEY_B}`]);
  });

  it('keeps its names when the fetch fails', async () => {
    localStorage.setItem(NAMES_KEY, JSON.stringify({ [KEY_A]: 'Kept' }));
    reply = () => ({ status: 503 });
    const store = newStore();
    store.handOver([KEY_A]);
    await settle();
    expect(store.getSnapshot()).toEqual({ [KEY_A]: 'Kept' });
    // The same drones handed over again are asked for again.
    store.handOver([KEY_A]);
    await settle();
    expect(requests.filter((request) => request.path === 'drones/names/')).toHaveLength(2);
  });

  it('renames here at once and tells the cloud; an empty name removes the entry', async () => {
    const store = newStore();
    store.rename(KEY_A, '  Ridge  ');
    expect(store.getSnapshot()).toEqual({ [KEY_A]: 'Ridge' });
    expect(stored()).toEqual({ [KEY_A]: 'Ridge' });
    store.rename(KEY_A, 'Ridge ');
    store.rename(KEY_A, '');
    expect(store.getSnapshot()).toEqual({});
    await settle();
    const posts = requests.filter((request) => request.method === 'POST');
    expect(posts.map((request) => [request.path, request.body])).toEqual([
      [`drones/${KEY_A}/name/`, { name: 'Ridge' }],
      [`drones/${KEY_A}/name/`, { name: '' }],
    ]);
  });

  it('a failed rename keeps the new name here', async () => {
    reply = () => 'offline';
    const store = newStore();
    store.rename(KEY_A, 'Ridge');
    await settle();
    expect(store.getSnapshot()).toEqual({ [KEY_A]: 'Ridge' });
  });

  it('a fetch that started before a rename does not bring the old name back', async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    reply = (request) =>
      request.method === 'GET' ? new Promise<FakeReply>((resolve) => (answer = resolve)) : { status: 200, body: {} };
    const store = newStore();
    store.handOver([KEY_A]);
    store.rename(KEY_A, 'New');
    answer({ status: 200, body: { names: { [KEY_A]: 'Old' } } });
    await settle();
    expect(store.getSnapshot()).toEqual({ [KEY_A]: 'New' });
  });

  it('shows the user’s name before the generated one', () => {
    expect(displayName({ uuid: KEY_A, name: 'Vulcan-620' }, { [KEY_A]: 'Ridge' })).toBe('Ridge');
    expect(displayName({ uuid: KEY_B, name: 'Vulcan-620' }, { [KEY_A]: 'Ridge' })).toBe('Vulcan-620');
  });
});
