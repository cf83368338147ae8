import { Activity, Building2, Drone, Lock, Map as MapIcon, ShieldCheck, Users, type LucideIcon } from 'lucide-react';
import { Panel } from '../../components/panel';
import { useT } from '../../i18n/language';
import {
  ASSIGNABLE_ROLES,
  holds,
  mayAct,
  maySetPermission,
  PERMISSIONS,
  type AssignableRole,
  type Overrides,
  type Permission,
  type RuleRole,
} from './permission_rule';
import { PERMISSION_LABELS, ROLE_LABELS } from './labels';
import { Switch } from './switch';

const ICONS: Readonly<Record<Permission, LucideIcon>> = {
  drones: Drone,
  map: MapIcon,
  activity: Activity,
  users: Users,
  perms: ShieldCheck,
  workspace: Building2,
};

export interface PermissionsPanelProps {
  myRole: RuleRole | null;
  overrides: Overrides;
  onSwitch: (perm: Permission, role: AssignableRole, value: boolean) => void;
}

export function PermissionsPanel({ myRole, overrides, onSwitch }: PermissionsPanelProps) {
  const t = useT();
  const editable = mayAct(myRole, 'savePermissions', overrides);
  return (
    <Panel title={t('rolesPermissions')} sub={t('rolesSub')} className="settings__wide">
      <table className={`settings-table settings-perms${editable ? '' : ' settings-perms--locked'}`}>
        <thead>
          <tr>
            <th scope="col">{t('colModule')}</th>
            {ASSIGNABLE_ROLES.map((role) => (
              <th scope="col" key={role} className="settings-perms__role">
                {t(ROLE_LABELS[role])}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {PERMISSIONS.map((perm) => {
            const Icon = ICONS[perm];
            const label = t(PERMISSION_LABELS[perm]);
            return (
              <tr key={perm} data-permission={perm}>
                <th scope="row">
                  <span className="settings-perms__name">
                    <Icon size={16} aria-hidden="true" />
                    {label}
                  </span>
                </th>
                {perm === 'workspace' ? (
                  <td colSpan={ASSIGNABLE_ROLES.length} className="settings-perms__owner">
                    <Lock size={14} aria-hidden="true" />
                    {t('ownerAlways')}
                  </td>
                ) : (
                  ASSIGNABLE_ROLES.map((role) => {
                    const on = holds(role, perm, overrides);
                    return (
                      <td key={role} className="settings-perms__cell">
                        <Switch
                          label={`${label} — ${t(ROLE_LABELS[role])}`}
                          on={on}
                          disabled={!editable || !maySetPermission(myRole, perm, role, !on, overrides)}
                          onChange={(value) => onSwitch(perm, role, value)}
                        />
                      </td>
                    );
                  })
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
      {!editable && <p className="settings-perms__note">{t('permsReadOnly')}</p>}
    </Panel>
  );
}
