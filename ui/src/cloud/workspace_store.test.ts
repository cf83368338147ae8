import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ActivityRecord, WorkspaceRecord } from './cloud_api';
import { CloudError } from './cloud_errors';
import { queuePending, readPending } from './pending_activity';
import { signOut } from './session';
import { writeSessionRecord } from './session_record';
import { installFakeCloud, type FakeReply, type FakeRequest } from './testing/fake_cloud';
import { NOTICES_CHANGE_EVENT, WorkspaceStore } from './workspace_store';

const ME = 'Pilot@Example.com';
const ACTIVE_KEY = 'kalveron.korvane.active.v2.pilot%40example.com';

const workspace = (code: string, added: string, manager = 'boss@example.com'): WorkspaceRecord => ({
  code,
  name: code,
  added,
  manager_email: manager,
  personal: false,
});

// A small cloud service: one account's workspaces and their data, with
// switches to fail or hold individual calls.
function makeWorld() {
  return {
    workspaces: [workspace('team_1234567', '2026-03-01T00:00:00Z'), workspace('mine-own_7654321', '2025-05-05T00:00:00Z', 'pilot@example.com')],
    known: true,
    activity: [{ id: 1, at: '2026-08-13T10:00:00Z', kind: 'flight', level: 'ok', title: 'Took off', detail: '', by: 'x@y.io', tags: [] }],
    events: [{ id: 'd', at: '2026-08-13T11:00:00Z', build: 'Helmor 3', hardware: 'abcdef0123456789' }],
    builds: [{ name: 'Helmor 3', released: '2026-08-01' }, { name: 'Drovik 2' }, { name: 'Helmor 2' }],
    installed: { ABCDEF0123456789ABCDEF0123456789: { build: 'Helmor 2' } } as Record<string, unknown>,
    policy: { workspace: 'mine-own_7654321', overrides: { 'Users:Admin': false }, my_role: 'admin', owner: 'pilot@example.com' },
    members: { members: [{ email: 'pilot@example.com', role: 'Owner', joined: '2025-05-05' }], invitations: [] },
    failing: new Set<string>(),
    replies: {} as Record<string, (request: FakeRequest) => FakeReply | Promise<FakeReply>>,
  };
}
type World = ReturnType<typeof makeWorld>;

function serve(world: World) {
  return installFakeCloud((request) => {
    const special = world.replies[request.path];
    if (special !== undefined) return special(request);
    if (world.failing.has(request.path)) return { status: 503 };
    const ok = (body: unknown): FakeReply => ({ status: 200, body });
    switch (request.path) {
      case 'workspaces/':
        return ok({ workspaces: world.workspaces, known: world.known });
      case 'activity/':
        return ok({ activity: world.activity });
      case 'events/':
        return ok({ events: world.events });
      case 'builds/':
        return ok({ builds: world.builds });
      case 'builds/installed/':
        return ok({ installed: world.installed });
      case 'policy/':
        return ok(world.policy);
      case 'members/':
        return ok(world.members);
      default:
        return ok({});
    }
  });
}

function signIn(email: string): void {
  writeSessionRecord({ email, org: 'Personal Workspace', role: 'Viewer', expiresAt: null }, true);
}

let store: WorkspaceStore;
let world: World;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  window.location.hash = '#/overview';
  signIn(ME);
  store = new WorkspaceStore();
  world = makeWorld();
});

afterEach(() => {
  store.stop();
  signOut();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('refresh', () => {
  it('fills the store and makes the managed workspace active', async () => {
    const cloud = serve(world);
    await store.refresh();
    const s = store.getSnapshot();
    expect(s.state).toBe('ready');
    expect(s.workspaces.map((w) => w.name)).toEqual(['Team', 'Mine Own']);
    expect(s.active).toBe('mine-own_7654321');
    expect(localStorage.getItem(ACTIVE_KEY)).toBe('mine-own_7654321');
    expect(s.events.map((e) => [e.id, e.kind])).toEqual([['dl:d', 'build'], ['ws:1', 'system']]);
    expect(s.builds.map((b) => b.latest)).toEqual([true, true, false]);
    expect(s.installed).toEqual({ abcdef0123456789abcdef0123456789: { build: 'Helmor 2' } });
    expect(s.policy).toEqual({
      workspace: 'mine-own_7654321',
      overrides: { 'users:admin': false },
      myRole: 'Admin',
      owner: 'pilot@example.com',
      loaded: true,
    });
    expect(s.members).toHaveLength(1);

    const lists = cloud.requests.filter((r) => r.path === 'workspaces/').map((r) => r.query.toString());
    expect(lists).toEqual(['', 'by=Pilot%40Example.com']);
    const events = cloud.requests.find((r) => r.path === 'events/');
    expect(events?.query.toString()).toBe('workspace=mine-own_7654321&limit=500');
    expect(events?.token).toBeNull();
  });

  it('keeps what it holds when single fetches fail', async () => {
    serve(world);
    await store.refresh();
    const before = store.getSnapshot();
    world.failing = new Set(['builds/', 'members/', 'activity/', 'builds/installed/', 'policy/']);
    world.events = [];
    await store.refresh();
    const after = store.getSnapshot();
    expect(after.state).toBe('ready');
    expect(after.builds).toBe(before.builds);
    expect(after.members).toBe(before.members);
    expect(after.events).toBe(before.events);
    expect(after.installed).toEqual({});
    expect(after.policy.loaded).toBe(false);
  });

  it('drops the answers of a refresh begun for an account that has since changed', async () => {
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    // Both accounts see the same workspace, so only the account tells the answers apart.
    world.workspaces = [workspace('shared', '2026-01-01')];
    world.replies['activity/'] = async (request) => {
      const mine = request.query.get('by') === ME;
      if (mine) await held;
      return { status: 200, body: { activity: [{ id: mine ? 'old' : 'new', at: '2026-01-01T00:00:00Z', title: '' }] } };
    };
    const cloud = serve(world);
    const first = store.refresh();
    await vi.waitFor(() => expect(cloud.requests.some((r) => r.path === 'activity/')).toBe(true));

    signIn('second@example.com');
    await store.refresh();
    release();
    await first;

    const s = store.getSnapshot();
    expect(s.identity).toBe('second@example.com');
    expect(s.events.map((e) => e.id)).toContain('ws:new');
    expect(s.events.map((e) => e.id)).not.toContain('ws:old');
  });

  it('replaces an active workspace deleted elsewhere by the one the user manages', async () => {
    localStorage.setItem(ACTIVE_KEY, 'deleted-one');
    store = new WorkspaceStore();
    expect(store.getSnapshot().active).toBe('deleted-one');
    const cloud = serve(world);
    await store.refresh();
    expect(store.getSnapshot().active).toBe('mine-own_7654321');
    expect(localStorage.getItem(ACTIVE_KEY)).toBe('mine-own_7654321');
    expect(cloud.requests.filter((r) => r.path === 'activity/').map((r) => r.query.get('workspace'))).toEqual([
      'deleted-one',
      'mine-own_7654321',
    ]);
  });

  it('without a managed workspace takes the first', async () => {
    world.workspaces = [workspace('b', '2026-01-01'), workspace('a', '2026-02-01')];
    serve(world);
    await store.refresh();
    expect(store.getSnapshot().active).toBe('a');
  });

  it('signs out when the service does not know the account', async () => {
    world.known = false;
    serve(world);
    await store.refresh();
    expect(localStorage.getItem('kalveron-link.session')).toBeNull();
    expect(sessionStorage.getItem('kalveron-link.session')).toBeNull();
    expect(window.location.hash).toBe('#/login');
  });

  it('an exception while applying answers marks the store failed', async () => {
    serve(world);
    await store.refresh();
    const broken = vi.spyOn(Array.prototype, 'sort').mockImplementationOnce(() => {
      throw new Error('sort broke');
    });
    await store.refresh();
    broken.mockRestore();
    expect(store.getSnapshot()).toMatchObject({ state: 'error', error: 'sort broke' });
  });

  it('does not ask the service while nobody is signed in', async () => {
    signOut();
    const cloud = serve(world);
    await store.refresh();
    expect(cloud.requests).toHaveLength(0);
    expect(store.getSnapshot().identity).toBe('anonymous');
  });
});

describe('workspace watch', () => {
  it('switches to a workspace the account was added to', async () => {
    const cloud = serve(world);
    await store.refresh();
    const asked = cloud.requests.length;
    await store.watchWorkspaces();
    expect(cloud.requests.length).toBe(asked + 1);

    world.workspaces = [...world.workspaces, workspace('guest-crew_1111111', '2026-08-01')];
    await store.watchWorkspaces();
    expect(store.getSnapshot().active).toBe('guest-crew_1111111');
    expect(localStorage.getItem(ACTIVE_KEY)).toBe('guest-crew_1111111');
    expect(store.getSnapshot().workspaces[0]?.name).toBe('Guest Crew');
  });
});

describe('invitations to the account', () => {
  const GUEST = workspace('guest-crew_1111111', '2026-08-01');

  // The service keeps the guest workspace out of the account's list until the invitation is accepted.
  function inviteWorld() {
    let open = true;
    world.replies['invitations/accept/'] = (request) => {
      if (!open) return { status: 404, body: { error: 'noInvitation' } };
      open = false;
      world.workspaces = [...world.workspaces, GUEST];
      return { status: 200, body: { workspace: (request.body as { workspace: string }).workspace, role: 'operator' } };
    };
    world.replies['invitations/decline/'] = () => {
      if (!open) return { status: 404, body: { error: 'noInvitation' } };
      open = false;
      return { status: 200, body: { declined: 1 } };
    };
    return serve(world);
  }

  it('accepting joins the workspace and the store switches to it; nothing changes before', async () => {
    const cloud = inviteWorld();
    await store.refresh();
    await store.watchWorkspaces();
    expect(store.getSnapshot().active).toBe('mine-own_7654321');

    const told = vi.fn();
    document.addEventListener(NOTICES_CHANGE_EVENT, told);
    try {
      await expect(store.acceptInvitation(GUEST.code)).resolves.toEqual({ workspace: GUEST.code, role: 'operator' });
    } finally {
      document.removeEventListener(NOTICES_CHANGE_EVENT, told);
    }
    expect(cloud.requests.filter((r) => r.path === 'invitations/accept/').map((r) => [r.method, r.body])).toEqual([['POST', { workspace: GUEST.code }]]);
    // Switched by the time the call returns: the caller's busy look lasts until the account is there.
    expect(store.getSnapshot().active).toBe(GUEST.code);
    expect(localStorage.getItem(ACTIVE_KEY)).toBe(GUEST.code);
    expect(told).toHaveBeenCalledTimes(1);
  });

  it('declining leaves the account where it is; an invitation no longer open fails with its own text', async () => {
    const cloud = inviteWorld();
    await store.refresh();
    await store.declineInvitation(GUEST.code);
    expect(cloud.requests.filter((r) => r.path === 'invitations/decline/').map((r) => r.body)).toEqual([{ workspace: GUEST.code }]);
    expect(store.getSnapshot().active).toBe('mine-own_7654321');

    const told = vi.fn();
    document.addEventListener(NOTICES_CHANGE_EVENT, told);
    try {
      await expect(store.acceptInvitation(GUEST.code)).rejects.toEqual(new CloudError('noInvitation', 404));
      await expect(store.declineInvitation(GUEST.code)).rejects.toEqual(new CloudError('noInvitation', 404));
    } finally {
      document.removeEventListener(NOTICES_CHANGE_EVENT, told);
    }
    // Either way the lists of notices fetch again: the invitation is gone.
    expect(told).toHaveBeenCalledTimes(2);
    expect(store.getSnapshot().active).toBe('mine-own_7654321');
    expect(store.getSnapshot().workspaces.map((w) => w.code)).not.toContain(GUEST.code);
  });

  it('a notice of an open invitation carries its workspace; an answered one does not', async () => {
    world.replies['notifications/'] = () => ({
      status: 200,
      body: {
        notifications: [
          { id: 3, title: 'Invitation to Guest Crew', kind: 'invite', pending: true, workspace: { code: GUEST.code, name: 'Guest Crew' } },
          { id: 2, title: 'Invitation to Old Crew', kind: 'invite', pending: false, workspace: { code: 'old_2222222', name: 'Old Crew' } },
          { id: 1, title: 'Role changed', kind: 'member', pending: false, workspace: 'team_1234567' },
        ],
      },
    });
    serve(world);
    const { notices } = await store.fetchNotices(ME);
    expect(notices.map((n) => [n.id, n.openInvitation])).toEqual([
      ['notice-3', GUEST.code],
      ['notice-2', undefined],
      ['notice-1', undefined],
    ]);
  });
});

describe('installs planned', () => {
  it('name the active workspace, so that the service checks its permissions there', async () => {
    const cloud = serve(world);
    await store.refresh();
    await store.planInstall('hm-3', 'abcdef0123456789abcdef0123456789', 'Helmor 3');
    await store.setActive('team_1234567');
    await store.planInstall('hm-3', 'abcdef0123456789abcdef0123456789', 'Helmor 3');
    expect(cloud.requests.filter((r) => r.path === 'installs/plan/').map((r) => r.body)).toEqual([
      { key: 'hm-3', hardware: 'abcdef0123456789abcdef0123456789', build: 'Helmor 3', config: true, workspace: 'mine-own_7654321' },
      { key: 'hm-3', hardware: 'abcdef0123456789abcdef0123456789', build: 'Helmor 3', config: true, workspace: 'team_1234567' },
    ]);
  });
});

describe('installed builds for the fleet', () => {
  const A = 'A1B2C3D4E5F60718293A4B5C6D7E8F90';
  const B = '0123456789abcdef0123456789abcdef';

  it('asks once per workspace and key list, and again after a failure', async () => {
    const cloud = serve(world);
    await store.refresh();
    const asks = () => cloud.requests.filter((r) => r.path === 'builds/installed/' && r.query.has('hkeys'));

    await store.requestInstalledBuilds([A, 'not-a-key', B, A.toLowerCase()]);
    expect(asks().map((r) => r.query.get('hkeys'))).toEqual([`${B},${A.toLowerCase()}`]);
    await store.requestInstalledBuilds([B, A]);
    expect(asks()).toHaveLength(1);

    world.failing.add('builds/installed/');
    await store.requestInstalledBuilds([B]);
    await store.requestInstalledBuilds([B]);
    expect(asks()).toHaveLength(3);

    await store.requestInstalledBuilds(['short']);
    expect(asks()).toHaveLength(3);
  });
});

describe('activity records', () => {
  it.each<[string, FakeReply, boolean, number]>([
    ['taken', { status: 201 }, true, 0],
    ['refused with 422', { status: 422 }, true, 0],
    ['answered 502', { status: 502 }, false, 1],
    ['not answered', 'offline', false, 1],
  ])('a record %s', async (_name, reply, delivered, queued) => {
    serve(world);
    await store.refresh();
    world.replies['activity/record/'] = () => reply;
    const entry = { kind: 'system', level: 'ok', title: 'Camera opened', detail: '', tags: ['X1'] } as const;
    expect(await store.recordActivity(entry)).toBe(delivered);
    expect(readPending('pilot@example.com')).toHaveLength(queued);
  });

  it('is not recorded without an active workspace', async () => {
    world.workspaces = [];
    const cloud = serve(world);
    await store.refresh();
    expect(await store.recordActivity({ kind: 'system', level: 'ok', title: 't', detail: '', tags: [] })).toBe(false);
    expect(cloud.requests.some((r) => r.path === 'activity/record/')).toBe(false);
  });

  it('records waiting from earlier are delivered by the refresh', async () => {
    const waiting: ActivityRecord = { kind: 'build', level: 'ok', title: 'queued', detail: '', tags: [], workspace: 'w', by: ME };
    queuePending('pilot@example.com', waiting);
    const cloud = serve(world);
    await store.refresh();
    expect(cloud.requests[0]).toMatchObject({ path: 'activity/record/', body: waiting });
    expect(readPending('pilot@example.com')).toEqual([]);
  });
});

describe('workspace operations', () => {
  it('a refused rename puts the old name back', async () => {
    serve(world);
    await store.refresh();
    const seen: string[] = [];
    store.subscribe(() => seen.push(store.getSnapshot().workspaces.find((w) => w.code === 'team_1234567')?.name ?? ''));
    world.replies['workspaces/rename/'] = () => ({ status: 403, body: { error: 'forbidden' } });
    await expect(store.renameWorkspace('team_1234567', 'Night Shift')).rejects.toEqual(new CloudError('forbidden', 403));
    // Subscribing also started a refresh, which tells of the old name first.
    expect(seen.filter((name, i) => name !== seen[i - 1])).toEqual(['Team', 'Night Shift', 'Team']);
    expect(store.getSnapshot().workspaces.find((w) => w.code === 'team_1234567')?.name).toBe('Team');
  });

  it('creating a workspace the user manages makes them its owner at once', async () => {
    serve(world);
    await store.refresh();
    world.replies['workspaces/create/'] = () => ({
      status: 200,
      body: { code: 'new_7777777', name: 'new_7777777', added: '2026-08-13', manager_email: 'pilot@example.com' },
    });
    world.replies['workspaces/'] = () => ({ status: 503 });
    const created = await store.createWorkspace('New');
    expect(created?.code).toBe('new_7777777');
    expect(store.getSnapshot().workspaces.map((w) => w.name)).toContain('New');
    expect(store.getSnapshot().policy).toMatchObject({ workspace: 'new_7777777', myRole: 'Owner', overrides: {}, loaded: true });
  });

  it.each([
    ['create', (s: WorkspaceStore) => s.createWorkspace('Crew')],
    ['delete', (s: WorkspaceStore) => s.deleteWorkspace('team_1234567')],
    ['change a role', (s: WorkspaceStore) => s.changeRole('a@b.io', 'Admin')],
    ['remove a member', (s: WorkspaceStore) => s.removeMember('a@b.io')],
    ['leave', (s: WorkspaceStore) => s.leaveWorkspace('team_1234567')],
    ['save permissions', (s: WorkspaceStore) => s.savePermissions({})],
    ['change an invitation\'s role', (s: WorkspaceStore) => s.changeInvitationRole('a@b.io', 'Admin')],
    ['invite', (s: WorkspaceStore) => s.invite('a@b.io', 'Admin')],
    ['revoke an invitation', (s: WorkspaceStore) => s.revokeInvitation('a@b.io')],
  ])('%s fails as an expired session and sends nothing once the sign-in lapsed', async (_name, operation) => {
    const cloud = serve(world);
    await store.setActive('team_1234567');
    signOut();
    const before = cloud.requests.length;
    await expect(operation(store)).rejects.toEqual(new CloudError('sessionExpired', null));
    expect(cloud.requests.slice(before)).toEqual([]);
  });

  it('saving permissions without an active workspace fails', async () => {
    await expect(store.savePermissions({})).rejects.toEqual(new CloudError('no active workspace', null));
  });

  it('public drones need an active workspace', async () => {
    await expect(store.listPublicDrones()).resolves.toEqual([]);
    await expect(store.registerPublicDrone('drone.example.net', null)).rejects.toEqual(new CloudError('noWorkspaceYet', null));
    await expect(store.removePublicDrone('drone.example.net')).rejects.toEqual(new CloudError('noWorkspaceYet', null));
  });
});

describe('flight records', () => {
  function fakeCore() {
    const calls: { cmd: string; args: unknown }[] = [];
    window.webkit = {
      messageHandlers: {
        vuvi: {
          postMessage: async ({ cmd, args }) => {
            calls.push({ cmd, args });
            return 'null';
          },
        },
      },
    };
    return calls;
  }
  afterEach(() => {
    delete window.webkit;
  });

  it('without the core opens the portal sign-in page in a new window', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await store.openFlightRecords('client-1');
    expect(open).toHaveBeenCalledWith('https://portal.kalveron.com/login/', '_blank', 'noopener,noreferrer');
  });

  it.each<[string, FakeReply, { cmd: string; args: unknown }]>([
    ['a hand-off link', { status: 200, body: { url: 'https://portal.example/s/1' } }, { cmd: 'open_portal_link', args: { url: 'https://portal.example/s/1' } }],
    ['a refused hand-off', { status: 500 }, { cmd: 'open_flight_records', args: { clientId: 'client-1' } }],
    ['no answer', 'offline', { cmd: 'open_flight_records', args: { clientId: 'client-1' } }],
    ['an answer without a link', { status: 200, body: {} }, { cmd: 'open_flight_records', args: { clientId: 'client-1' } }],
  ])('with the core and %s', async (_name, reply, call) => {
    const calls = fakeCore();
    const cloud = installFakeCloud(() => reply);
    await store.openFlightRecords('client-1');
    expect(cloud.requests[0]).toMatchObject({ path: 'cloud/records-session/', body: { key_id: 'client-1' } });
    expect(calls).toEqual([call]);
  });
});

describe('started store', () => {
  it('refreshes on start, delivers every 20 s, watches every 60 s and follows the session', async () => {
    vi.useFakeTimers();
    const cloud = serve(world);
    const paths = () => cloud.requests.map((r) => r.path);
    store.subscribe(() => undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getSnapshot().state).toBe('ready');

    queuePending('pilot@example.com', { kind: 'system', level: 'ok', title: 'later', detail: '', tags: [], workspace: 'w', by: ME });
    cloud.requests.length = 0;
    await vi.advanceTimersByTimeAsync(20_000);
    expect(paths()).toEqual(['activity/record/']);

    cloud.requests.length = 0;
    await vi.advanceTimersByTimeAsync(40_000);
    expect(paths()).toEqual(['workspaces/']);

    signIn('second@example.com');
    expect(store.getSnapshot().identity).toBe('second@example.com');
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getSnapshot().state).toBe('ready');
  });
});
