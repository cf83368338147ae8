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
