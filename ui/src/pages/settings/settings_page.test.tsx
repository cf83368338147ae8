import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PreferencesProvider } from '../../app/preferences_context';
import type { WorkspaceRecord } from '../../cloud/cloud_api';
import { signOut } from '../../cloud/session';
import { DAY_MS, readStoredSession, writeSessionRecord } from '../../cloud/session_record';
import { installFakeCloud, type FakeReply, type FakeRequest } from '../../cloud/testing/fake_cloud';
import { ACTIVE_KEY_PREFIX, WorkspaceStore } from '../../cloud/workspace_store';
import { currentToast } from '../../components/toast';
import { LanguageProvider } from '../../i18n/language';
import { RULE_CASES, type RuleRole, type WorkspaceAction } from './permission_rule';
import { SettingsPage } from './settings_page';

const ME = 'me@example.com';
const ws = (code: string, name: string, added: string, personal = false): WorkspaceRecord => ({
  code,
  name,
  added,
  manager_email: personal ? ME : 'boss@example.com',
  personal,
});

// A small cloud service: the account's workspaces, the active one's members
// and policy, and a log of what the page sent. `replies` overrides a call.
function makeWorld() {
  return {
    workspaces: [
      ws('team-b_2', 'Team B', '2026-07-01T00:00:00Z'),
      ws('team-a_1', 'Team A', '2026-06-01T00:00:00Z'),
      ws('me-personal_3', 'Personal Workspace', '2026-01-01T00:00:00Z', true),
    ],
    myRole: 'Owner' as string,
    overrides: {} as Record<string, boolean>,
    members: [
      { email: ME, role: 'Owner', joined: '2026-06-01T10:00:00' },
      { email: 'ann@example.com', role: 'Operator', joined: '2026-06-02T10:00:00' },
      { email: 'vic@example.com', role: 'Viewer', joined: '2026-06-03T10:00:00' },
    ],
    invitations: [{ email: 'new@example.com', role: 'viewer', workspace: 'team-a_1', invited_at: '2026-06-04T10:00:00' }],
    replies: {} as Record<string, (request: FakeRequest) => FakeReply | Promise<FakeReply>>,
  };
}
type World = ReturnType<typeof makeWorld>;

function serve(world: World) {
  return installFakeCloud((request) => {
    const special = world.replies[request.path];
    if (special !== undefined) return special(request);
    const body = (request.body ?? {}) as Record<string, unknown>;
    const ok = (answer: unknown = {}): FakeReply => ({ status: 200, body: answer });
    switch (request.path) {
      case 'workspaces/':
        return ok({ workspaces: world.workspaces, known: true });
      case 'policy/':
        return ok({ workspace: request.query.get('workspace'), overrides: world.overrides, my_role: world.myRole, owner: 'boss@example.com' });
      case 'members/':
        return ok({ members: world.members, invitations: world.invitations });
      case 'policy/save/':
        world.overrides = body.overrides as Record<string, boolean>;
        return ok();
      case 'members/remove/':
        world.members = world.members.filter((member) => member.email !== body.email);
        return ok({ removed: body.email });
      case 'members/role/':
        world.members = world.members.map((member) => (member.email === body.email ? { ...member, role: String(body.role) } : member));
        return ok();
      case 'workspaces/delete/':
        world.workspaces = world.workspaces.filter((workspace) => workspace.code !== body.workspace);
        return ok();
      case 'members/leave/':
        world.workspaces = world.workspaces.filter((workspace) => workspace.code !== body.workspace);
        return ok();
      case 'invite/':
        // Inviting an address again changes its open invitation.
        world.invitations = [
          ...world.invitations.filter((invitation) => invitation.email !== body.email),
          { email: String(body.email), role: String(body.role), workspace: String(body.workspace), invited_at: '2026-06-05T10:00:00' },
        ];
        return ok({ joined_now: false, emailed: true, email_error: '' });
      default:
        return ok({});
    }
  });
}

let store: WorkspaceStore | null = null;

function signIn(): void {
  writeSessionRecord({ email: ME, org: 'Personal Workspace', role: 'Viewer', expiresAt: Date.now() + 30 * DAY_MS }, true);
  localStorage.setItem(ACTIVE_KEY_PREFIX + encodeURIComponent(ME), 'team-a_1');
}

/** The page with a store of its own, once the store has filled. */
async function openPage() {
  store = new WorkspaceStore();
  render(
    <PreferencesProvider>
      <LanguageProvider>
        <SettingsPage store={store} />
      </LanguageProvider>
    </PreferencesProvider>,
  );
  await waitFor(() => expect(store?.getSnapshot().state).toBe('ready'));
  return store;
}

const rowOf = (email: string) => screen.getByText(email).closest('tr') as HTMLElement;
const sent = (cloud: { requests: FakeRequest[] }, path: string) => cloud.requests.filter((r) => r.path === path).map((r) => r.body);

/** The row's menu items, by label, with whether each may be chosen; the menu is closed again. */
function rowMenu(email: string): Record<string, boolean> {
  const trigger = within(rowOf(email)).getByRole('button', { name: 'Row actions' });
  fireEvent.click(trigger);
  const items = Object.fromEntries(screen.getAllByRole('menuitem').map((item) => [item.textContent, !(item as HTMLButtonElement).disabled]));
  fireEvent.click(trigger);
  return items;
}

function chooseInMenu(email: string, item: string) {
  fireEvent.click(within(rowOf(email)).getByRole('button', { name: 'Row actions' }));
  fireEvent.click(screen.getByRole('menuitem', { name: item }));
}

function choose(list: string, option: string) {
  fireEvent.click(screen.getByRole('combobox', { name: list }));
  fireEvent.click(screen.getByRole('option', { name: option }));
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

afterEach(() => {
  store?.stop();
  store = null;
  cleanup();
  signOut();
  vi.unstubAllGlobals();
});

describe('settings page theme choice', () => {
  it.each([
    ['Dark', 'dark', 'dark'],
    ['Light', 'light', 'light'],
  ])('choosing %s stores %s and shows the %s theme', async (label, stored, shown) => {
    localStorage.setItem('kalveron-link.theme', stored === 'dark' ? 'light' : 'dark');
    render(
      <PreferencesProvider>
        <LanguageProvider>
          <SettingsPage store={new WorkspaceStore()} />
        </LanguageProvider>
      </PreferencesProvider>,
    );
    choose('Theme', label);
    expect(localStorage.getItem('kalveron-link.theme')).toBe(stored);
    expect(document.documentElement.dataset.theme).toBe(shown);
  });
});

describe('what the page offers follows the shared permission rule', () => {
  const ROLES: RuleRole[] = ['owner', 'admin', 'operator', 'viewer'];
  const cases = RULE_CASES.actions.flatMap(({ overrides, may }) => ROLES.map((role) => [role, overrides, may[role]] as const));

  it.each(cases)('%s with %j', async (role, overrides, may) => {
    const world = makeWorld();
    world.myRole = role;
    world.overrides = { ...overrides };
    world.members[0] = { ...world.members[0]!, role };
    serve(world);
    signIn();
    await openPage();

    const viewerRow = rowMenu('vic@example.com');
    const offered: Record<WorkspaceAction, boolean> = {
      renameWorkspace: !(screen.getByRole('textbox', { name: 'Workspace name' }) as HTMLInputElement).readOnly,
      deleteWorkspace: screen.queryByRole('button', { name: 'Delete workspace' }) !== null,
      invite: !(screen.getByRole('button', { name: 'Invite user' }) as HTMLButtonElement).disabled,
      changeRole: viewerRow.Viewer === true,
      removeMember: viewerRow['Remove from workspace'] === true,
      revokeInvitation: rowMenu('new@example.com')['Remove from workspace'] === true,
      savePermissions: screen.queryByText('Only roles with permission management can change this table.') === null,
    };
    expect(Object.keys(offered).filter((action) => offered[action as WorkspaceAction])).toEqual(
      Object.keys(offered).filter((action) => may.includes(action as WorkspaceAction)),
    );
    // The own row and the owner's row are never offered.
    expect(Object.values(rowMenu(ME)).some(Boolean)).toBe(false);
  });
});

describe('settings page against the service', () => {
  it('typing another workspace\'s exact name switches to it; a name of only spaces cannot be saved', async () => {
    serve(makeWorld());
    signIn();
    const s = await openPage();
    const name = screen.getByRole('textbox', { name: 'Workspace name' });
    const save = screen.getByRole('button', { name: 'Save changes' });
    fireEvent.change(name, { target: { value: '   ' } });
    expect(save).toHaveProperty('disabled', true);
    fireEvent.change(name, { target: { value: 'Team B' } });
    expect(s.getSnapshot().active).toBe('team-b_2');
    expect(name).toHaveProperty('value', 'Team B');
    expect(save).toHaveProperty('disabled', true);
  });

  it('a refused rename keeps what was typed and shows why; it can then be saved', async () => {
    const world = makeWorld();
    world.replies['workspaces/rename/'] = () => ({ status: 409, body: { error: 'That name is taken' } });
    const cloud = serve(world);
    signIn();
    const s = await openPage();
    const name = screen.getByRole('textbox', { name: 'Workspace name' });
    const save = screen.getByRole('button', { name: 'Save changes' });
    fireEvent.change(name, { target: { value: 'Night Shift' } });
    fireEvent.click(save);
    await waitFor(() => expect(currentToast()?.text).toBe('That already exists.'));
    expect(name).toHaveProperty('value', 'Night Shift');
    expect(save).toHaveProperty('disabled', false);
    // The workspace itself keeps its name.
    expect(s.getSnapshot().workspaces.find((w) => w.code === 'team-a_1')?.name).toBe('Team A');

    delete world.replies['workspaces/rename/'];
    fireEvent.click(save);
    await waitFor(() => expect(currentToast()?.text).toBe('Workspace renamed to Night Shift'));
    expect(sent(cloud, 'workspaces/rename/')).toEqual([
      { workspace: 'team-a_1', name: 'Night Shift' },
      { workspace: 'team-a_1', name: 'Night Shift' },
    ]);
  });

  it('a switch turned back to its default drops the override; a refused save brings the service\'s matrix back', async () => {
    const world = makeWorld();
    world.myRole = 'Admin';
    world.overrides = { 'drones:viewer': false };
    const cloud = serve(world);
    signIn();
    await openPage();

    const dronesViewer = screen.getByRole('switch', { name: 'Drones — Viewer' });
    expect(dronesViewer.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(dronesViewer);
    await waitFor(() => expect(sent(cloud, 'policy/save/')).toHaveLength(1));
    expect(sent(cloud, 'policy/save/')[0]).toMatchObject({ workspace: 'team-a_1', overrides: {} });
    await waitFor(() => expect(dronesViewer.getAttribute('aria-checked')).toBe('true'));
    // Permission management is the owner's alone.
    expect(screen.getByRole('switch', { name: 'Permissions management — Operator' })).toHaveProperty('disabled', true);

    world.replies['policy/save/'] = () => ({ status: 403, body: { error: 'forbidden' } });
    const activityViewer = screen.getByRole('switch', { name: 'Activity — Viewer' });
    fireEvent.click(activityViewer);
    await waitFor(() => expect(currentToast()?.text).toBe('Your role does not allow that.'));
    await waitFor(() => expect(activityViewer.getAttribute('aria-checked')).toBe('false'));
  });

  it('a role change shows at once and goes back when the service refuses it', async () => {
    const world = makeWorld();
    let release: (reply: FakeReply) => void = () => undefined;
    world.replies['members/role/'] = () => new Promise((resolve) => (release = resolve));
    const cloud = serve(world);
    signIn();
    await openPage();

    chooseInMenu('ann@example.com', 'Viewer');
    expect(within(rowOf('ann@example.com')).getByTestId('row-role').textContent).toBe('Viewer');
    await waitFor(() => expect(sent(cloud, 'members/role/')).toEqual([{ email: 'ann@example.com', workspace: 'team-a_1', role: 'viewer', by: ME }]));
    await act(async () => release({ status: 409, body: { error: 'mustAcceptFirst' } }));
    await waitFor(() => expect(within(rowOf('ann@example.com')).getByTestId('row-role').textContent).toBe('Operator'));
    expect(currentToast()?.text).toBe('They have to accept the invitation first.');
  });

  it('a pending invitation\'s role changes by inviting again: at once, and back when the service refuses', async () => {
    const world = makeWorld();
    let release: (reply: FakeReply) => void = () => undefined;
    world.replies['invite/'] = () => new Promise((resolve) => (release = resolve));
    const cloud = serve(world);
    signIn();
    await openPage();
    const role = () => within(rowOf('new@example.com')).getByTestId('row-role').textContent;

    expect(rowMenu('new@example.com')).toMatchObject({ Admin: true, Operator: true, Viewer: true });
    chooseInMenu('new@example.com', 'Admin');
    expect(role()).toBe('Admin');
    await waitFor(() => expect(sent(cloud, 'invite/')).toEqual([{ email: 'new@example.com', workspace: 'team-a_1', role: 'admin', by: ME }]));
    await act(async () => release({ status: 403, body: { error: 'forbidden' } }));
    await waitFor(() => expect(role()).toBe('Viewer'));
    expect(currentToast()?.text).toBe('Your role does not allow that.');

    delete world.replies['invite/'];
    chooseInMenu('new@example.com', 'Operator');
    expect(role()).toBe('Operator');
    await waitFor(() => expect(sent(cloud, 'invite/')).toHaveLength(2));
    await waitFor(() => expect(world.invitations).toEqual([expect.objectContaining({ email: 'new@example.com', role: 'operator' })]));
    // Once the service has it, the row keeps showing it; still an invitation, and no member was changed.
    await waitFor(() => expect(sent(cloud, 'members/').length).toBeGreaterThan(2));
    expect(role()).toBe('Operator');
    expect(within(rowOf('new@example.com')).getByText('Pending')).toBeTruthy();
    expect(sent(cloud, 'members/role/')).toEqual([]);
  });

  it('an operator who may invite cannot change or withdraw an invitation ranking above their own', async () => {
    const world = makeWorld();
    world.myRole = 'Operator';
    world.overrides = { 'users:operator': true };
    world.invitations = [
      { email: 'new@example.com', role: 'viewer', workspace: 'team-a_1', invited_at: '2026-06-04T10:00:00' },
      { email: 'boss2@example.com', role: 'admin', workspace: 'team-a_1', invited_at: '2026-06-04T11:00:00' },
    ];
    world.members[0] = { ...world.members[0]!, role: 'Operator' };
    serve(world);
    signIn();
    await openPage();
    expect(rowMenu('new@example.com')).toMatchObject({ Admin: false, Operator: true, 'Remove from workspace': true });
    expect(rowMenu('boss2@example.com')).toMatchObject({ Admin: false, Operator: false, Viewer: false, 'Remove from workspace': false });
  });

  it('removing a member asks the service; the row comes back with the error when it refuses', async () => {
    const world = makeWorld();
    world.replies['members/remove/'] = () => ({ status: 503, body: { error: 'down for maintenance' } });
    const cloud = serve(world);
    signIn();
    await openPage();

    chooseInMenu('ann@example.com', 'Remove from workspace');
    await waitFor(() => expect(currentToast()?.text).toBe('KALVERON Cloud had a problem. Try again in a moment.'));
    expect(screen.getByText('ann@example.com')).toBeTruthy();

    delete world.replies['members/remove/'];
    chooseInMenu('ann@example.com', 'Remove from workspace');
    expect(screen.queryByText('ann@example.com')).toBeNull();
    await waitFor(() => expect(currentToast()?.text).toBe('ann@example.com was removed from the workspace'));
    expect(sent(cloud, 'members/remove/')).toEqual([
      { email: 'ann@example.com', workspace: 'team-a_1', by: ME },
      { email: 'ann@example.com', workspace: 'team-a_1', by: ME },
    ]);
    // A pending invitation is withdrawn instead.
    chooseInMenu('new@example.com', 'Remove from workspace');
    await waitFor(() => expect(sent(cloud, 'invite/revoke/')).toEqual([{ email: 'new@example.com', workspace: 'team-a_1', by: ME }]));
  });

  it('the invite dialog refuses an address already in the table, whatever its case, and sends the rest', async () => {
    const cloud = serve(makeWorld());
    signIn();
    await openPage();
    fireEvent.click(screen.getByRole('button', { name: 'Invite user' }));
    const dialog = screen.getByRole('dialog', { name: 'Invite a user' });
    const email = within(dialog).getByLabelText('Email');
    for (const taken of ['ANN@example.com', ' New@Example.com ']) {
      fireEvent.change(email, { target: { value: taken } });
      fireEvent.click(within(dialog).getByRole('button', { name: 'Send invite' }));
      expect(within(dialog).getByText('An account with this email already exists. Sign in instead.')).toBeTruthy();
    }
    expect(within(dialog).getByRole('button', { name: 'Operator' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.change(email, { target: { value: ' Zoe@example.com ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Admin' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Send invite' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(sent(cloud, 'invite/')).toEqual([{ email: 'Zoe@example.com', workspace: 'team-a_1', role: 'admin', by: ME }]);
    expect(currentToast()?.text).toBe('Invitation emailed to Zoe@example.com');
  });

  it('changing the password asks the service; a refusal keeps the dialog, success marks it changed', async () => {
    const world = makeWorld();
    world.replies['auth/password/change/'] = () => ({ status: 400, body: { error: 'badCredentials' } });
    const cloud = serve(world);
    signIn();
    await openPage();
    fireEvent.click(screen.getByRole('button', { name: 'Change password' }));
    const dialog = screen.getByRole('dialog', { name: 'Change password' });
    const confirmButton = within(dialog).getByRole('button', { name: 'Change password' });
    fireEvent.change(within(dialog).getByLabelText('Current password'), { target: { value: 'Old-pass-1' } });
    fireEvent.change(within(dialog).getByLabelText('New password'), { target: { value: 'Abc-123' } });
    expect(within(dialog).getByText('Use at least 8 characters.')).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText('New password'), { target: { value: 'Abc-1234' } });
    expect(within(dialog).getByText('Strong')).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText('Confirm password'), { target: { value: 'Abc-12345' } });
    expect(within(dialog).getByText('Passwords do not match.')).toBeTruthy();
    expect(confirmButton).toHaveProperty('disabled', true);
    fireEvent.change(within(dialog).getByLabelText('Confirm password'), { target: { value: 'Abc-1234' } });

    fireEvent.click(confirmButton);
    await waitFor(() => expect(currentToast()?.text).toBe('Incorrect email or password. Please try again.'));
    expect(screen.getByRole('dialog', { name: 'Change password' })).toBeTruthy();
    expect(screen.getByTestId('password-state').textContent).toBe('The password for KALVERON Vuvi, not for a drone');

    delete world.replies['auth/password/change/'];
    fireEvent.submit(confirmButton.closest('.modal__box')!.querySelector('form')!);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByTestId('password-state').textContent).toBe('Password changed');
    expect(sent(cloud, 'auth/password/change/')).toEqual([
      { current_password: 'Old-pass-1', new_password: 'Abc-1234' },
      { current_password: 'Old-pass-1', new_password: 'Abc-1234' },
    ]);
  });

  it('a stored lifetime of 14 days shows "For a month"; choosing a day moves the expiry', async () => {
    serve(makeWorld());
    signIn();
    localStorage.setItem('kalveron-link.session-days', '14');
    await openPage();
    expect(screen.getByRole('combobox', { name: 'Stay signed in' }).textContent).toBe('For a month');
    const before = Date.now();
    choose('Stay signed in', 'For a day');
    expect(localStorage.getItem('kalveron-link.session-days')).toBe('1');
    const expiresAt = readStoredSession()?.record.expiresAt ?? 0;
    expect(expiresAt - before).toBeGreaterThanOrEqual(DAY_MS);
    expect(expiresAt - before).toBeLessThan(DAY_MS + 5_000);
  });

  it('deleting the active workspace returns to the personal workspace, not the newest other one', async () => {
    const cloud = serve(makeWorld());
    signIn();
    const s = await openPage();
    fireEvent.click(screen.getByRole('button', { name: 'Delete workspace' }));
    const dialog = screen.getByRole('dialog', { name: 'Delete workspace' });
    expect(within(dialog).getByText('Devices keep running; they simply stop being managed here. You return to Personal Workspace.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete workspace' }));
    expect(s.getSnapshot().active).toBe('me-personal_3');
    await waitFor(() => expect(currentToast()?.text).toBe('Team A was deleted'));
    expect(sent(cloud, 'workspaces/delete/')).toEqual([{ workspace: 'team-a_1', by: ME }]);
    expect(s.getSnapshot().active).toBe('me-personal_3');
    fireEvent.click(screen.getByRole('combobox', { name: 'Active workspace' }));
    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual(['+ Create workspace', 'Team B', 'Personal Workspace']);
  });

  it('leaving goes to the first other workspace of the list', async () => {
    const world = makeWorld();
    world.myRole = 'Operator';
    serve(world);
    signIn();
    const s = await openPage();
    expect(screen.queryByRole('button', { name: 'Delete workspace' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Leave workspace' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Leave Team A?' })).getByRole('button', { name: 'Leave workspace' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(s.getSnapshot().active).toBe('team-b_2'));
  });
});
