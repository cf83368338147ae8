import { ArrowRight, Drone, X } from 'lucide-react';
import { ConnectionChips } from '../../components/drone/connection_chips';
import { BatteryMeter } from '../../components/drone/battery_bar';
import { InlineRename } from '../../components/drone/inline_rename';
import { lastSeenText } from '../../components/drone/last_seen';
import { ModuleBadges } from '../../components/drone/module_badges';
import { CopyableValue } from '../../components/copyable_value';
import { CLOSE_LABEL } from '../../components/overlay_frame';
import { StatusPill } from '../../components/status_pill';
import { MODULES, type ConnectionKind, type DroneRecord, type RoutePreference } from '../../fleet/drone_record';
import { displayName, useNames } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import type { TFunction } from '../../i18n/translate';
import './map.css';

/** A measured value with one decimal at most, or "—". */
export function measured(value: number | null): string {
  return value === null ? '—' : String(Math.round(value * 10) / 10);
}

/** Which position the card shows and under what label. */
export function cardPosition(
  t: TFunction,
  drone: Pick<DroneRecord, 'lat' | 'lng' | 'noGps' | 'pred' | 'modules'>,
): { label: string; text: string | null } {
  if (drone.noGps === true && drone.pred !== undefined) {
    const label = drone.modules.includes('drovik') ? MODULES.drovik.name : t('gpsPrediction');
    return { label, text: `${drone.pred.lat.toFixed(4)}, ${drone.pred.lng.toFixed(4)}` };
  }
  const known = drone.lat !== 0 || drone.lng !== 0;
  return { label: t('coordinates'), text: known ? `${drone.lat.toFixed(4)}, ${drone.lng.toFixed(4)}` : null };
}

export interface DroneCardProps {
  uuid: string;
  /** The list the map's markers come from; the card follows the same records. */
  drones: readonly DroneRecord[];
  /** The page's route preference per drone; a drone without one uses its own. */
  preferences: Readonly<Record<string, RoutePreference>>;
  onPreference: (uuid: string, kind: ConnectionKind) => void;
  onManage: (uuid: string) => void;
  onClose: () => void;
}

/** The selected drone over the map, as the page's list holds it now; nothing once it left the list. */
export function DroneCard({ uuid, drones, preferences, onPreference, onManage, onClose }: DroneCardProps) {
  const t = useT();
  const names = useNames();
  const drone = drones.find((candidate) => candidate.uuid === uuid);
  if (drone === undefined) return null;
  const preference = preferences[uuid] ?? drone.access;
  const position = cardPosition(t, drone);

  return (
    <section className="drone-card" aria-label={displayName(drone, names)}>
      <header className="drone-card__head">
        <span className="drone-card__icon">
          <Drone size={16} aria-hidden="true" />
        </span>
        <InlineRename record={drone} className="drone-card__name" />
        <button type="button" className="icon-button drone-card__close" aria-label={CLOSE_LABEL} title={CLOSE_LABEL} onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
      </header>
      <div className="drone-card__status">
        <StatusPill online={drone.status === 'online'} />
        <span className="drone-card__seen">{lastSeenText(t, drone.lastSeenMin)}</span>
      </div>
      <dl className="drone-card__values">
        <dt>{t('colBattery')}</dt>
        <dd>
          <BatteryMeter value={drone.battery} />
        </dd>
        <dt>{t('altitudeAgl')}</dt>
        <dd>{measured(drone.altitudeM)} m</dd>
        <dt>{t('speed')}</dt>
        <dd>{measured(drone.speedMs)} m/s</dd>
        <dt>{t('colConnections')}</dt>
        <dd>
          <ConnectionChips record={drone} preference={preference} onChoose={(kind) => onPreference(uuid, kind)} />
        </dd>
        <dt>{position.label}</dt>
        <dd>
          {position.text === null ? '—' : <CopyableValue value={position.text} what={t('copyCoordinates')} className="mono" />}
        </dd>
      </dl>
      <footer className="drone-card__tools">
        <ModuleBadges record={drone} preference={preference} />
        <button type="button" className="button button--primary drone-card__manage" onClick={() => onManage(uuid)}>
          {t('manageDrone')}
          <ArrowRight size={15} aria-hidden="true" />
        </button>
      </footer>
    </section>
  );
}
