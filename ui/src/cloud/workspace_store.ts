// The interface's copy of the active workspace on the cloud service, kept in
// step by refreshes, a watch on the workspace list and the delivery of
// activity records written while the service was out of reach. Every page
// reads it through `useWorkspace()`; records are replaced, never changed.

import { useSyncExternalStore } from 'react';
import { createListeners } from '../app/store_listeners';
import { callCore, hasCore } from '../core/bridge';
import {
  cloudApi,
  type ActivityRecord,
  type InstalledBuild,
  type InvitationRecord,
  type MemberRecord,
  type PublicDrone,
  type WorkspaceRecord,
} from './cloud_api';
import { CloudError } from './cloud_errors';
import { PORTAL_BASE_URL } from './cloud_config';
import { activityToFeedEvent, downloadToFeedEvent, noticeToFeedEvent, type EventKind, type EventLevel, type FeedEvent } from './feed_event';
import { deliverPending, delivered, queuePending } from './pending_activity';
import { accountIdentity, ANONYMOUS, SESSION_CHANGE_EVENT, signedInEmail } from './session';
import { readStoredSession } from './session_record';
import { endSignIn } from './sign_out';
import { readableWorkspaceName } from './workspace_name';
import {
  arrangeWorkspaces,
  chooseActive,
  EMPTY_POLICY,
  markLatest,
  policyRecord,
  sameSet,
  type BuildRecord,
  type PolicyRecord,
} from './workspace_records';

export { readableWorkspaceName };
export { WORKSPACE_ROLES, type BuildRecord, type PolicyRecord, type WorkspaceRole } from './workspace_records';

export type StoreState = 'idle' | 'loading' | 'ready' | 'error';

export interface WorkspaceSnapshot {
  /** The account the store was filled for ("anonymous" when nobody is signed in). */
  identity: string;
  workspaces: readonly WorkspaceRecord[];
  active: string | null;
  events: readonly FeedEvent[];
  builds: readonly BuildRecord[];
  installed: Readonly<Record<string, InstalledBuild>>;
  members: readonly MemberRecord[];
  invitations: readonly InvitationRecord[];
  state: StoreState;
  error: string | null;
  policy: PolicyRecord;
}

/** An activity entry as pages record it. */
export interface ActivityEntry {
  kind: EventKind;
  level: EventLevel;
  title: string;
  detail: string;
  tags: readonly string[];
}

export const ACTIVE_KEY_PREFIX = 'kalveron.korvane.active.v2.';
/** Raised on the document when an invitation was answered: the notices store fetches them again. */
export const NOTICES_CHANGE_EVENT = 'kalveron-link-notices-change';
const DELIVERY_PERIOD_MS = 20_000;
const WATCH_PERIOD_MS = 60_000;
const DRONE_KEY = /^[0-9a-f]{32}$/i;

function activeKey(identity: string): string {
  return ACTIVE_KEY_PREFIX + encodeURIComponent(identity);
}

function readActive(identity: string): string | null {
  try {
    const code = localStorage.getItem(activeKey(identity));
    return code === null || code === '' ? null : code;
  } catch {
    return null;
  }
}

function storeActive(identity: string, code: string | null): void {
  try {
    if (code === null) localStorage.removeItem(activeKey(identity));
    else localStorage.setItem(activeKey(identity), code);
  } catch {
    // The choice still holds for this run.
  }
}

function emptySnapshot(identity: string): WorkspaceSnapshot {
  return {
    identity,
    workspaces: [],
    active: readActive(identity),
    events: [],
    builds: [],
    installed: {},
    members: [],
    invitations: [],
    state: 'idle',
    error: null,
    policy: EMPTY_POLICY,
  };
}

/** The call's answer, or null when it failed: one failing fetch never stops the others. */
async function attempt<T>(call: () => Promise<T>): Promise<T | null> {
  try {
    return await call();
  } catch {
    return null;
  }
}

function sessionExpired(): CloudError {
  return new CloudError('sessionExpired', null);
}

function noticesChanged(): void {
  document.dispatchEvent(new Event(NOTICES_CHANGE_EVENT));
}

/** One refresh round: the account it was started for, and whether that has changed since. */
interface Round {
  identity: string;
  email: string;
  stale: () => boolean;
}

type RoundEnd = 'done' | 'switched';

type Answer<K extends keyof typeof cloudApi> = Awaited<ReturnType<(typeof cloudApi)[K]>> | null;
type WorkspaceListAnswer = NonNullable<Answer<'workspaces'>>;

interface WorkspaceAnswers {
  list: Answer<'workspaces'>;
  downloads: Answer<'downloadEvents'>;
  builds: Answer<'builds'>;
  installed: Answer<'installedBuilds'>;
  activity: Answer<'activity'>;
  policy: Answer<'policy'>;
  members: Answer<'members'>;
}

export class WorkspaceStore {
  private snapshot: WorkspaceSnapshot;
  private readonly listeners = createListeners();
  // Raised whenever the signed-in account changes; answers of an older one are dropped.
  private generation = 0;
  private knownCodes: ReadonlySet<string> | null = null;
  private lastInstalledAsk: { workspace: string; keys: string } | null = null;
  private delivering: Promise<void> | null = null;
  private stopTimers: (() => void) | null = null;

  constructor() {
    // Read without side effects: an expired record is noticed by the first refresh.
    const email = readStoredSession()?.record.email;
    this.snapshot = emptySnapshot(email === undefined ? ANONYMOUS : email.trim().toLowerCase());
  }

  // ---- subscription ------------------------------------------------------------

  readonly getSnapshot = (): WorkspaceSnapshot => this.snapshot;

  /** Tells `listener` of every change; the first subscriber starts the refresh and the timers. */
  readonly subscribe = (listener: () => void): (() => void) => {
    const unsubscribe = this.listeners.subscribe(listener);
    this.start();
    return unsubscribe;
  };

  /** For the fleet model: told of every change (compare `active` to notice a switch). */
  addChangeListener(listener: () => void): () => void {
    return this.subscribe(listener);
  }

  activeWorkspace(): string | null {
    return this.snapshot.active;
  }

  /** Replaces the snapshot with the patch applied (the same one for an empty patch) and tells subscribers. */
  private update(patch: Partial<WorkspaceSnapshot>): void {
    if (Object.keys(patch).length > 0) this.snapshot = { ...this.snapshot, ...patch };
    this.listeners.notify();
  }

  /** Starts the first refresh, the delivery timer and the workspace watch; once. */
  start(): void {
    if (this.stopTimers !== null) return;
    const deliver = () => void this.deliverPending();
    const onVisible = () => {
      if (document.visibilityState === 'visible') deliver();
    };
    const onSessionChange = () => this.onSessionChange();
    const delivery = setInterval(deliver, DELIVERY_PERIOD_MS);
    const watch = setInterval(() => void this.watchWorkspaces(), WATCH_PERIOD_MS);
    document.addEventListener('visibilitychange', onVisible);
    document.addEventListener(SESSION_CHANGE_EVENT, onSessionChange);
    this.stopTimers = () => {
      clearInterval(delivery);
      clearInterval(watch);
      document.removeEventListener('visibilitychange', onVisible);
      document.removeEventListener(SESSION_CHANGE_EVENT, onSessionChange);
    };
    void this.refresh();
  }

  /** Stops the timers and listeners (the interface never does; tests do). */
  stop(): void {
    this.stopTimers?.();
    this.stopTimers = null;
  }

  private onSessionChange(): void {
    this.checkIdentity();
    if (this.snapshot.identity !== ANONYMOUS) void this.refresh();
  }

  /** Empties the store when the signed-in account is not the one it was filled for. */
  private checkIdentity(): void {
    const identity = accountIdentity();
    if (identity === this.snapshot.identity) return;
    this.generation += 1;
    this.knownCodes = null;
    this.lastInstalledAsk = null;
    this.snapshot = emptySnapshot(identity);
    this.update({});
  }

  // ---- refresh -------------------------------------------------------------------

  /**
   * Brings the store in step with the service. A round that finds the active
   * workspace must change (the account was added to one, or lost the one it
   * had) makes that switch and loads the new workspace in another round.
   */
  async refresh(): Promise<void> {
    while ((await this.refreshRound()) === 'switched') {
      // The next round loads the workspace just switched to.
    }
  }

  private async refreshRound(): Promise<RoundEnd> {
    this.checkIdentity();
    const generation = this.generation;
    const { identity } = this.snapshot;
    const email = signedInEmail();
    // Nobody signed in: there is nothing the service would show.
    if (email === null) return 'done';
    const round: Round = {
      identity,
      email,
      stale: () => this.generation !== generation || accountIdentity() !== identity,
    };
    try {
      this.update(this.snapshot.state === 'ready' ? {} : { state: 'loading' });
      await this.deliverPending();
      if (this.generation !== generation) return 'done';
      if (this.snapshot.active === null && !(await this.chooseFirstWorkspace(round))) return 'done';

      const active = this.snapshot.active;
      const answers = await this.fetchWorkspace(round, active);
      // A switch of workspace meanwhile started its own refresh, which applies its answers.
      if (round.stale() || this.snapshot.active !== active) return 'done';

      const workspaces = this.applyAnswers(answers, active);
      if (answers.list !== null) {
        const end = this.followWorkspaceList(round, answers.list, workspaces, active);
        if (end !== 'kept') return end === 'switched' ? 'switched' : 'done';
      }
      this.applyEvents(answers.activity, answers.downloads);
      this.update({ state: 'ready', error: null });
    } catch (error) {
      if (round.stale()) return 'done';
      this.update({ state: 'error', error: error instanceof Error ? error.message : String(error) });
    }
    return 'done';
  }

  /** Without an active workspace yet, picks one from the list; answers false when the account changed meanwhile. */
  private async chooseFirstWorkspace(round: Round): Promise<boolean> {
    const first = await attempt(() => cloudApi.workspaces(null));
    if (round.stale()) return false;
    if (first !== null && first.workspaces.length > 0) {
      const workspaces = arrangeWorkspaces(first.workspaces);
      const active = chooseActive(workspaces, round.email);
      storeActive(round.identity, active);
      this.knownCodes = new Set(workspaces.map((workspace) => workspace.code));
      this.update({ workspaces, active });
    }
    return true;
  }

  /** Every fetch of one round at once; the policy and the members show as soon as they come. */
  private async fetchWorkspace(round: Round, active: string | null): Promise<WorkspaceAnswers> {
    const { email, stale } = round;
    const [list, downloads, builds, installed, activity, policy, members] = await Promise.all([
      attempt(() => cloudApi.workspaces(email)),
      attempt(() => cloudApi.downloadEvents(active)),
      attempt(() => cloudApi.builds()),
      attempt(() => cloudApi.installedBuilds(active)),
      attempt(() => cloudApi.activity(active, email)),
      active === null
        ? Promise.resolve(null)
        : attempt(() => cloudApi.policy(active, email)).then((answer) => {
            if (answer !== null && !stale()) this.update({ policy: policyRecord(answer, active) });
            return answer;
          }),
      attempt(() => cloudApi.members(active)).then((answer) => {
        if (answer !== null && !stale()) this.update({ members: answer.members, invitations: answer.invitations });
        return answer;
      }),
    ]);
    return { list, downloads, builds, installed, activity, policy, members };
  }

  /** Shows the round's answers; answers the workspace list as shown. */
  private applyAnswers(answers: WorkspaceAnswers, active: string | null): readonly WorkspaceRecord[] {
    const { list, builds, installed, policy, members } = answers;
    const workspaces = list === null ? this.snapshot.workspaces : arrangeWorkspaces(list.workspaces);
    this.lastInstalledAsk = null;
    this.update({
      workspaces,
      installed: installed ?? {},
      builds: builds === null ? this.snapshot.builds : markLatest(builds),
      policy: policy === null || active === null ? EMPTY_POLICY : policyRecord(policy, active),
      ...(members === null ? {} : { members: members.members, invitations: members.invitations }),
    });
    return workspaces;
  }

  /**
   * What the account's workspace list means for the active workspace: the
   * service no longer knows the account ("ended"), a workspace the account was
   * added to or a first one to choose becomes active ("switched"), or the
   * active one stays ("kept"; one the account lost is let go first).
   */
  private followWorkspaceList(
    round: Round,
    list: WorkspaceListAnswer,
    workspaces: readonly WorkspaceRecord[],
    active: string | null,
  ): 'ended' | 'switched' | 'kept' {
    const { identity, email } = round;
    if (!list.known) {
      void endSignIn({ openLogin: true });
      return 'ended';
    }
    const codes = new Set(workspaces.map((workspace) => workspace.code));
    const added = this.knownCodes === null ? undefined : workspaces.find((w) => !this.knownCodes?.has(w.code));
    this.knownCodes = codes;
    if (added !== undefined) {
      storeActive(identity, added.code);
      this.update({ active: added.code });
      return 'switched';
    }
    if (active !== null && !codes.has(active)) {
      storeActive(identity, null);
      this.update({ active: null });
    }
    if (this.snapshot.active === null && workspaces.length > 0) {
      const chosen = chooseActive(workspaces, email);
      storeActive(identity, chosen);
      this.update({ active: chosen });
      return 'switched';
    }
    return 'kept';
  }

  /** The workspace's activity and downloads as one list, newest first; kept as it was unless both came. */
  private applyEvents(activity: WorkspaceAnswers['activity'], downloads: WorkspaceAnswers['downloads']): void {
    if (activity === null || downloads === null) return;
    const nameOf = (code: string) => this.workspaceName(code);
    const dated = [
      ...activity.map((item) => ({ at: item.at ?? '', event: activityToFeedEvent(item) })),
      ...downloads.map((item) => ({ at: item.at ?? '', event: downloadToFeedEvent(item, nameOf) })),
    ];
    dated.sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : 0));
    this.update({ events: dated.map((entry) => entry.event) });
  }

  /** Shown name of a workspace in the list, or null when it is not there. */
  private workspaceName(code: string): string | null {
    return this.snapshot.workspaces.find((workspace) => workspace.code === code)?.name ?? null;
  }

  /** Makes a workspace active, remembered for this account, and refreshes. */
  setActive(code: string): Promise<void> {
    storeActive(this.snapshot.identity, code);
    this.update({ active: code });
    return this.refresh();
  }

  /** Every 60 s: a new or vanished workspace in the account's list triggers a refresh. */
  async watchWorkspaces(): Promise<void> {
    const email = signedInEmail();
    if (email === null || this.knownCodes === null) return;
    const generation = this.generation;
    const answer = await attempt(() => cloudApi.workspaces(email));
    if (answer === null || generation !== this.generation || this.knownCodes === null) return;
    if (!sameSet(new Set(answer.workspaces.map((workspace) => workspace.code)), this.knownCodes)) {
      await this.refresh();
    }
  }

  // ---- activity records -----------------------------------------------------------

  /** Sends the records waiting for this account; one delivery at a time. */
  deliverPending(): Promise<void> {
    if (this.delivering !== null) return this.delivering;
    const identity = accountIdentity();
    if (identity === ANONYMOUS) return Promise.resolve();
    this.delivering = deliverPending(identity, (record) => cloudApi.recordActivity(record))
      .catch(() => undefined)
      .finally(() => {
        this.delivering = null;
      });
    return this.delivering;
  }

  /**
   * Records what the user did in the active workspace's activity log. Answers
   * whether the service took it; without an active workspace nothing is recorded.
   */
  async recordActivity(entry: ActivityEntry): Promise<boolean> {
    const workspace = this.snapshot.active;
    const by = signedInEmail();
    if (workspace === null || by === null) return false;
    const identity = accountIdentity();
    const record: ActivityRecord = { ...entry, tags: [...entry.tags], workspace, by };
    if (await delivered(() => cloudApi.recordActivity(record))) return true;
    queuePending(identity, record);
    return false;
  }

  // ---- installed builds for the fleet ----------------------------------------------

  /** Fetches the builds the service recorded for these drones, unless the same was just asked. */
  async requestInstalledBuilds(droneKeys: readonly string[]): Promise<void> {
    const workspace = this.snapshot.active;
    const keys = [...new Set(droneKeys.filter((key) => DRONE_KEY.test(key)).map((key) => key.toLowerCase()))].sort();
    if (keys.length === 0 || workspace === null) return;
    const joined = keys.join(',');
    if (this.lastInstalledAsk?.workspace === workspace && this.lastInstalledAsk.keys === joined) return;
    const ask = { workspace, keys: joined };
    this.lastInstalledAsk = ask;
    const generation = this.generation;
    try {
      const installed = await cloudApi.installedBuilds(workspace, keys);
      if (generation !== this.generation || this.snapshot.active !== workspace) return;
      this.update({ installed });
    } catch {
      // Forget the ask so that the next one tries again.
      if (this.lastInstalledAsk === ask) this.lastInstalledAsk = null;
    }
  }

  // ---- notices -------------------------------------------------------------------------

  async fetchNotices(email: string | null): Promise<{ notices: FeedEvent[]; unread: number }> {
    if (email === null || email === '') return { notices: [], unread: 0 };
    const answer = await attempt(() => cloudApi.notices(email));
    if (answer === null) return { notices: [], unread: 0 };
    const nameOf = (code: string) => this.workspaceName(code);
    return {
      notices: answer.notices.map((notice) => noticeToFeedEvent(notice, nameOf)),
      unread: answer.unread ?? answer.notices.filter((notice) => !notice.read).length,
    };
  }

  /** Marks the given notices read (all when `ids` is left out); answers how many were marked. */
  async markNoticesRead(email: string | null, ids?: readonly string[]): Promise<number> {
    if (email === null || email === '') return 0;
    return cloudApi.markNoticesRead(email, ids);
  }

  /**
   * Joins the workspace of an open invitation. The refresh after it finds the
   * new workspace in the list and switches to it, as for any workspace the
   * account was added to; until then nothing about the account changes.
   */
  async acceptInvitation(workspace: string): Promise<{ workspace: string; role: string | null }> {
    if (signedInEmail() === null) throw sessionExpired();
    try {
      const joined = await cloudApi.acceptInvitation(workspace);
      await this.refresh();
      return joined;
    } finally {
      noticesChanged();
    }
  }

  /** Turns down an open invitation; the account stays where it is. */
  async declineInvitation(workspace: string): Promise<void> {
    if (signedInEmail() === null) throw sessionExpired();
    try {
      await cloudApi.declineInvitation(workspace);
    } finally {
      noticesChanged();
    }
  }

  // ---- drones under public addresses ----------------------------------------------------

  async listPublicDrones(): Promise<PublicDrone[]> {
    const workspace = this.snapshot.active;
    if (workspace === null) return [];
    return cloudApi.publicDrones(workspace, signedInEmail());
  }

  async registerPublicDrone(address: string, key: string | null): Promise<PublicDrone> {
    const workspace = this.snapshot.active;
    if (workspace === null) throw new CloudError('noWorkspaceYet', null);
    return cloudApi.registerPublicDrone(workspace, address, key, signedInEmail() ?? '');
  }

  async removePublicDrone(address: string): Promise<void> {
    const workspace = this.snapshot.active;
    if (workspace === null) throw new CloudError('noWorkspaceYet', null);
    await cloudApi.removePublicDrone(workspace, address, signedInEmail() ?? '');
  }

  // ---- workspace operations ---------------------------------------------------------------

  /**
   * Runs one operation in the signed-in account's name (a lapsed session fails
   * it before anything is sent), then refreshes: the caller waits for the
   * refresh ("wait") or only for the operation ("after").
   */
  private async signedIn<T>(call: (by: string) => Promise<T>, refresh: 'wait' | 'after'): Promise<T> {
    const by = signedInEmail();
    if (by === null) throw sessionExpired();
    const result = await call(by);
    if (refresh === 'wait') await this.refresh();
    else void this.refresh();
    return result;
  }

  /** Creates a workspace; answers it (null when the service sent no record of it). */
  createWorkspace(name: string): Promise<WorkspaceRecord | null> {
    return this.signedIn(async (by) => {
      const created = await cloudApi.createWorkspace(name, by);
      if (created !== null) {
        const workspace = { ...created, name: readableWorkspaceName(created.code, created.name) };
        const patch: Partial<WorkspaceSnapshot> = {};
        if (!this.snapshot.workspaces.some((known) => known.code === workspace.code)) {
          patch.workspaces = [workspace, ...this.snapshot.workspaces];
        }
        if (workspace.manager_email.toLowerCase() === by.trim().toLowerCase()) {
          patch.policy = { workspace: workspace.code, overrides: {}, myRole: 'Owner', owner: by, loaded: true };
        }
        this.update(patch);
      }
      return created;
    }, 'after');
  }

  /** Renames at once; the old name comes back when the service refuses. */
  async renameWorkspace(code: string, name: string): Promise<void> {
    const previous = this.workspaceName(code);
    const rename = (to: string) =>
      this.update({
        workspaces: this.snapshot.workspaces.map((workspace) =>
          workspace.code === code ? { ...workspace, name: to } : workspace,
        ),
      });
    rename(readableWorkspaceName(code, name));
    try {
      await cloudApi.renameWorkspace(code, name);
    } catch (error) {
      if (previous !== null) rename(previous);
      throw error;
    }
    void this.refresh();
  }

  deleteWorkspace(code: string): Promise<void> {
    return this.signedIn((by) => cloudApi.deleteWorkspace(code, by), 'wait');
  }

  /** Gives a member of the active workspace another role. */
  changeRole(email: string, role: string): Promise<void> {
    return this.signedIn((by) => cloudApi.changeRole(email, this.snapshot.active, role, by), 'wait');
  }

  /** Takes a member out of the active workspace; they lose access at once. */
  removeMember(email: string): Promise<void> {
    return this.signedIn((by) => cloudApi.removeMember(email, this.snapshot.active, by), 'wait');
  }

  /** Leaves a workspace, the active one unless another is named. */
  leaveWorkspace(code: string | null = this.snapshot.active): Promise<void> {
    return this.signedIn((by) => cloudApi.leaveWorkspace(code, by), 'wait');
  }

  /** Shows the new permission overrides at once and saves them for the active workspace. */
  async savePermissions(overrides: Readonly<Record<string, boolean>>): Promise<void> {
    const workspace = this.snapshot.active;
    if (workspace === null) throw new CloudError('no active workspace', null);
    await this.signedIn((by) => {
      this.update({ policy: { ...this.snapshot.policy, workspace, overrides: { ...overrides } } });
      return cloudApi.savePolicy(workspace, overrides, by);
    }, 'wait');
  }

  /**
   * Gives a pending invitation another role: the service takes a new
   * invitation to the same address as a change of the open one.
   */
  async changeInvitationRole(email: string, role: string): Promise<void> {
    await this.signedIn((by) => cloudApi.invite(email, this.snapshot.active, role, by), 'wait');
  }

  invite(email: string, role: string): Promise<{ joinedNow: boolean; emailed: boolean; emailError: string }> {
    return this.signedIn((by) => cloudApi.invite(email, this.snapshot.active, role, by), 'after');
  }

  /** Withdraws an invitation to the active workspace; answers how many were withdrawn. */
  revokeInvitation(email: string): Promise<number> {
    return this.signedIn((by) => cloudApi.revokeInvitation(email, this.snapshot.active, by), 'after');
  }

  // ---- installs -------------------------------------------------------------------------------

  /** Records a planned install in the active workspace, whose permissions the service checks. */
  async planInstall(key: string, hardware: string, build: string): Promise<void> {
    await cloudApi.planInstall(this.snapshot.active, key, hardware, build);
  }

  // ---- flight records -------------------------------------------------------------------------

  /**
   * Opens the flight records of a client: through a portal link the service
   * hands out when it does, else through the core's own sign-in; in a plain
   * browser the portal's sign-in page.
   */
  async openFlightRecords(clientId: string): Promise<void> {
    if (!hasCore()) {
      window.open(`${PORTAL_BASE_URL}/login/`, '_blank', 'noopener,noreferrer');
      return;
    }
    const handOff = await attempt(() => cloudApi.recordsSession(clientId));
    if (handOff?.url) await callCore('open_portal_link', { url: handOff.url });
    else await callCore('open_flight_records', { clientId });
  }
}

export const workspaceStore = new WorkspaceStore();

/** The workspace store's current snapshot; the first user starts the store. */
export function useWorkspace(): WorkspaceSnapshot {
  return useSyncExternalStore(workspaceStore.subscribe, workspaceStore.getSnapshot, workspaceStore.getSnapshot);
}

export function fetchNotices(email: string | null): Promise<{ notices: FeedEvent[]; unread: number }> {
  return workspaceStore.fetchNotices(email);
}

export function markNoticesRead(email: string | null, ids?: readonly string[]): Promise<number> {
  return workspaceStore.markNoticesRead(email, ids);
}

export function acceptInvitation(workspace: string): Promise<{ workspace: string; role: string | null }> {
  return workspaceStore.acceptInvitation(workspace);
}

export function declineInvitation(workspace: string): Promise<void> {
  return workspaceStore.declineInvitation(workspace);
}
