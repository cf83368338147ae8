import { Compass, Gauge, Package, ScanEye, type LucideIcon } from 'lucide-react';
import { fleetCore } from '../../fleet/fleet_core';
import { MODULES, type DroneRecord, type ModuleId, type RoutePreference } from '../../fleet/drone_record';
import { reachableAddress, reachableHost } from '../../fleet/route_choice';
import { useT } from '../../i18n/language';
import { postToast } from '../toast';
import { stopActivation, stopClick } from './row_events';
import './drone.css';

export const MODULE_ICONS: Readonly<Record<ModuleId, LucideIcon>> = {
  helmor: Gauge,
  drovik: Compass,
  carrun: Package,
  sevrin: ScanEye,
};

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface ModuleBadgesProps {
  record: DroneRecord;
  /** The page's route preference for this drone. */
  preference: RoutePreference;
  /** At most this many badges, then "+" and how many more. */
  limit?: number;
}

/** One badge per module the drone runs; each opens the module's page over the chosen route. */
export function ModuleBadges({ record, preference, limit }: ModuleBadgesProps) {
  const t = useT();
  const shown = limit === undefined ? record.modules : record.modules.slice(0, limit);
  const hidden = record.modules.slice(shown.length);
  const host = reachableHost(record, preference);

  const open = (id: ModuleId, at: string) => {
    if (host === null) return;
    fleetCore.openModule(host, MODULES[id].port).catch((error: unknown) => {
      postToast(t('openFailed', { at, error: errorText(error) }));
    });
  };

  return (
    // Stopped on the group: a click on a disabled one must not reach the row either.
    <span className="module-badges" onClick={stopClick} onKeyDown={stopActivation}>
      {shown.map((id) => {
        const module = MODULES[id];
        const Icon = MODULE_ICONS[id];
        const at = reachableAddress(record, preference, module.port);
        return (
          <button
            key={id}
            type="button"
            className={`module-badge module-badge--${module.tone}`}
            title={at === null ? module.name : `${module.name} — ${at}`}
            disabled={at === null}
            onClick={() => {
              if (at !== null) open(id, at);
            }}
          >
            <Icon size={12} aria-hidden="true" />
            {module.name}
          </button>
        );
      })}
      {hidden.length > 0 && (
        <span className="module-badges__more" title={hidden.map((id) => MODULES[id].name).join(' · ')}>
          +{hidden.length}
        </span>
      )}
    </span>
  );
}
