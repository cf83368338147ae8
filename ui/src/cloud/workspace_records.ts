// The workspace store's rules over the service's answers: records in,
// records out, no state and no service calls.

import type { CloudBuild, PolicyAnswer, WorkspaceRecord } from './cloud_api';
import { readableWorkspaceName } from './workspace_name';

export const WORKSPACE_ROLES = ['Owner', 'Admin', 'Operator', 'Viewer'] as const;
export type WorkspaceRole = (typeof WORKSPACE_ROLES)[number];

export interface PolicyRecord {
  workspace: string | null;
  /** "permission:role" in lower case to whether the role holds the permission. */
  overrides: Readonly<Record<string, boolean>>;
  myRole: WorkspaceRole | null;
  owner: string | null;
  loaded: boolean;
}

export interface BuildRecord extends CloudBuild {
  /** The first build the service lists for its module (Helmor or Drovik). */
  latest: boolean;
}

export const EMPTY_POLICY: PolicyRecord = { workspace: null, overrides: {}, myRole: null, owner: null, loaded: false };

/** Readable names, newest first. */
export function arrangeWorkspaces(list: readonly WorkspaceRecord[]): WorkspaceRecord[] {
  return list
    .map((workspace) => ({ ...workspace, name: readableWorkspaceName(workspace.code, workspace.name) }))
    .sort((a, b) => (a.added < b.added ? 1 : a.added > b.added ? -1 : 0));
}

/** The workspace the user manages, else the first. */
export function chooseActive(list: readonly WorkspaceRecord[], email: string): string | null {
  const own = email.trim().toLowerCase();
  return (list.find((workspace) => workspace.manager_email.toLowerCase() === own) ?? list[0])?.code ?? null;
}

function isDrovik(buildName: string): boolean {
  return /drovik/i.test(buildName);
}

export function markLatest(builds: readonly CloudBuild[]): BuildRecord[] {
  const seen = new Set<string>();
  return builds.map((build) => {
    const module = isDrovik(build.name) ? 'drovik' : 'helmor';
    const latest = !seen.has(module);
    seen.add(module);
    return { ...build, latest };
  });
}

export function policyRecord(answer: PolicyAnswer, active: string): PolicyRecord {
  const overrides: Record<string, boolean> = {};
  for (const [name, flag] of Object.entries(answer.overrides)) overrides[name.toLowerCase()] = flag;
  const role = answer.my_role?.toLowerCase();
  return {
    workspace: answer.workspace ?? active,
    overrides,
    myRole: WORKSPACE_ROLES.find((known) => known.toLowerCase() === role) ?? null,
    owner: answer.owner,
    loaded: true,
  };
}

export function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  return a.size === b.size && [...a].every((code) => b.has(code));
}
