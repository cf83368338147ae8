// The builds the install dialogs offer, made from the workspace's build list.

import { useEffect, useState } from 'react';
import { cloudApi, type CloudBuild } from '../../cloud/cloud_api';
import { cleanBuildName } from '../../cloud/build_label';
import { MONTH_ABBREVIATIONS } from '../../cloud/feed_time';
import type { BuildModuleId } from '../../fleet/drone_record';

export interface CatalogueBuild {
  /** The name the service lists it under. */
  raw: string;
  display: string;
  /** The version token at the end of the name, else the whole name (the drop-down's value). */
  version: string;
  module: BuildModuleId;
  /** Release date as a short local date, or "—". */
  released: string;
  /** Package identifier, "" when the service names none. */
  key: string;
}

/** While the install dialog is open its build list is fetched again this often. */
export const CATALOGUE_REFRESH_MS = 20_000;

const VERSION_TAIL = /\s(v?\d[\d.]*)\s*$/;

export function versionText(raw: string): string {
  return VERSION_TAIL.exec(raw)?.[1] ?? raw;
}

/** "Jul 28, 2026" in local time; "—" when missing or unreadable. */
export function releaseDateText(released: string | null): string {
  if (released === null || released.trim() === '') return '—';
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(released.trim());
  // A bare date is a calendar day, not midnight in UTC.
  const moment = day === null ? new Date(released) : new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]));
  if (Number.isNaN(moment.getTime())) return '—';
  return `${MONTH_ABBREVIATIONS[moment.getMonth()]} ${String(moment.getDate()).padStart(2, '0')}, ${moment.getFullYear()}`;
}

export function catalogueEntry(build: CloudBuild): CatalogueBuild {
  return {
    raw: build.name,
    display: cleanBuildName(build.name),
    version: versionText(build.name),
    module: /drovik/i.test(build.name) ? 'drovik' : 'helmor',
    released: releaseDateText(build.released),
    key: build.key ?? '',
  };
}

export function buildCatalogue(builds: readonly CloudBuild[]): CatalogueBuild[] {
  return builds.map(catalogueEntry);
}

const fetchCloudBuilds = () => cloudApi.builds();

/**
 * The builds on offer while a dialog is open: the store's list at first,
 * then the service's answer every 20 s (a failed fetch keeps what is shown).
 */
export function useFreshBuilds(
  storeBuilds: readonly CloudBuild[],
  fetchBuilds: () => Promise<CloudBuild[]> = fetchCloudBuilds,
): readonly CloudBuild[] {
  const [fetched, setFetched] = useState<readonly CloudBuild[] | null>(null);
  // Whichever list arrived last is shown: a store refresh replaces an older fetch.
  useEffect(() => setFetched(null), [storeBuilds]);
  useEffect(() => {
    let live = true;
    const timer = setInterval(() => {
      fetchBuilds().then(
        (builds) => live && setFetched(builds),
        () => undefined,
      );
    }, CATALOGUE_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [fetchBuilds]);
  return fetched ?? storeBuilds;
}
