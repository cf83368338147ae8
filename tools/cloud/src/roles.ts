// Roles and the permission policy of a workspace: the Owner holds everything,
// the other roles hold the defaults unless the workspace overrides them.
//
// The defaults, the permissions only the owner hands out and what each
// workspace action needs are the interface's own permission rule
// (ui/src/pages/settings/permission_rule.json), read from the checkout as the
// stand-in starts: the settings page offers an action exactly when this
// service allows it, because both read the same table.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const ROLES = ["owner", "admin", "operator", "viewer"] as const;
export type Role = (typeof ROLES)[number];
export const ASSIGNABLE_ROLES = ["admin", "operator", "viewer"] as const;
export type AssignableRole = (typeof ASSIGNABLE_ROLES)[number];

export const PERMISSIONS = ["drones", "map", "activity", "users", "perms", "workspace"] as const;
export type Permission = (typeof PERMISSIONS)[number];

export const ACTIONS = ["renameWorkspace", "deleteWorkspace", "invite", "revokeInvitation", "changeRole", "removeMember", "savePermissions"] as const;
export type Action = (typeof ACTIONS)[number];

export type Overrides = Record<string, boolean>;

/** The shared rule as the file holds it; `cases` are for the tests. */
export interface PermissionRule {
  roles: string[];
  assignableRoles: string[];
  permissions: string[];
  defaults: Record<Permission, AssignableRole[]>;
  ownerOnly: Permission[];
  actions: Record<Action, Permission[]>;
  cases: {
    actions: { overrides: Overrides; may: Record<Role, Action[]> }[];
    members: { me: Role; overrides: Overrides; from: Role; to: Role | null; allowed: boolean }[];
    switches: { me: Role; overrides: Overrides; perm: Permission; role: AssignableRole; value: boolean; allowed: boolean }[];
  };
}

// From dist/src/ (where the stand-in runs) up to the root of the checkout.
export const RULE_FILE = fileURLToPath(new URL("../../../../ui/src/pages/settings/permission_rule.json", import.meta.url));

const sameList = (a: unknown, b: readonly string[]) => Array.isArray(a) && a.length === b.length && a.every((x, i) => x === b[i]);
const subsetOf = (a: unknown, b: readonly string[]) => Array.isArray(a) && a.every((x) => typeof x === "string" && b.includes(x));

/** Reads and checks the rule; a missing or damaged file stops the stand-in with the reason. */
export function loadRule(file = RULE_FILE): PermissionRule {
  let rule: Record<string, unknown>;
  try {
    rule = JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>;
  } catch (e) {
    throw new Error(`the permission rule ${file} cannot be read (the stand-in runs from a checkout of the project): ${(e as Error).message}`);
  }
  const fault = (what: string) => new Error(`the permission rule ${file}: ${what}`);
  if (!sameList(rule.roles, ROLES)) throw fault(`roles must be ${ROLES.join(", ")}`);
  if (!sameList(rule.assignableRoles, ASSIGNABLE_ROLES)) throw fault(`assignableRoles must be ${ASSIGNABLE_ROLES.join(", ")}`);
  if (!sameList(rule.permissions, PERMISSIONS)) throw fault(`permissions must be ${PERMISSIONS.join(", ")}`);
  const defaults = rule.defaults as Record<string, unknown> | undefined;
  for (const p of PERMISSIONS) if (!subsetOf(defaults?.[p], ASSIGNABLE_ROLES)) throw fault(`defaults.${p} must list assignable roles`);
  if (!subsetOf(rule.ownerOnly, PERMISSIONS)) throw fault("ownerOnly must list permissions");
  const actions = rule.actions as Record<string, unknown> | undefined;
  // An action the page could offer that nothing here checks would be a hole.
  if (!sameList(Object.keys(actions ?? {}).sort(), [...ACTIONS].sort())) throw fault(`actions must be ${ACTIONS.join(", ")}`);
  for (const a of ACTIONS) {
    const needs = actions?.[a];
    if (!subsetOf(needs, PERMISSIONS) || (needs as unknown[]).length === 0) throw fault(`actions.${a} must list the permissions it needs`);
  }
  return rule as unknown as PermissionRule;
}

export const RULE = loadRule();

export function isRole(text: string): text is Role {
  return (ROLES as readonly string[]).includes(text);
}

export function isAssignableRole(text: string): text is AssignableRole {
  return (ASSIGNABLE_ROLES as readonly string[]).includes(text);
}

export function hasPermission(role: Role, perm: Permission, overrides: Overrides): boolean {
  if (role === "owner") return true;
  const o = overrides[`${perm}:${role}`];
  return typeof o === "boolean" ? o : RULE.defaults[perm].includes(role);
}

/** The permissions one of which a workspace action needs. */
export function actionNeeds(action: Action): readonly Permission[] {
  return RULE.actions[action];
}

/** Whether `role` may take a workspace action: it holds one of the permissions the action needs. */
export function mayAct(role: Role, action: Action, overrides: Overrides): boolean {
  return actionNeeds(action).some((p) => hasPermission(role, p, overrides));
}

/** The permissions that govern the workspace itself and this matrix: only the owner changes who holds them. */
export const OWNER_ONLY_PERMISSIONS: readonly Permission[] = RULE.ownerOnly;

const RANK: Record<Role, number> = { owner: 3, admin: 2, operator: 1, viewer: 0 };

/**
 * Whether someone in role `me` may put a member into `role`, or take a member
 * out of it: never a role above one's own, nor one holding a permission one
 * lacks. Nobody hands out more than they hold.
 */
export function mayManageRole(me: Role, role: Role, overrides: Overrides): boolean {
  if (RANK[role] > RANK[me]) return false;
  return PERMISSIONS.every((p) => !hasPermission(role, p, overrides) || hasPermission(me, p, overrides));
}

/**
 * Whether `me` may change whether `role` holds `perm`: the matrix is theirs
 * to edit, the permission is not the owner's alone, nothing is granted that
 * `me` does not hold, and nothing is taken from a role above `me`.
 */
export function maySetPermission(me: Role, perm: Permission, role: AssignableRole, granted: boolean, overrides: Overrides): boolean {
  if (me === "owner") return true;
  if (!mayAct(me, "savePermissions", overrides)) return false;
  if (OWNER_ONLY_PERMISSIONS.includes(perm)) return false;
  return granted ? hasPermission(me, perm, overrides) : RANK[role] <= RANK[me];
}

/** Where two policies differ in effect: each permission and role whose holding changes. */
export function policyChanges(before: Overrides, after: Overrides): { perm: Permission; role: AssignableRole; granted: boolean }[] {
  const changes: { perm: Permission; role: AssignableRole; granted: boolean }[] = [];
  for (const perm of PERMISSIONS)
    for (const role of ASSIGNABLE_ROLES) {
      const was = hasPermission(role, perm, before);
      const now = hasPermission(role, perm, after);
      if (was !== now) changes.push({ perm, role, granted: now });
    }
  return changes;
}

/** "Owner", "Admin", ... as people read them. */
export function roleLabel(role: Role): string {
  return role[0]!.toUpperCase() + role.slice(1);
}

/** A key of an overrides map that is not "permission:assignable-role". */
export function badOverrideKey(o: Record<string, unknown>): string | null {
  for (const key of Object.keys(o)) {
    const [perm, role, ...rest] = key.split(":");
    if (rest.length || !perm || !role || !(PERMISSIONS as readonly string[]).includes(perm) || !isAssignableRole(role)) return key;
  }
  return null;
}
