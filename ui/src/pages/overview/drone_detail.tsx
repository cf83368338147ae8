import type { ReactNode } from 'react';
import { BatteryCell } from '../../components/drone/battery_bar';
import { ConnectionChips } from '../../components/drone/connection_chips';
import { ModuleBadges } from '../../components/drone/module_badges';
import { CopyableValue } from '../../components/copyable_value';
import { buildLabel, versionLabel } from '../../fleet/build_labels';
import { CONNECTION_LABELS, type ConnectionKind, type DroneRecord, type RoutePreference } from '../../fleet/drone_record';
import { chooseRoute } from '../../fleet/route_choice';
import type { UpdateInputs } from '../../fleet/update_availability';
import { useT } from '../../i18n/language';

export interface DroneDetailProps {
  record: DroneRecord;
  /** The page's route preference for this drone. */
  preference: RoutePreference;
  onPreference: (uuid: string, kind: ConnectionKind) => void;
  inputs: UpdateInputs;
}

function measured(value: number | null, unit: string): string {
  return value === null ? '—' : `${Math.round(value * 10) / 10} ${unit}`;
}

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="drone-detail__fact">
      <dt className="drone-detail__label">{label}</dt>
      <dd className="drone-detail__value">{children}</dd>
    </div>
  );
}

/** What the drawer tells of a drone: its software, routes, power and position. */
export function DroneDetail({ record, preference, onPreference, inputs }: DroneDetailProps) {
  const t = useT();
  const route = chooseRoute(record, preference);
  const hasPosition = record.lat !== 0 || record.lng !== 0;
  const position = `${record.lat.toFixed(4)}, ${record.lng.toFixed(4)}`;

  return (
    <div className="drone-detail">
      <p className="drone-detail__ids mono">{`${record.id} · ${record.group}`}</p>
      <dl className="drone-detail__facts">
        <Fact label={t('colBuild')}>{buildLabel(record, inputs) ?? versionLabel(record)}</Fact>
        <Fact label={t('routeVia')}>
          {route !== null && route.reachable ? (
            <span>
              {`${t(CONNECTION_LABELS[route.kind])} · `}
              <span className="mono">{route.address}</span>
            </span>
          ) : (
            t('noRoute')
          )}
        </Fact>
        <Fact label={t('colConnections')}>
          <ConnectionChips record={record} preference={preference} onChoose={(kind) => onPreference(record.uuid, kind)} />
        </Fact>
        <Fact label={t('colModules')}>
          {record.modules.length > 0 ? <ModuleBadges record={record} preference={preference} /> : '—'}
        </Fact>
        <Fact label={t('colBattery')}>
          <BatteryCell record={record} />
        </Fact>
        <Fact label={t('linkQuality')}>{`${record.linkQuality}%`}</Fact>
        <Fact label={t('temperature')}>{measured(record.tempC, '°C')}</Fact>
        <Fact label={t('cpuLoad')}>{measured(record.cpuPct, '%')}</Fact>
        <Fact label={t('altitude')}>{measured(record.altitudeM, 'm')}</Fact>
        <Fact label={t('coordinates')}>
          {hasPosition ? <CopyableValue value={position} what={t('copyCoordinates')} /> : '—'}
        </Fact>
        <Fact label={t('sdCard')}>{t(record.sdLocked ? 'sdLocked' : 'sdUnlocked')}</Fact>
        <Fact label={t('password')}>{t(record.password ? 'passwordSet' : 'passwordNone')}</Fact>
        <Fact label={t('publicAddress')}>
          {record.pubAddr !== null ? <CopyableValue value={record.pubAddr} /> : t('addressOff')}
        </Fact>
        <Fact label={t('serialNumber')}>{record.serial}</Fact>
      </dl>
    </div>
  );
}
