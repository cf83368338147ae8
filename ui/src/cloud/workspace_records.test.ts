import { describe, expect, it } from 'vitest';
import type { WorkspaceRecord } from './cloud_api';
import { chooseActive, markLatest, policyRecord } from './workspace_records';

const workspace = (code: string, manager: string): WorkspaceRecord => ({ code, name: code, added: '', manager_email: manager, personal: false });

describe('the workspace made active', () => {
  const cases: [string, WorkspaceRecord[], string, string | null][] = [
    ['the one the user manages, whatever the case and spaces', [workspace('a', 'x@y.io'), workspace('b', 'Pilot@Example.com')], ' pilot@example.COM ', 'b'],
    ['the first when the user manages none', [workspace('a', 'x@y.io'), workspace('b', 'z@y.io')], 'pilot@example.com', 'a'],
    ['none from an empty list', [], 'pilot@example.com', null],
  ];
  it.each(cases)('%s', (_name, list, email, expected) => {
    expect(chooseActive(list, email)).toBe(expected);
  });
});

describe('the latest build of each module', () => {
  it('is the first the service lists for it, Drovik told by its name', () => {
    const build = (name: string) => ({ name, released: null, updated: null, key: null });
    const builds = markLatest([build('Helmor 3'), build('DROVIK 2'), build('Helmor 2'), build('Drovik 1')]);
    expect(builds.map((build) => [build.name, build.latest])).toEqual([
      ['Helmor 3', true],
      ['DROVIK 2', true],
      ['Helmor 2', false],
      ['Drovik 1', false],
    ]);
  });
});

describe('a policy answer', () => {
  it.each([
    ['admin', 'Admin'],
    ['OWNER', 'Owner'],
    ['pilot', null],
    [null, null],
  ])('with the role %s reads as %s; permission names lower-cased', (role, expected) => {
    const record = policyRecord({ workspace: null, overrides: { 'Users:Admin': false }, my_role: role, owner: 'o@y.io' }, 'team_1');
    expect(record).toEqual({ workspace: 'team_1', overrides: { 'users:admin': false }, myRole: expected, owner: 'o@y.io', loaded: true });
  });
});
