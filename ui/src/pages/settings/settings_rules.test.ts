import { describe, expect, it } from 'vitest';
import type { InvitationRecord, MemberRecord, WorkspaceRecord } from '../../cloud/cloud_api';
import {
  applyName,
  inviteError,
  landingAfterDelete,
  passwordCheck,
  shownWorkspaceName,
  userRows,
  workspaceChoices,
  type RowSource,
} from './settings_rules';
import { CREATE_ENTRY, workspaceOptions } from './workspace_panel';

const ws = (code: string, name: string, personal = false): WorkspaceRecord => ({
  code,
  name,
  added: '',
  manager_email: 'me@example.com',
  personal,
});
// Newest first, as the store holds them: two teams share a name.
const LIST = [ws('recon-b_2', 'Recon'), ws('recon-a_1', 'Recon'), ws('alpha_3', 'Alpha'), ws('me-personal_4', 'Personal Workspace', true)];

describe('workspace name', () => {
  it.each([
    ['an edited name', 'Recon Two', 'alpha_3', 'Recon Two'],
    ['the active workspace', null, 'alpha_3', 'Alpha'],
    ['a code the list lacks', null, 'gone_9', 'gone_9'],
    ['no active workspace', null, null, 'Recon'],
  ])('shows %s', (_, edited, active, shown) => {
    expect(shownWorkspaceName(edited, LIST, active)).toBe(shown);
  });

  it('shows nothing without workspaces', () => {
    expect(shownWorkspaceName(null, [], null)).toBe('');
  });

  it('lists each name once, leaving out the ones deleted here', () => {
    expect(workspaceChoices(LIST, new Set())).toEqual(['Recon', 'Alpha', 'Personal Workspace']);
    expect(workspaceChoices(LIST, new Set(['Alpha']))).toEqual(['Recon', 'Personal Workspace']);
  });

  it.each([
    ['a shared name switches to the first with it', 'Recon', { switchTo: 'recon-b_2' }],
    ['another workspace\'s exact name switches to it', 'Alpha', { switchTo: 'alpha_3' }],
    ['a name of no workspace is a rename', 'Alph', { edited: 'Alph' }],
    ['the same letters in another case are a rename', 'alpha', { edited: 'alpha' }],
    ['spaces around a name are a rename', ' Alpha ', { edited: ' Alpha ' }],
  ])('name rule: %s', (_, text, outcome) => {
    expect(applyName(text, LIST)).toEqual(outcome);
  });

  it('the drop-down list shows a rename being typed in place of the active workspace\'s entry', () => {
    const plain = workspaceOptions(['Recon', 'Alpha'], 'Alpha', 'Alpha', '+ Create workspace');
    expect(plain.value).toBe('Alpha');
    expect(plain.options.map((o) => o.label)).toEqual(['+ Create workspace', 'Recon', 'Alpha']);
    expect(plain.options[0]?.value).toBe(CREATE_ENTRY);

    const typing = workspaceOptions(['Recon', 'Alpha'], 'Alpha Two', 'Alpha', '+ Create workspace');
    expect(typing.options.map((o) => [o.value, o.label])).toEqual([[CREATE_ENTRY, '+ Create workspace'], ['Recon', 'Recon'], ['Alpha', 'Alpha Two']]);
    expect(typing.value).toBe('Alpha');

    const unlisted = workspaceOptions(['Recon'], 'gone_9', null, '+');
    expect(unlisted.options.map((o) => o.label)).toEqual(['+', 'gone_9', 'Recon']);
    expect(unlisted.value).toBe('gone_9');
  });

  it.each<[string, string, string | null, readonly WorkspaceRecord[]]>([
    ['a team: back to the personal workspace, not the newest other one', 'alpha_3', 'me-personal_4', LIST],
    ['no personal workspace: the first other one', 'alpha_3', 'recon-b_2', [ws('recon-b_2', 'Recon'), ws('alpha_3', 'Alpha')]],
    ['nothing left', 'alpha_3', null, [ws('alpha_3', 'Alpha')]],
  ])('after a deletion: %s', (_, deleted, landing, list) => {
    expect(landingAfterDelete(list, deleted)).toBe(landing);
  });
});

describe('users table', () => {
  const member = (email: string, role: string, joined: string | null = '2026-03-04T10:00:00'): MemberRecord => ({ email, role, joined });
  const invitation = (email: string, role: string, workspace: string | null = 'team_1'): InvitationRecord => ({
    email,
    role,
    workspace,
    invited_at: '2026-05-06T10:00:00',
  });
  const source = (patch: Partial<RowSource>): RowSource => ({
    members: [member('boss@example.com', 'Owner'), member('ann@example.com', 'Operator', null)],
    invitations: [],
    active: 'team_1',
    removed: new Set(),
    pendingRoles: new Map(),
    me: 'boss@example.com',
    myRole: 'owner',
    now: '2026-08-13T10:00:00',
    ...patch,
  });
  const summary = (s: RowSource) => userRows(s).map((row) => `${row.email} ${row.role} ${row.date}${row.pending ? ' pending' : ''}${row.self ? ' self' : ''}`);

  it('members, then invitations not yet a row; dates short, "—" when missing', () => {
    const rows = summary(
      source({
        invitations: [invitation('new@example.com', 'viewer'), invitation('ANN@example.com', 'admin'), invitation('elsewhere@example.com', 'admin', 'other_2')],
      }),
    );
    expect(rows).toEqual(['boss@example.com Owner Mar 04, 2026 self', 'ann@example.com Operator —', 'new@example.com Viewer May 06, 2026 pending']);
  });

  it('the signed-in user first, with today, while the members do not hold them yet', () => {
    expect(summary(source({ me: 'Fresh@Example.com', myRole: 'admin' }))[0]).toBe('Fresh@Example.com Admin Aug 13, 2026 self');
    expect(summary(source({ me: 'fresh@example.com', myRole: null }))).toHaveLength(2);
    expect(summary(source({ me: 'BOSS@example.com' })).filter((row) => row.endsWith('self'))).toHaveLength(1);
  });

  it('removed members are gone and a pending role change shows at once', () => {
    const rows = summary(source({ removed: new Set(['ann@example.com']), pendingRoles: new Map([['boss@example.com', 'admin']]) }));
    expect(rows).toEqual(['boss@example.com Admin Mar 04, 2026 self']);
  });

  it.each([
    ['', 'errEmailRequired'],
    ['   ', 'errEmailRequired'],
    ['not-an-address', 'errEmailInvalid'],
    ['ann@example', 'errEmailInvalid'],
    [' Ann@Example.com ', 'emailExists'],
    ['NEW@example.com', 'emailExists'],
    ['someone@example.com', null],
  ])('invite check of %j: %s', (typed, error) => {
    const rows = userRows(source({ invitations: [invitation('new@example.com', 'viewer')] }));
    expect(inviteError(typed, rows)).toBe(error);
  });
});

describe('change-password checks', () => {
  it.each([
    ['', '', '', null, null, false],
    ['old', 'Abc-123', '', 'errPasswordShort', null, false],
    ['old', 'Abc-1234', 'Abc-123', null, 'errPasswordsDiffer', false],
    ['old', 'Abc-1234', 'Abc-1234', null, null, true],
    ['', 'Abc-1234', 'Abc-1234', null, null, false],
    ['old', 'абвгдежз', 'абвгдежз', null, null, true],
  ])('current %j, new %j, confirm %j', (current, next, confirm, newError, confirmError, ready) => {
    expect(passwordCheck(current, next, confirm)).toEqual({ newError, confirmError, ready });
  });
});
