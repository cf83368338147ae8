// Roles and the permission policy of a workspace: the Owner holds everything,
// the other roles hold the defaults below unless the workspace overrides them.

export const ROLES = ["owner", "admin", "operator", "viewer"] as const;
export type Role = (typeof ROLES)[number];
export const ASSIGNABLE_ROLES = ["admin", "operator", "viewer"] as const;
export type AssignableRole = (typeof ASSIGNABLE_ROLES)[number];

export const PERMISSIONS = ["drones", "map", "activity", "users", "perms", "workspace"] as const;
export type Permission = (typeof PERMISSIONS)[number];

const DEFAULTS: Record<Permission, readonly AssignableRole[]> = {
  drones: ["admin", "operator", "viewer"],
  map: ["admin", "operator", "viewer"],
  activity: ["admin", "operator"],
  users: ["admin"],
  perms: ["admin"],
  workspace: [],
};

export type Overrides = Record<string, boolean>;

export function isRole(text: string): text is Role {
  return (ROLES as readonly string[]).includes(text);
}

export function isAssignableRole(text: string): text is AssignableRole {
  return (ASSIGNABLE_ROLES as readonly string[]).includes(text);
}

export function hasPermission(role: Role, perm: Permission, overrides: Overrides): boolean {
  if (role === "owner") return true;
  const o = overrides[`${perm}:${role}`];
  return typeof o === "boolean" ? o : DEFAULTS[perm].includes(role);
}

/** The permissions that govern the workspace itself and this matrix: only the owner changes who holds them. */
export const OWNER_ONLY_PERMISSIONS: readonly Permission[] = ["workspace", "perms"];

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
