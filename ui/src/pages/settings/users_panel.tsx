import { Check, UserPlus } from 'lucide-react';
import { ActionMenu, type MenuEntry } from '../../components/action_menu';
import { CopyableValue } from '../../components/copyable_value';
import { Panel } from '../../components/panel';
import { initialsOf } from '../../app/initials';
import { useT } from '../../i18n/language';
import { ASSIGNABLE_ROLES, mayAct, mayManageRole, ruleRole, type AssignableRole, type Overrides, type RuleRole } from './permission_rule';
import { ROLE_LABELS, roleText } from './labels';
import type { UserRow } from './settings_rules';

export interface UsersPanelProps {
  rows: readonly UserRow[];
  myRole: RuleRole | null;
  overrides: Overrides;
  onInvite: () => void;
  onRole: (row: UserRow, role: AssignableRole) => void;
  onRemove: (row: UserRow) => void;
}

/**
 * Which items of a row's menu the user may choose: the same rule the service
 * applies. A pending invitation's role is changed by inviting again, and it
 * ranks like a member's: nobody changes or withdraws one above their own.
 */
export function rowPermissions(row: UserRow, myRole: RuleRole | null, overrides: Overrides) {
  const rowRole = ruleRole(row.role);
  // Nobody changes their own row or the owner's.
  const fixed = row.self || rowRole === 'owner';
  const ranked = !fixed && mayManageRole(myRole, rowRole, overrides);
  const mayChange = ranked && mayAct(myRole, row.pending ? 'invite' : 'changeRole', overrides);
  const mayRemove = ranked && mayAct(myRole, row.pending ? 'revokeInvitation' : 'removeMember', overrides);
  return {
    role: (role: AssignableRole) => mayChange && mayManageRole(myRole, role, overrides),
    remove: mayRemove,
  };
}

export function UsersPanel({ rows, myRole, overrides, onInvite, onRole, onRemove }: UsersPanelProps) {
  const t = useT();
  const mayInvite = mayAct(myRole, 'invite', overrides);
  const invite = (
    <button
      type="button"
      className="button button--primary"
      disabled={!mayInvite}
      title={mayInvite ? undefined : t('forbidden')}
      onClick={onInvite}
    >
      <UserPlus size={16} aria-hidden="true" />
      {t('inviteUser')}
    </button>
  );
  return (
    <Panel title={t('users')} actions={invite} className="settings__wide">
      <table className="settings-table settings-users">
        <thead>
          <tr>
            <th scope="col">{t('colUser')}</th>
            <th scope="col">{t('colRole')}</th>
            <th scope="col">{t('colAdded')}</th>
            <th scope="col">
              <span className="settings__sr-only">{t('colActions')}</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => {
            const may = rowPermissions(row, myRole, overrides);
            const current = ruleRole(row.role);
            const items: MenuEntry[] = [
              { kind: 'item', key: 'heading', label: t('changeRole'), disabled: true, onSelect: () => undefined },
              ...ASSIGNABLE_ROLES.map(
                (role): MenuEntry => ({
                  kind: 'item',
                  key: role,
                  label: t(ROLE_LABELS[role]),
                  icon: current === role ? <Check size={15} aria-hidden="true" /> : <span className="settings__no-tick" />,
                  disabled: !may.role(role),
                  onSelect: () => {
                    if (current !== role) onRole(row, role);
                  },
                }),
              ),
              { kind: 'separator', key: 'separator' },
              { kind: 'item', key: 'remove', label: t('removeFromWorkspace'), danger: true, disabled: !may.remove, onSelect: () => onRemove(row) },
            ];
            return (
              <tr key={`${row.pending ? 'invited' : 'member'}:${row.email}`} data-email={row.email} data-pending={row.pending ? '' : undefined}>
                <td>
                  <div className="settings-users__who">
                    <span className="settings-users__avatar" aria-hidden="true">
                      {initialsOf(row.email)}
                    </span>
                    <CopyableValue value={row.email} what={t('copyEmail')} />
                    {row.pending && <span className="settings-tag settings-tag--pending">{t('pending')}</span>}
                  </div>
                </td>
                <td>
                  <span className={`settings-tag settings-tag--${current ?? 'other'}`} data-testid="row-role">
                    {roleText(t, row.role)}
                  </span>
                </td>
                <td className="settings-users__date">{row.date}</td>
                <td className="settings-users__actions">
                  <ActionMenu label={t('rowActions')} items={items} />
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </Panel>
  );
}
