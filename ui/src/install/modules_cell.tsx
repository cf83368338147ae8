import { ModuleBadges } from '../components/drone/module_badges';
import type { DroneRecord, RoutePreference } from '../fleet/drone_record';
import { useInstallRow } from './install_tracker';
import { InstallProgress } from './install_progress';

/** A fleet row's modules cell: the drone's install progress while the tracker shows a row for it, else its module badges. */
export function ModulesCell({ record, preference, limit }: { record: DroneRecord; preference: RoutePreference; limit?: number }) {
  const row = useInstallRow(record.id);
  if (row !== undefined) return <InstallProgress row={row} />;
  return limit === undefined ? (
    <ModuleBadges record={record} preference={preference} />
  ) : (
    <ModuleBadges record={record} preference={preference} limit={limit} />
  );
}
