// What the settings page shows, as plain functions of the store and the page
// state: the shown workspace name and its list, the name rule, the rows of
// the users table, the invite and password checks, and where a deletion lands.

import type { InvitationRecord, MemberRecord, WorkspaceRecord } from '../../cloud/cloud_api';
import { isValidEmail } from '../../cloud/email_check';
import { feedTime } from '../../cloud/feed_time';
import type { CatalogueKey } from '../../i18n/catalogue_en';
import type { RuleRole } from './permission_rule';

/** The workspace a deletion returns the user to, as the delete dialog tells them. */
export const PERSONAL_WORKSPACE_NAME = 'Personal Workspace';

export const PASSWORD_MIN = 8;

/** The edited name; else the active workspace's name (its code while the list lacks it); else the first workspace's. */
export function shownWorkspaceName(edited: string | null, workspaces: readonly WorkspaceRecord[], active: string | null): string {
  if (edited !== null) return edited;
  if (active !== null) return workspaces.find((workspace) => workspace.code === active)?.name ?? active;
  return workspaces[0]?.name ?? '';
}

/** Every workspace name once, in list order, leaving out the names deleted from the page. */
export function workspaceChoices(workspaces: readonly WorkspaceRecord[], deleted: ReadonlySet<string>): string[] {
  const names: string[] = [];
  for (const { name } of workspaces) if (!deleted.has(name) && !names.includes(name)) names.push(name);
  return names;
}

/**
 * The name rule: a text that is exactly some workspace's name switches to
 * the first such workspace (answered as `switchTo`); any other text is a
 * rename being typed.
 */
export function applyName(text: string, workspaces: readonly WorkspaceRecord[]): { switchTo: string } | { edited: string } {
  const match = workspaces.find((workspace) => workspace.name === text);
  return match === undefined ? { edited: text } : { switchTo: match.code };
}

/** Where the page lands after deleting `deleted`: the personal workspace the dialog promised, else the first other one. */
export function landingAfterDelete(workspaces: readonly WorkspaceRecord[], deleted: string): string | null {
  const others = workspaces.filter((workspace) => workspace.code !== deleted);
  return (others.find((workspace) => workspace.name === PERSONAL_WORKSPACE_NAME) ?? others[0])?.code ?? null;
}

// ---- the users table -------------------------------------------------------------

export interface UserRow {
  email: string;
  /** As people read it: "Admin", "Operator", ... (or the service's own text). */
  role: string;
  /** Local short date, "—" when unknown. */
  date: string;
  pending: boolean;
  self: boolean;
}

export interface RowSource {
  members: readonly MemberRecord[];
  invitations: readonly InvitationRecord[];
  active: string | null;
  /** Addresses removed on this page, lower case. */
  removed: ReadonlySet<string>;
  /** Role changes sent but not yet shown by the service: lower-case address to role. */
  pendingRoles: ReadonlyMap<string, string>;
  me: string | null;
  myRole: RuleRole | null;
  /** ISO date-time of now, for the row of a user the list does not hold yet. */
  now: string;
}

export function capitalised(role: string): string {
  return role === '' ? role : role.charAt(0).toUpperCase() + role.slice(1).toLowerCase();
}

const same = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** The signed-in user first when the members lack them, then the members, then the invitations not yet a row. */
export function userRows(source: RowSource): UserRow[] {
  const { me } = source;
  const isMe = (email: string) => me !== null && same(email, me);
  const rows: UserRow[] = source.members
    .filter((member) => !source.removed.has(member.email.trim().toLowerCase()))
    .map((member) => ({
      email: member.email,
      role: capitalised(source.pendingRoles.get(member.email.trim().toLowerCase()) ?? member.role),
      date: feedTime(member.joined).date,
      pending: false,
      self: isMe(member.email),
    }));
  if (me !== null && source.myRole !== null && !rows.some((row) => row.self)) {
    rows.unshift({ email: me, role: capitalised(source.myRole), date: feedTime(source.now).date, pending: false, self: true });
  }
  for (const invitation of source.invitations) {
    if (invitation.workspace !== null && invitation.workspace !== source.active) continue;
    if (rows.some((row) => same(row.email, invitation.email))) continue;
    rows.push({
      email: invitation.email,
      role: capitalised(source.pendingRoles.get(invitation.email.trim().toLowerCase()) ?? invitation.role),
      date: feedTime(invitation.invited_at).date,
      pending: true,
      self: isMe(invitation.email),
    });
  }
  return rows;
}

/** The first failing check of an address to invite, or null when it may be sent. */
export function inviteError(typed: string, rows: readonly UserRow[]): CatalogueKey | null {
  const email = typed.trim();
  if (email === '') return 'errEmailRequired';
  if (!isValidEmail(email)) return 'errEmailInvalid';
  if (rows.some((row) => same(row.email, email))) return 'emailExists';
  return null;
}

// ---- the change-password dialog ----------------------------------------------------

export interface PasswordCheck {
  newError: CatalogueKey | null;
  confirmError: CatalogueKey | null;
  ready: boolean;
}

export function passwordCheck(current: string, next: string, confirm: string): PasswordCheck {
  const length = [...next].length;
  return {
    newError: length > 0 && length < PASSWORD_MIN ? 'errPasswordShort' : null,
    confirmError: confirm !== '' && confirm !== next ? 'errPasswordsDiffer' : null,
    ready: current !== '' && length >= PASSWORD_MIN && confirm === next,
  };
}
