// Which camera the live video shows: the request made when it opens, the
// line under its title, whether the feed is lost, and the camera host.

import type { DemoTerminal } from '../../fleet/demo_fleet';
import type { ConnectionKind, DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { chooseRoute } from '../../fleet/route_choice';
import type { TFunction } from '../../i18n/translate';

/** The port of the drone's on-board web service, which serves the camera. */
export const CAMERA_PORT = 8080;

export interface LiveVideoRequest {
  uuid: string;
  /** Kind of the route chosen when the video opened; null when the drone had none. */
  kind: ConnectionKind | null;
  address: string | null;
}

/** The request for a drone over the route the page chose for it. */
export function liveVideoRequest(record: DroneRecord, preference: RoutePreference): LiveVideoRequest {
  const route = chooseRoute(record, preference);
  return { uuid: record.uuid, kind: route?.kind ?? null, address: route?.address ?? null };
}

/** The line under the title: by satellite, relayed over the public address, or local; null without the drone. */
export function feedSubtitle(
  t: TFunction,
  request: LiveVideoRequest,
  record: DroneRecord | undefined,
  name: string,
  terminal: DemoTerminal | undefined,
): string | null {
  if (record === undefined) return null;
  if (request.kind === 'starlink') {
    const via = terminal?.drone === record.id ? terminal.id : (request.address ?? '');
    return t('feedSubTerminal', { name, via });
  }
  if (request.kind === 'public') return t('feedSubRelay', { name });
  return t('feedSubLocal', { name });
}

export type FeedView = { kind: 'lost' } | { kind: 'camera'; host: string } | { kind: 'placeholder' };

/**
 * What the picture area shows: the feed is lost when the drone's connection
 * of the requested kind is down (or its demonstration terminal is offline);
 * otherwise the camera over that connection, or, without a host to ask
 * (the demonstration fleet's addresses are made up), a drawn stand-in.
 */
export function feedView(
  request: LiveVideoRequest,
  record: DroneRecord | undefined,
  terminal: DemoTerminal | undefined,
  camerasReachable: boolean,
): FeedView {
  const connection = record?.connections.find((candidate) => candidate.kind === request.kind);
  if (connection === undefined || !connection.reachable) return { kind: 'lost' };
  if (request.kind === 'starlink' && terminal !== undefined && terminal.status === 'offline') return { kind: 'lost' };
  return camerasReachable ? { kind: 'camera', host: connection.address } : { kind: 'placeholder' };
}

function urlHost(host: string): string {
  return host.includes(':') ? `[${host}]` : host;
}

/** The picture the drone serves first: one long MJPEG answer. */
export function streamUrl(host: string): string {
  return `http://${urlHost(host)}:${CAMERA_PORT}/quality`;
}

/** A fresh snapshot for each counter value. */
export function snapshotUrl(host: string, counter: number): string {
  return `http://${urlHost(host)}:${CAMERA_PORT}/camera?t=${counter}`;
}
