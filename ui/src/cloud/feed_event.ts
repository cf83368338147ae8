// One item of the workspace's activity log as the pages show it, and how the
// service's activity items, download events and notices become one.

import type { CatalogueKey } from '../i18n/catalogue_en';
import { cleanBuildName } from './build_label';
import type { ActivityItem, DownloadEvent, NoticeRecord } from './cloud_api';
import { feedTime } from './feed_time';

export const EVENT_KINDS = [
  'config',
  'build',
  'maps',
  'device',
  'link',
  'starlink',
  'battery',
  'flight',
  'control',
  'auth',
  'member',
  'cloud',
  'system',
] as const;

export type EventKind = (typeof EVENT_KINDS)[number];

export const EVENT_LEVELS = ['ok', 'warn', 'crit', 'info'] as const;

export type EventLevel = (typeof EVENT_LEVELS)[number];

export interface FeedEvent {
  id: string;
  kind: EventKind;
  level: EventLevel;
  title: string;
  detail: string;
  tags: readonly string[];
  /** Local time of day, "14:05", or "—". */
  time: string;
  /** Local date, "Aug 13, 2026", or "—". */
  date: string;
  /** True for cloud notices only. */
  notice?: boolean;
  /** A notice's own kind as the service sends it ("invite" for invitations). */
  noticeKind?: string | null;
  /** For an invitation the account has not answered yet: the code of the workspace it invites to. */
  openInvitation?: string;
}

export const KIND_LABELS: Readonly<Record<EventKind, CatalogueKey>> = {
  config: 'kindConfig',
  build: 'kindBuild',
  maps: 'kindMaps',
  device: 'kindDevice',
  link: 'kindLink',
  starlink: 'kindStarlink',
  battery: 'kindBattery',
  flight: 'kindFlight',
  control: 'kindControl',
  auth: 'kindAuth',
  member: 'kindMember',
  cloud: 'kindCloud',
  system: 'kindSystem',
};

// The kinds the service's activity log keeps as they are; the others are
// shown as system events.
const ACTIVITY_KINDS: readonly EventKind[] = ['config', 'build', 'maps', 'device', 'link', 'starlink', 'battery', 'system'];

function activityKind(kind: string | null): EventKind {
  return ACTIVITY_KINDS.find((known) => known === kind) ?? 'system';
}

function activityLevel(level: string | null): EventLevel {
  return EVENT_LEVELS.find((known) => known === level) ?? 'ok';
}

function joined(parts: readonly (string | null | undefined)[], separator: string): string {
  return parts.filter((part): part is string => typeof part === 'string' && part !== '').join(separator);
}

export function activityToFeedEvent(item: ActivityItem): FeedEvent {
  return {
    id: `ws:${item.id}`,
    kind: activityKind(item.kind),
    level: activityLevel(item.level),
    title: item.title,
    detail: joined([item.detail, item.by !== null && item.by !== '' ? `by ${item.by}` : null], ' · '),
    tags: item.tags,
    ...feedTime(item.at),
  };
}

const UNKNOWN_HARDWARE = 'unknown hardware';
const HARDWARE_LABEL_LENGTH = 8;

/**
 * A build download as a feed event. `workspaceName` gives the name of a
 * workspace the event names only by code.
 */
export function downloadToFeedEvent(event: DownloadEvent, workspaceName: (code: string) => string | null = () => null): FeedEvent {
  const hardware =
    event.hardware !== null && event.hardware !== ''
      ? event.hardware.slice(0, HARDWARE_LABEL_LENGTH).toUpperCase()
      : null;
  const build = event.build !== null && event.build.trim() !== '' ? cleanBuildName(event.build) : null;
  const code = event.workspace?.code ?? null;
  const name = event.workspace?.name ?? (code !== null ? workspaceName(code) : null);
  const place = joined([event.city, event.country], ', ');
  return {
    id: `dl:${event.id}`,
    kind: 'build',
    level: 'ok',
    title: `${build ?? 'A build'} downloaded by ${hardware ?? UNKNOWN_HARDWARE}`,
    detail: joined([event.ip !== null && event.ip !== '' ? `from ${event.ip}` : null, place, name], ' · '),
    tags: [build, code, hardware].filter((tag): tag is string => tag !== null && tag !== ''),
    ...feedTime(event.at),
  };
}

/** A cloud notice as a feed event; `workspaceName` as for download events. */
export function noticeToFeedEvent(notice: NoticeRecord, workspaceName: (code: string) => string | null = () => null): FeedEvent {
  const ref = notice.workspace;
  const name = ref === null ? null : (ref.name ?? (ref.code !== null ? (workspaceName(ref.code) ?? ref.code) : null));
  // Only an open invitation that names its workspace can be answered.
  const open = notice.kind === 'invite' && notice.pending && ref?.code != null && ref.code !== '' ? ref.code : null;
  return {
    id: `notice-${notice.id}`,
    kind: 'system',
    level: notice.read ? 'info' : 'warn',
    title: notice.title,
    detail: notice.body,
    tags: name !== null && name !== '' ? [name] : [],
    ...feedTime(notice.at),
    notice: true,
    noticeKind: notice.kind,
    ...(open === null ? {} : { openInvitation: open }),
  };
}
