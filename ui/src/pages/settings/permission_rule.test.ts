import { describe, expect, it } from 'vitest';
import rule from './permission_rule.json';
import {
  ASSIGNABLE_ROLES,
  holds,
  mayAct,
  maySetPermission,
  PERMISSIONS,
  RULE_CASES,
  withSwitch,
  type Permission,
  type RuleRole,
  type WorkspaceAction,
} from './permission_rule';
import { rowPermissions } from './users_panel';
import type { UserRow } from './settings_rules';

// The cases of the shared table: the cloud stand-in plays the same ones
// against its server (tools/cloud/test/permission_rule.test.ts).

const ACTIONS = Object.keys(rule.actions) as WorkspaceAction[];
const ROLES: RuleRole[] = ['owner', 'admin', 'operator', 'viewer'];

describe('the permission rule', () => {
  it('holds the defaults people are told, in the order of the matrix', () => {
    const table = Object.fromEntries(PERMISSIONS.map((perm) => [perm, ASSIGNABLE_ROLES.filter((role) => holds(role, perm, {}))]));
    expect(table).toEqual({
      drones: ['admin', 'operator', 'viewer'],
      map: ['admin', 'operator', 'viewer'],
      activity: ['admin', 'operator'],
      users: ['admin'],
      perms: ['admin'],
      workspace: [],
    });
    expect(PERMISSIONS.every((perm) => holds('owner', perm, { [`${perm}:owner`]: false }))).toBe(true);
    expect(PERMISSIONS.some((perm) => holds(null, perm, {}))).toBe(false);
  });

  it.each(RULE_CASES.actions.flatMap(({ overrides, may }) => ROLES.map((role) => [role, overrides, may[role]] as const)))(
    '%s with %j may take exactly %j',
    (role, overrides, may) => {
      expect(ACTIONS.filter((action) => mayAct(role, action, overrides))).toEqual(ACTIONS.filter((action) => may.includes(action)));
    },
  );

  // A pending invitation ranks like a member: its role is changed by inviting again, and it is withdrawn instead of removed.
  it.each(RULE_CASES.members.flatMap((c) => [{ ...c, pending: false }, { ...c, pending: true }]))(
    '$me with $overrides: $from to $to allowed $allowed (invitation: $pending)',
    ({ me, overrides, from, to, allowed, pending }) => {
      const row: UserRow = { email: 'target@example.com', role: from, date: '—', pending, self: false };
      const may = rowPermissions(row, me, overrides);
      expect(to === null ? may.remove : may.role(to as Exclude<RuleRole, 'owner'>)).toBe(allowed);
    },
  );

  it.each(RULE_CASES.switches)('$me with $overrides: $perm:$role to $value allowed $allowed', ({ me, overrides, perm, role, value, allowed }) => {
    expect(maySetPermission(me, perm, role, value, overrides)).toBe(allowed);
  });

  it('turning a switch back to its default removes the entry instead of storing the default', () => {
    const cases: [Record<string, boolean>, Permission, 'admin' | 'operator' | 'viewer', boolean, Record<string, boolean>][] = [
      [{}, 'users', 'operator', true, { 'users:operator': true }],
      [{ 'users:operator': true }, 'users', 'operator', false, {}],
      [{ 'drones:viewer': false, 'map:admin': false }, 'drones', 'viewer', true, { 'map:admin': false }],
      [{}, 'activity', 'viewer', false, {}],
    ];
    for (const [before, perm, role, value, after] of cases) expect(withSwitch(before, perm, role, value)).toEqual(after);
  });

  it('rows nobody may touch: one\'s own, the owner\'s, and any without users or perms', () => {
    const row = (role: string, self = false): UserRow => ({ email: 'x@example.com', role, date: '—', pending: false, self });
    const locked = (r: UserRow, me: RuleRole, overrides = {}) => {
      const may = rowPermissions(r, me, overrides);
      return !may.remove && ASSIGNABLE_ROLES.every((role) => !may.role(role));
    };
    expect(locked(row('Admin', true), 'admin')).toBe(true);
    expect(locked(row('Owner'), 'owner')).toBe(true);
    expect(locked(row('Viewer'), 'operator')).toBe(true);
    expect(locked(row('Viewer'), 'admin', { 'users:admin': false, 'perms:admin': false })).toBe(true);
    expect(locked(row('Viewer'), 'admin')).toBe(false);
    // An invitation is withdrawn with the member permissions, but none above one's own role.
    expect(rowPermissions({ ...row('Viewer'), pending: true }, 'operator', { 'users:operator': true }).remove).toBe(true);
    expect(rowPermissions({ ...row('Admin'), pending: true }, 'operator', { 'users:operator': true }).remove).toBe(false);
  });
});
