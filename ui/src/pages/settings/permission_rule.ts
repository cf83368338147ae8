// Who may do what in a workspace, as the settings page offers it. The table
// itself is permission_rule.json, which the cloud stand-in reads too: the page
// offers an action exactly when the service would allow it, and both test
// suites check the same cases.

import rule from './permission_rule.json';

export type RuleRole = 'owner' | 'admin' | 'operator' | 'viewer';
export type AssignableRole = Exclude<RuleRole, 'owner'>;
export type Permission = 'drones' | 'map' | 'activity' | 'users' | 'perms' | 'workspace';
export type WorkspaceAction =
  | 'renameWorkspace'
  | 'deleteWorkspace'
  | 'invite'
  | 'revokeInvitation'
  | 'changeRole'
  | 'removeMember'
  | 'savePermissions';

export type Overrides = Readonly<Record<string, boolean>>;

export const ROLES = rule.roles as readonly RuleRole[];
/** The roles a member can be given, in the order the page lists them. */
export const ASSIGNABLE_ROLES = rule.assignableRoles as readonly AssignableRole[];
/** The permissions in the order of the matrix. */
export const PERMISSIONS = rule.permissions as readonly Permission[];

const DEFAULTS = rule.defaults as Readonly<Record<Permission, readonly AssignableRole[]>>;
const OWNER_ONLY = rule.ownerOnly as readonly Permission[];
const ACTION_NEEDS = rule.actions as Readonly<Record<WorkspaceAction, readonly Permission[]>>;
const RANK: Readonly<Record<RuleRole, number>> = { owner: 3, admin: 2, operator: 1, viewer: 0 };

/** The test cases both sides play (see permission_rule.json). */
export const RULE_CASES = rule.cases as {
  actions: { overrides: Overrides; may: Record<RuleRole, WorkspaceAction[]> }[];
  members: { me: RuleRole; overrides: Overrides; from: RuleRole; to: RuleRole | null; allowed: boolean }[];
  switches: { me: RuleRole; overrides: Overrides; perm: Permission; role: AssignableRole; value: boolean; allowed: boolean }[];
};

/** A role as the service writes it ("Admin", "admin") in the rule's form; null for anything else. */
export function ruleRole(text: string | null | undefined): RuleRole | null {
  const lower = text?.trim().toLowerCase();
  return ROLES.find((role) => role === lower) ?? null;
}

export function isDefault(perm: Permission, role: AssignableRole): boolean {
  return DEFAULTS[perm].includes(role);
}

/** The Owner holds everything; nobody without a role holds anything; else the override, else the default. */
export function holds(role: RuleRole | null, perm: Permission, overrides: Overrides): boolean {
  if (role === null) return false;
  if (role === 'owner') return true;
  const override = overrides[`${perm}:${role}`];
  return typeof override === 'boolean' ? override : isDefault(perm, role);
}

export function mayAct(role: RuleRole | null, action: WorkspaceAction, overrides: Overrides): boolean {
  return ACTION_NEEDS[action].some((perm) => holds(role, perm, overrides));
}

/**
 * Whether `me` may put a member into `role` or take one out of it: never a
 * role above one's own, nor one holding a permission one lacks.
 */
export function mayManageRole(me: RuleRole | null, role: RuleRole | null, overrides: Overrides): boolean {
  if (me === null || role === null || RANK[role] > RANK[me]) return false;
  return PERMISSIONS.every((perm) => !holds(role, perm, overrides) || holds(me, perm, overrides));
}

/**
 * Whether `me` may turn the switch of `perm` for `role` to `granted`: the
 * matrix is theirs to edit, the permission is not the owner's alone, nothing
 * is granted that `me` does not hold, and nothing is taken from a role above `me`.
 */
export function maySetPermission(
  me: RuleRole | null,
  perm: Permission,
  role: AssignableRole,
  granted: boolean,
  overrides: Overrides,
): boolean {
  if (me === 'owner') return true;
  if (me === null || !mayAct(me, 'savePermissions', overrides)) return false;
  if (OWNER_ONLY.includes(perm)) return false;
  return granted ? holds(me, perm, overrides) : RANK[role] <= RANK[me];
}

/** The overrides with one switch turned: an entry equal to the default is removed rather than stored. */
export function withSwitch(overrides: Overrides, perm: Permission, role: AssignableRole, value: boolean): Record<string, boolean> {
  const next: Record<string, boolean> = { ...overrides };
  const key = `${perm}:${role}`;
  if (value === isDefault(perm, role)) delete next[key];
  else next[key] = value;
  return next;
}
