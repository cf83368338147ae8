import { afterEach, describe, expect, it, vi } from 'vitest';
import { accountApi, cloudApi } from './cloud_api';
import { CLOUD_BASE_URL } from './cloud_config';
import { installFakeCloud } from './testing/fake_cloud';

afterEach(() => vi.unstubAllGlobals());

// Method, path and query of every call: the cloud service is written against these.
describe('cloud calls', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown?][] = [
    ['sign in', () => accountApi.login('a@b.io', 'pw'), 'POST', 'auth/login/', { email: 'a@b.io', password: 'pw' }],
    ['register', () => accountApi.register('a@b.io', 'pw'), 'POST', 'auth/register/', { email: 'a@b.io', password: 'pw' }],
    ['verify', () => accountApi.verify('a@b.io', '123456'), 'POST', 'auth/verify/', { email: 'a@b.io', code: '123456' }],
    ['reset', () => accountApi.requestPasswordReset('a@b.io'), 'POST', 'auth/password/reset/', { email: 'a@b.io' }],
    ['sign out', () => accountApi.logout('tok'), 'POST', 'auth/logout/'],
    ['change password', () => cloudApi.changePassword('old', 'new-pass'), 'POST', 'auth/password/change/', { current_password: 'old', new_password: 'new-pass' }],
    ['plain workspace list', () => cloudApi.workspaces(null), 'GET', 'workspaces/'],
    ['workspace list by', () => cloudApi.workspaces('A+b@x.io'), 'GET', 'workspaces/?by=A%2Bb%40x.io'],
    ['create', () => cloudApi.createWorkspace('Ops', 'a@b.io'), 'POST', 'workspaces/create/', { name: 'Ops', by: 'a@b.io' }],
    ['rename', () => cloudApi.renameWorkspace('w', 'Ops'), 'POST', 'workspaces/rename/', { workspace: 'w', name: 'Ops' }],
    ['delete', () => cloudApi.deleteWorkspace('w', 'a@b.io'), 'POST', 'workspaces/delete/', { workspace: 'w', by: 'a@b.io' }],
    ['members', () => cloudApi.members('w x'), 'GET', 'members/?workspace=w%20x'],
    ['members without a workspace', () => cloudApi.members(null), 'GET', 'members/'],
    ['change role', () => cloudApi.changeRole('c@d.io', 'w', 'Admin', 'a@b.io'), 'POST', 'members/role/', { email: 'c@d.io', workspace: 'w', role: 'admin', by: 'a@b.io' }],
    ['leave', () => cloudApi.leaveWorkspace('w', 'a@b.io'), 'POST', 'members/leave/', { workspace: 'w', by: 'a@b.io' }],
    ['remove member', () => cloudApi.removeMember('c@d.io', 'w', 'a@b.io'), 'POST', 'members/remove/', { email: 'c@d.io', workspace: 'w', by: 'a@b.io' }],
    ['invite', () => cloudApi.invite('c@d.io', 'w', 'Operator', 'a@b.io'), 'POST', 'invite/', { email: 'c@d.io', workspace: 'w', role: 'operator', by: 'a@b.io' }],
    ['revoke', () => cloudApi.revokeInvitation('c@d.io', 'w', 'a@b.io'), 'POST', 'invite/revoke/', { email: 'c@d.io', workspace: 'w', by: 'a@b.io' }],
    ['policy', () => cloudApi.policy('w', 'a@b.io'), 'GET', 'policy/?workspace=w&by=a%40b.io'],
    ['save policy', () => cloudApi.savePolicy('w', { 'users:admin': true }, 'a@b.io'), 'POST', 'policy/save/', { workspace: 'w', overrides: { 'users:admin': true }, by: 'a@b.io' }],
    ['activity', () => cloudApi.activity('w', 'a@b.io'), 'GET', 'activity/?workspace=w&limit=300&by=a%40b.io'],
    ['events', () => cloudApi.downloadEvents('w'), 'GET', 'events/?workspace=w&limit=500'],
    ['notices', () => cloudApi.notices('a@b.io'), 'GET', 'notifications/?email=a%40b.io'],
    ['mark all read', () => cloudApi.markNoticesRead('a@b.io'), 'POST', 'notifications/read/', { email: 'a@b.io' }],
    ['mark some read', () => cloudApi.markNoticesRead('a@b.io', ['1']), 'POST', 'notifications/read/', { email: 'a@b.io', ids: ['1'] }],
    ['builds', () => cloudApi.builds(), 'GET', 'builds/'],
    ['installed', () => cloudApi.installedBuilds('w'), 'GET', 'builds/installed/?workspace=w'],
    ['installed for keys', () => cloudApi.installedBuilds('w', ['a', 'b']), 'GET', 'builds/installed/?workspace=w&hkeys=a%2Cb'],
    ['public drones', () => cloudApi.publicDrones('w', 'a@b.io'), 'GET', 'drones/public/?workspace=w&by=a%40b.io'],
    ['register drone', () => cloudApi.registerPublicDrone('w', 'd.example.net', null, 'a@b.io'), 'POST', 'drones/public/', { workspace: 'w', address: 'd.example.net', key: null, by: 'a@b.io' }],
    ['remove drone', () => cloudApi.removePublicDrone('w', 'd.example.net', 'a@b.io'), 'POST', 'drones/public/delete/', { workspace: 'w', address: 'd.example.net', by: 'a@b.io' }],
    ['records hand-off', () => cloudApi.recordsSession('c1'), 'POST', 'cloud/records-session/', { key_id: 'c1' }],
    ['drone names', () => cloudApi.droneNames(['u1', 'u2']), 'GET', 'drones/names/?keys=u1%2Cu2'],
    ['all drone names', () => cloudApi.droneNames([]), 'GET', 'drones/names/'],
    ['rename drone', () => cloudApi.renameDrone('pending:a/b', 'Hawk'), 'POST', 'drones/pending%3Aa%2Fb/name/', { name: 'Hawk' }],
    ['configs', () => cloudApi.configs('w'), 'GET', 'configs/?workspace=w'],
    ['configs without a workspace', () => cloudApi.configs(null), 'GET', 'configs/'],
    ['save config', () => cloudApi.saveConfig('w', null, 'Base', { 'a.b': '1' }), 'POST', 'configs/save/', { workspace: 'w', id: null, name: 'Base', settings: { 'a.b': '1' } }],
    ['delete config', () => cloudApi.deleteConfig('c9'), 'POST', 'configs/delete/', { id: 'c9' }],
    ['install plan', () => cloudApi.planInstall('w', 'pkg', 'hk', 'Helmor 3'), 'POST', 'installs/plan/', { key: 'pkg', hardware: 'hk', build: 'Helmor 3', config: true, workspace: 'w' }],
    ['install plan without a workspace', () => cloudApi.planInstall(null, 'pkg', 'hk', 'Helmor 3'), 'POST', 'installs/plan/', { key: 'pkg', hardware: 'hk', build: 'Helmor 3', config: true }],
    ['accept invitation', () => cloudApi.acceptInvitation('w'), 'POST', 'invitations/accept/', { workspace: 'w' }],
    ['decline invitation', () => cloudApi.declineInvitation('w'), 'POST', 'invitations/decline/', { workspace: 'w' }],
  ];

  it.each(cases)('%s', async (_name, call, method, target, body) => {
    const seen: { method: string; url: string; body: unknown }[] = [];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      seen.push({ method: init.method ?? 'GET', url, body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined });
      return new Response('{}', { status: 200 });
    });
    await call();
    expect(seen).toEqual([{ method, url: `${CLOUD_BASE_URL}/api/v1/${target}`, body }]);
  });
});

describe('answers read', () => {
  it('skips malformed items and fills defaults', async () => {
    installFakeCloud(() => ({
      status: 200,
      body: {
        workspaces: [{ code: 'a', name: 'A', added: '2026-01-01', manager_email: 'x@y.io', personal: true }, { name: 'no code' }, 'junk', { code: 'b' }],
      },
    }));
    await expect(cloudApi.workspaces(null)).resolves.toEqual({
      known: true,
      workspaces: [
        { code: 'a', name: 'A', added: '2026-01-01', manager_email: 'x@y.io', personal: true },
        { code: 'b', name: 'b', added: '', manager_email: '', personal: false },
      ],
    });
  });

  it('a notice is pending only when the service says so', async () => {
    installFakeCloud(() => ({
      status: 200,
      body: { notifications: [{ id: 1, kind: 'invite', pending: true }, { id: 2, kind: 'invite', pending: 'yes' }, { id: 3, kind: 'invite' }], unread: 3 },
    }));
    const { notices } = await cloudApi.notices('a@b.io');
    expect(notices.map((notice) => notice.pending)).toEqual([true, false, false]);
  });

  it('accepting reads the workspace and role joined, declining the count', async () => {
    installFakeCloud((request) => ({
      status: 200,
      body: request.path === 'invitations/accept/' ? { workspace: 'w', role: 'operator' } : { declined: 1 },
    }));
    await expect(cloudApi.acceptInvitation('w')).resolves.toEqual({ workspace: 'w', role: 'operator' });
    await expect(cloudApi.declineInvitation('w')).resolves.toBe(1);
  });

  it('an invitation no longer open fails with its own catalogue key', async () => {
    installFakeCloud(() => ({ status: 404, body: { error: 'noInvitation' } }));
    await expect(cloudApi.acceptInvitation('w')).rejects.toMatchObject({ message: 'noInvitation', status: 404 });
  });

  it('installed builds are keyed by the lower-cased drone key', async () => {
    installFakeCloud(() => ({ status: 200, body: { installed: { ABC: { build: 'Helmor 3' }, def: 'Drovik 2', bad: 7 } } }));
    await expect(cloudApi.installedBuilds('w')).resolves.toEqual({ abc: { build: 'Helmor 3' }, def: { build: 'Drovik 2' } });
  });
});
