import type { CatalogueKey } from '../../i18n/catalogue_en';
import type { TFunction } from '../../i18n/translate';
import { ruleRole, type Permission, type RuleRole } from './permission_rule';

export const ROLE_LABELS: Readonly<Record<RuleRole, CatalogueKey>> = {
  owner: 'roleOwner',
  admin: 'roleAdmin',
  operator: 'roleOperator',
  viewer: 'roleViewer',
};

export const PERMISSION_LABELS: Readonly<Record<Permission, CatalogueKey>> = {
  drones: 'drones',
  map: 'map',
  activity: 'activity',
  users: 'permUsers',
  perms: 'permPerms',
  workspace: 'permWorkspace',
};

/** A role's label; a role the interface does not know is shown as the service wrote it. */
export function roleText(t: TFunction, role: string): string {
  const known = ruleRole(role);
  return known === null ? role : t(ROLE_LABELS[known]);
}
