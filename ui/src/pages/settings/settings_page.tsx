import { useState, useSyncExternalStore } from 'react';
import { PageHead } from '../../components/page_head';
import { postToast } from '../../components/toast';
import { cloudApi } from '../../cloud/cloud_api';
import { readSessionDays, setSessionDays, useSession, type SessionDays } from '../../cloud/session';
import { workspaceStore, type WorkspaceStore } from '../../cloud/workspace_store';
import { errorMessageText } from '../../cloud/cloud_errors';
import { useT } from '../../i18n/language';
import { AccountPanel } from './account_panel';
import { mayAct, ruleRole, withSwitch, type AssignableRole, type Permission } from './permission_rule';
import { PermissionsPanel } from './permissions_panel';
import { ChangePasswordDialog, CreateWorkspaceDialog, DeleteDialog, InviteDialog, LeaveDialog } from './settings_dialogs';
import {
  applyName,
  landingAfterDelete,
  PERSONAL_WORKSPACE_NAME,
  shownWorkspaceName,
  userRows,
  workspaceChoices,
  type UserRow,
} from './settings_rules';
import { UsersPanel } from './users_panel';
import { WorkspacePanel } from './workspace_panel';
import './settings.css';

type Dialog = 'create' | 'invite' | 'password' | 'leave' | 'delete';

const lower = (email: string) => email.trim().toLowerCase();

function without<T>(set: ReadonlySet<T>, item: T): Set<T> {
  const next = new Set(set);
  next.delete(item);
  return next;
}

/**
 * The settings page: the active workspace and its name, the account's own
 * preferences and password, the members and invitations, and the permission
 * matrix. What it offers follows the shared permission rule, and every change
 * is the service's: a change shown at once goes back when the service refuses.
 */
export function SettingsPage({ store = workspaceStore }: { store?: WorkspaceStore }) {
  const t = useT();
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  const me = useSession()?.email ?? null;
  const { workspaces, active, policy } = snapshot;
  const myRole = ruleRole(policy.myRole);
  const { overrides } = policy;

  // Page state: forgotten whenever the page is left.
  const [edited, setEdited] = useState<string | null>(null);
  const [deletedNames, setDeletedNames] = useState<ReadonlySet<string>>(() => new Set());
  const [removed, setRemoved] = useState<ReadonlySet<string>>(() => new Set());
  const [pendingRoles, setPendingRoles] = useState<ReadonlyMap<string, string>>(() => new Map());
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [renaming, setRenaming] = useState(false);
  const [passwordChanged, setPasswordChanged] = useState(false);
  const [days, setDays] = useState<SessionDays>(() => readSessionDays());

  const failed = (error: unknown) => postToast(errorMessageText(t, error));
  const shownName = shownWorkspaceName(edited, workspaces, active);
  const activeRecord = workspaces.find((workspace) => workspace.code === active) ?? null;
  const canRename = mayAct(myRole, 'renameWorkspace', overrides);
  const rows = userRows({
    members: snapshot.members,
    invitations: snapshot.invitations,
    active,
    removed,
    pendingRoles,
    me,
    myRole,
    now: new Date().toISOString(),
  });

  let danger: 'delete' | 'leave' | null = null;
  if (mayAct(myRole, 'deleteWorkspace', overrides) && activeRecord?.personal !== true) danger = 'delete';
  else if (myRole !== 'owner' && active !== null) danger = 'leave';

  // ---- workspace -------------------------------------------------------------------

  const onName = (text: string) => {
    const outcome = applyName(text, workspaces);
    if ('switchTo' in outcome) {
      setEdited(null);
      void store.setActive(outcome.switchTo);
    } else {
      setEdited(outcome.edited);
    }
  };

  const saveName = async () => {
    if (active === null || edited === null || edited.trim() === '') return;
    const name = edited.trim();
    setRenaming(true);
    try {
      await store.renameWorkspace(active, name);
      // The store shows the new name from now on.
      setEdited(null);
      postToast(t('workspaceRenamed', { name }));
    } catch (error) {
      // The store has the old name back; the field keeps what was typed, to try again.
      failed(error);
    } finally {
      setRenaming(false);
    }
  };

  const create = async (name: string) => {
    try {
      const created = await store.createWorkspace(name);
      setEdited(null);
      if (created !== null) void store.setActive(created.code);
    } catch (error) {
      postToast(t('workspaceCreateFailed', { detail: errorMessageText(t, error) }));
    }
    setDialog(null);
  };

  const leave = async () => {
    const code = active;
    if (code === null) return;
    const other = workspaces.find((workspace) => workspace.code !== code) ?? null;
    try {
      await store.leaveWorkspace(code);
      setEdited(null);
      if (other !== null) void store.setActive(other.code);
      postToast(t('leaveWorkspace'));
    } catch (error) {
      failed(error);
    }
    setDialog(null);
  };

  const remove = async () => {
    const code = active;
    setDialog(null);
    if (code === null) return;
    const list = workspaces;
    const name = activeRecord?.name ?? code;
    // Back to the personal workspace at once, as the dialog said.
    const outcome = applyName(
      PERSONAL_WORKSPACE_NAME,
      list.filter((workspace) => workspace.code !== code),
    );
    const standIn = 'switchTo' in outcome ? null : outcome.edited;
    if ('switchTo' in outcome) {
      setEdited(null);
      void store.setActive(outcome.switchTo);
    } else {
      setEdited(outcome.edited);
    }
    try {
      await store.deleteWorkspace(code);
      setDeletedNames((names) => new Set(names).add(name));
      const landing = landingAfterDelete(list, code);
      if (landing !== null && store.getSnapshot().active !== landing) void store.setActive(landing);
      postToast(t('workspaceDeleted', { name }));
    } catch (error) {
      failed(error);
    } finally {
      // The personal name stood in for a workspace that is gone (or stayed): it is no rename.
      if (standIn !== null) setEdited((text) => (text === standIn ? null : text));
    }
  };

  // ---- users -------------------------------------------------------------------------

  const invite = async (email: string, role: AssignableRole) => {
    try {
      const answer = await store.invite(email, role);
      setRemoved((emails) => without(emails, lower(email)));
      postToast(t(answer.emailed ? 'inviteSent' : 'inviteNotEmailed', { email }));
      setDialog(null);
    } catch (error) {
      failed(error);
    }
  };

  const changeRole = async (row: UserRow, role: AssignableRole) => {
    const key = lower(row.email);
    setPendingRoles((roles) => new Map(roles).set(key, role));
    try {
      // An invitation not yet accepted has no member to change: it is sent again with the new role.
      if (row.pending) await store.changeInvitationRole(row.email, role);
      else await store.changeRole(row.email, role);
    } catch (error) {
      failed(error);
    } finally {
      setPendingRoles((roles) => {
        const next = new Map(roles);
        next.delete(key);
        return next;
      });
    }
  };

  const removeRow = async (row: UserRow) => {
    if (row.pending) {
      try {
        await store.revokeInvitation(row.email);
        postToast(t('inviteRevoked', { email: row.email }));
      } catch (error) {
        failed(error);
      }
      return;
    }
    const key = lower(row.email);
    setRemoved((emails) => new Set(emails).add(key));
    try {
      await store.removeMember(row.email);
      postToast(t('memberRemoved', { email: row.email }));
    } catch (error) {
      setRemoved((emails) => without(emails, key));
      failed(error);
    }
  };

  const toggle = async (perm: Permission, role: AssignableRole, value: boolean) => {
    try {
      await store.savePermissions(withSwitch(store.getSnapshot().policy.overrides, perm, role, value));
    } catch (error) {
      failed(error);
      void store.refresh();
    }
  };

  // ---- account ----------------------------------------------------------------------

  const chooseDays = (chosen: SessionDays) => {
    setSessionDays(chosen);
    setDays(chosen);
  };

  const changePassword = async (current: string, next: string) => {
    try {
      await cloudApi.changePassword(current, next);
      setPasswordChanged(true);
      setDialog(null);
      postToast(t('passwordChanged'));
    } catch (error) {
      failed(error);
    }
  };

  const close = () => setDialog(null);
  return (
    <div className="page page--settings">
      <PageHead title={t('settings')} sub={t('settingsSub')} />
      <div className="settings__pair">
        <WorkspacePanel
          shownName={shownName}
          choices={workspaceChoices(workspaces, deletedNames)}
          activeName={activeRecord?.name ?? null}
          canRename={canRename}
          saveEnabled={active !== null && edited !== null && edited.trim() !== '' && !renaming}
          danger={danger}
          onName={onName}
          onCreate={() => setDialog('create')}
          onSave={() => void saveName()}
          onDanger={() => setDialog(danger === 'delete' ? 'delete' : 'leave')}
        />
        <AccountPanel days={days} onDays={chooseDays} passwordChanged={passwordChanged} onChangePassword={() => setDialog('password')} />
      </div>
      <UsersPanel
        rows={rows}
        myRole={myRole}
        overrides={overrides}
        onInvite={() => setDialog('invite')}
        onRole={(row, role) => void changeRole(row, role)}
        onRemove={(row) => void removeRow(row)}
      />
      <PermissionsPanel myRole={myRole} overrides={overrides} onSwitch={(perm, role, value) => void toggle(perm, role, value)} />

      {dialog === 'create' && <CreateWorkspaceDialog onCreate={create} onClose={close} />}
      {dialog === 'invite' && (
        <InviteDialog workspaceName={shownName} rows={rows} myRole={myRole} overrides={overrides} onInvite={invite} onClose={close} />
      )}
      {dialog === 'password' && <ChangePasswordDialog onChange={changePassword} onClose={close} />}
      {dialog === 'leave' && <LeaveDialog name={shownName} onLeave={leave} onClose={close} />}
      {dialog === 'delete' && <DeleteDialog name={shownName} onDelete={() => void remove()} onClose={close} />}
    </div>
  );
}
