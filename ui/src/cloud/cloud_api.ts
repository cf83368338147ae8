// Every call this program makes to the cloud service, by method and path.
// Nothing else builds a cloud URL. The functions here only send and read:
// what the interface does with an answer is the caller's.

import { CLOUD_BASE_URL } from './cloud_config';
import { accountRequest, dataRequest } from './cloud_request';
import { booleanAt, isObject, listAt, numberAt, objectAt, textAt, textsAt, type JsonObject } from './json_read';

const API_ROOT = `${CLOUD_BASE_URL}/api/v1/`;

type QueryValue = string | number | null | undefined;

/** The URL of a call; query members that are null or undefined are left out. */
export function apiUrl(path: string, query: Readonly<Record<string, QueryValue>> = {}): string {
  const parts: string[] = [];
  for (const [name, value] of Object.entries(query)) {
    if (value === null || value === undefined) continue;
    parts.push(`${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  }
  return API_ROOT + path + (parts.length > 0 ? `?${parts.join('&')}` : '');
}

// ---- records the interface reads ------------------------------------------

export interface WorkspaceRecord {
  code: string;
  name: string;
  /** ISO date-time text; empty when the service sent none. */
  added: string;
  /** The owner's address; empty when the service sent none. */
  manager_email: string;
  personal: boolean;
}

export interface MemberRecord {
  email: string;
  role: string;
  joined: string | null;
}

export interface InvitationRecord {
  email: string;
  /** Lower case, as the service keeps it. */
  role: string;
  workspace: string | null;
  invited_at: string | null;
}

export interface ActivityItem {
  id: string;
  at: string | null;
  kind: string | null;
  level: string | null;
  title: string;
  detail: string;
  by: string | null;
  tags: string[];
}

/** A workspace named by an answer: the service may send its code or the workspace itself. */
export interface WorkspaceRef {
  code: string | null;
  name: string | null;
}

export interface DownloadEvent {
  id: string;
  at: string | null;
  build: string | null;
  hardware: string | null;
  ip: string | null;
  city: string | null;
  country: string | null;
  workspace: WorkspaceRef | null;
}

export interface CloudBuild {
  name: string;
  released: string | null;
  updated: string | null;
  /** Package identifier the drone fetches the build under, when the service names one. */
  key: string | null;
}

export interface InstalledBuild {
  build: string;
}

export interface PolicyAnswer {
  workspace: string | null;
  overrides: Record<string, boolean>;
  my_role: string | null;
  owner: string | null;
}

export interface NoticeRecord {
  id: string;
  at: string | null;
  title: string;
  body: string;
  read: boolean;
  kind: string | null;
  workspace: WorkspaceRef | null;
  /** True for an invitation that is still open: the account has neither accepted nor declined it. */
  pending: boolean;
}

export interface PublicDrone {
  address: string;
  key: string | null;
}

export interface SavedConfig {
  id: string;
  name: string;
  settings: Record<string, string>;
}

/** An activity record as it is sent (and queued while the service is out of reach). */
export interface ActivityRecord {
  kind: string;
  level: string;
  title: string;
  detail: string;
  tags: string[];
  workspace: string;
  by: string;
}

// ---- readers ----------------------------------------------------------------

function readWorkspace(item: unknown): WorkspaceRecord | null {
  const code = textAt(item, 'code');
  if (code === null || code === '') return null;
  return {
    code,
    name: textAt(item, 'name') ?? code,
    added: textAt(item, 'added') ?? '',
    manager_email: textAt(item, 'manager_email') ?? '',
    personal: booleanAt(item, 'personal') === true,
  };
}

function readWorkspaceRef(value: unknown): WorkspaceRef | null {
  if (typeof value === 'string' && value !== '') return { code: value, name: null };
  if (!isObject(value)) return null;
  const ref = { code: textAt(value, 'code'), name: textAt(value, 'name') };
  return ref.code === null && ref.name === null ? null : ref;
}

function compact<T>(items: readonly unknown[], read: (item: unknown) => T | null): T[] {
  const out: T[] = [];
  for (const item of items) {
    const value = read(item);
    if (value !== null) out.push(value);
  }
  return out;
}

function readBooleanMap(value: JsonObject): Record<string, boolean> {
  const out: Record<string, boolean> = {};
  for (const [name, flag] of Object.entries(value)) if (typeof flag === 'boolean') out[name] = flag;
  return out;
}

function readInstalled(value: JsonObject): Record<string, InstalledBuild> {
  const out: Record<string, InstalledBuild> = {};
  for (const [key, entry] of Object.entries(value)) {
    const build = typeof entry === 'string' ? entry : textAt(entry, 'build');
    if (build !== null) out[key.toLowerCase()] = { build };
  }
  return out;
}

function readSettings(value: JsonObject): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, setting] of Object.entries(value)) {
    if (typeof setting === 'string') out[name] = setting;
    else if (typeof setting === 'number' || typeof setting === 'boolean') out[name] = String(setting);
  }
  return out;
}

function readPublicDrone(item: unknown): PublicDrone | null {
  const address = textAt(item, 'address');
  if (address === null || address === '') return null;
  const key = textAt(item, 'key');
  return { address, key: key === '' ? null : key };
}

// ---- account calls (no token) -----------------------------------------------

export interface TokenAnswer {
  token: string | null;
}

function readToken(answer: JsonObject): TokenAnswer {
  const token = textAt(answer, 'token');
  return { token: token === '' ? null : token };
}

export const accountApi = {
  login: async (email: string, password: string): Promise<TokenAnswer> =>
    readToken(await accountRequest(apiUrl('auth/login/'), { email, password })),
  register: async (email: string, password: string): Promise<void> => {
    await accountRequest(apiUrl('auth/register/'), { email, password });
  },
  verify: async (email: string, code: string): Promise<TokenAnswer> =>
    readToken(await accountRequest(apiUrl('auth/verify/'), { email, code })),
  requestPasswordReset: async (email: string): Promise<void> => {
    await accountRequest(apiUrl('auth/password/reset/'), { email });
  },
  logout: async (token: string): Promise<void> => {
    await accountRequest(apiUrl('auth/logout/'), undefined, token);
  },
};

// ---- data calls (token header, mapped errors) ---------------------------------

export const cloudApi = {
  /** Changes the signed-in account's password (settings page). */
  changePassword: async (currentPassword: string, newPassword: string): Promise<void> => {
    await dataRequest('POST', apiUrl('auth/password/change/'), {
      current_password: currentPassword,
      new_password: newPassword,
    });
  },

  // workspaces
  workspaces: async (by: string | null): Promise<{ workspaces: WorkspaceRecord[]; known: boolean }> => {
    const answer = await dataRequest('GET', apiUrl('workspaces/', { by }));
    return {
      workspaces: compact(listAt(answer, 'workspaces'), readWorkspace),
      known: booleanAt(answer, 'known') !== false,
    };
  },
  createWorkspace: async (name: string, by: string): Promise<WorkspaceRecord | null> => {
    const answer = await dataRequest('POST', apiUrl('workspaces/create/'), { name, by });
    return readWorkspace(isObject(answer.workspace) ? answer.workspace : answer);
  },
  renameWorkspace: async (workspace: string, name: string): Promise<void> => {
    await dataRequest('POST', apiUrl('workspaces/rename/'), { workspace, name });
  },
  deleteWorkspace: async (workspace: string, by: string): Promise<void> => {
    await dataRequest('POST', apiUrl('workspaces/delete/'), { workspace, by });
  },

  // members, invitations, permissions
  members: async (workspace: string | null): Promise<{ members: MemberRecord[]; invitations: InvitationRecord[] }> => {
    const answer = await dataRequest('GET', apiUrl('members/', { workspace }));
    return {
      members: compact(listAt(answer, 'members'), (item) => {
        const email = textAt(item, 'email');
        return email === null ? null : { email, role: textAt(item, 'role') ?? '', joined: textAt(item, 'joined') };
      }),
      invitations: compact(listAt(answer, 'invitations'), (item) => {
        const email = textAt(item, 'email');
        if (email === null) return null;
        return {
          email,
          role: textAt(item, 'role') ?? '',
          workspace: textAt(item, 'workspace'),
          invited_at: textAt(item, 'invited_at'),
        };
      }),
    };
  },
  changeRole: async (email: string, workspace: string | null, role: string, by: string): Promise<void> => {
    await dataRequest('POST', apiUrl('members/role/'), { email, workspace, role: role.toLowerCase(), by });
  },
  leaveWorkspace: async (workspace: string | null, by: string): Promise<void> => {
    await dataRequest('POST', apiUrl('members/leave/'), { workspace, by });
  },
  /** Takes a member out of a workspace (an invitation is revoked instead). */
  removeMember: async (email: string, workspace: string | null, by: string): Promise<void> => {
    await dataRequest('POST', apiUrl('members/remove/'), { email, workspace, by });
  },
  invite: async (
    email: string,
    workspace: string | null,
    role: string,
    by: string,
  ): Promise<{ joinedNow: boolean; emailed: boolean; emailError: string }> => {
    const answer = await dataRequest('POST', apiUrl('invite/'), { email, workspace, role: role.toLowerCase(), by });
    return {
      joinedNow: booleanAt(answer, 'joined_now') === true,
      emailed: booleanAt(answer, 'emailed') === true,
      emailError: textAt(answer, 'email_error') ?? '',
    };
  },
  revokeInvitation: async (email: string, workspace: string | null, by: string): Promise<number> => {
    const answer = await dataRequest('POST', apiUrl('invite/revoke/'), { email, workspace, by });
    return numberAt(answer, 'revoked') ?? 0;
  },
  /** The signed-in account takes up its open invitation to a workspace; answers the role it joined with. */
  acceptInvitation: async (workspace: string): Promise<{ workspace: string; role: string | null }> => {
    const answer = await dataRequest('POST', apiUrl('invitations/accept/'), { workspace });
    return { workspace: textAt(answer, 'workspace') ?? workspace, role: textAt(answer, 'role') };
  },
  /** The signed-in account turns down its open invitation to a workspace; answers how many were declined. */
  declineInvitation: async (workspace: string): Promise<number> => {
    const answer = await dataRequest('POST', apiUrl('invitations/decline/'), { workspace });
    return numberAt(answer, 'declined') ?? 0;
  },
  policy: async (workspace: string, by: string | null): Promise<PolicyAnswer> => {
    const answer = await dataRequest('GET', apiUrl('policy/', { workspace, by }));
    return {
      workspace: textAt(answer, 'workspace'),
      overrides: readBooleanMap(objectAt(answer, 'overrides')),
      my_role: textAt(answer, 'my_role'),
      owner: textAt(answer, 'owner'),
    };
  },
  savePolicy: async (workspace: string, overrides: Readonly<Record<string, boolean>>, by: string): Promise<void> => {
    await dataRequest('POST', apiUrl('policy/save/'), { workspace, overrides, by });
  },

  // activity, download events, notices
  activity: async (workspace: string | null, by: string | null): Promise<ActivityItem[]> => {
    const answer = await dataRequest('GET', apiUrl('activity/', { workspace, limit: 300, by }));
    return compact(listAt(answer, 'activity'), (item) => {
      const id = textAt(item, 'id');
      if (id === null) return null;
      return {
        id,
        at: textAt(item, 'at'),
        kind: textAt(item, 'kind'),
        level: textAt(item, 'level'),
        title: textAt(item, 'title') ?? '',
        detail: textAt(item, 'detail') ?? '',
        by: textAt(item, 'by'),
        tags: textsAt(item, 'tags'),
      };
    });
  },
  recordActivity: async (record: ActivityRecord): Promise<void> => {
    await dataRequest('POST', apiUrl('activity/record/'), record);
  },
  downloadEvents: async (workspace: string | null): Promise<DownloadEvent[]> => {
    const answer = await dataRequest('GET', apiUrl('events/', { workspace, limit: 500 }));
    return compact(listAt(answer, 'events'), (item) => {
      const id = textAt(item, 'id');
      if (id === null) return null;
      return {
        id,
        at: textAt(item, 'at'),
        build: textAt(item, 'build'),
        hardware: textAt(item, 'hardware'),
        ip: textAt(item, 'ip'),
        city: textAt(item, 'city'),
        country: textAt(item, 'country'),
        workspace: readWorkspaceRef(isObject(item) ? item.workspace : undefined),
      };
    });
  },
  notices: async (email: string): Promise<{ notices: NoticeRecord[]; unread: number | null }> => {
    const answer = await dataRequest('GET', apiUrl('notifications/', { email }));
    return {
      notices: compact(listAt(answer, 'notifications'), (item) => {
        const id = textAt(item, 'id');
        if (id === null) return null;
        return {
          id,
          at: textAt(item, 'at'),
          title: textAt(item, 'title') ?? '',
          body: textAt(item, 'body') ?? '',
          read: booleanAt(item, 'read') === true,
          kind: textAt(item, 'kind'),
          workspace: readWorkspaceRef(isObject(item) ? item.workspace : undefined),
          pending: booleanAt(item, 'pending') === true,
        };
      }),
      unread: numberAt(answer, 'unread'),
    };
  },
  /** Marks the given notices read, or all of them when `ids` is left out; answers the count marked. */
  markNoticesRead: async (email: string, ids?: readonly string[]): Promise<number> => {
    const body = ids === undefined ? { email } : { email, ids };
    const answer = await dataRequest('POST', apiUrl('notifications/read/'), body);
    return numberAt(answer, 'marked') ?? 0;
  },

  // builds
  builds: async (): Promise<CloudBuild[]> => {
    const answer = await dataRequest('GET', apiUrl('builds/'));
    return compact(listAt(answer, 'builds'), (item) => {
      const name = textAt(item, 'name');
      if (name === null) return null;
      return { name, released: textAt(item, 'released'), updated: textAt(item, 'updated'), key: textAt(item, 'key') };
    });
  },
  installedBuilds: async (
    workspace: string | null,
    hkeys?: readonly string[],
  ): Promise<Record<string, InstalledBuild>> => {
    const keys = hkeys === undefined || hkeys.length === 0 ? null : hkeys.join(',');
    const answer = await dataRequest('GET', apiUrl('builds/installed/', { workspace, hkeys: keys }));
    return readInstalled(objectAt(answer, 'installed'));
  },

  // drones registered under public addresses
  publicDrones: async (workspace: string, by: string | null): Promise<PublicDrone[]> => {
    const answer = await dataRequest('GET', apiUrl('drones/public/', { workspace, by }));
    return compact(listAt(answer, 'drones'), readPublicDrone);
  },
  registerPublicDrone: async (workspace: string, address: string, key: string | null, by: string): Promise<PublicDrone> => {
    const answer = await dataRequest('POST', apiUrl('drones/public/'), { workspace, address, key, by });
    return readPublicDrone(answer) ?? { address, key };
  },
  removePublicDrone: async (workspace: string, address: string, by: string): Promise<void> => {
    await dataRequest('POST', apiUrl('drones/public/delete/'), { workspace, address, by });
  },

  // flight records
  recordsSession: async (keyId: string): Promise<{ url: string | null }> => {
    const answer = await dataRequest('POST', apiUrl('cloud/records-session/'), { key_id: keyId });
    const url = textAt(answer, 'url');
    return { url: url === '' ? null : url };
  },

  // drone names
  droneNames: async (uuids: readonly string[]): Promise<Record<string, string>> => {
    const keys = uuids.length === 0 ? null : uuids.join(',');
    const answer = await dataRequest('GET', apiUrl('drones/names/', { keys }));
    const names: Record<string, string> = {};
    for (const [uuid, name] of Object.entries(objectAt(answer, 'names'))) if (typeof name === 'string') names[uuid] = name;
    return names;
  },
  renameDrone: async (uuid: string, name: string): Promise<void> => {
    await dataRequest('POST', apiUrl(`drones/${encodeURIComponent(uuid)}/name/`), { name });
  },

  // saved configurations
  configs: async (workspace: string | null): Promise<SavedConfig[]> => {
    const answer = await dataRequest('GET', apiUrl('configs/', { workspace }));
    return compact(listAt(answer, 'configs'), (item) => {
      const id = textAt(item, 'id');
      if (id === null) return null;
      return { id, name: textAt(item, 'name') ?? '', settings: readSettings(objectAt(item, 'settings')) };
    });
  },
  saveConfig: async (
    workspace: string | null,
    id: string | null,
    name: string,
    settings: Readonly<Record<string, string>>,
  ): Promise<{ id: string; name: string }> => {
    const answer = await dataRequest('POST', apiUrl('configs/save/'), { workspace, id, name, settings });
    return { id: textAt(answer, 'id') ?? id ?? '', name: textAt(answer, 'name') ?? name };
  },
  deleteConfig: async (id: string): Promise<void> => {
    await dataRequest('POST', apiUrl('configs/delete/'), { id });
  },

  // installs
  /** Records a planned install in the named workspace; without one the service picks the workspaces. */
  planInstall: async (workspace: string | null, key: string, hardware: string, build: string): Promise<void> => {
    const body = { key, hardware, build, config: true };
    await dataRequest('POST', apiUrl('installs/plan/'), workspace === null ? body : { ...body, workspace });
  },
};
