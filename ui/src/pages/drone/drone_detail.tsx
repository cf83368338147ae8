import { Camera, Download, FileCog, Lock, LockOpen, Power, RotateCcw, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { BatteryCell } from '../../components/drone/battery_bar';
import { ConnectionChips } from '../../components/drone/connection_chips';
import { MODULE_ICONS } from '../../components/drone/module_badges';
import { CopyableValue } from '../../components/copyable_value';
import { postToast } from '../../components/toast';
import { hasCore } from '../../core/bridge';
import { attentionFlags } from '../../fleet/attention_flags';
import { versionLabel } from '../../fleet/build_labels';
import { DEMO_CONFIGS } from '../../fleet/demo_fleet';
import { BUILD_MODULES, MODULES, type BuildModuleId, type ConnectionKind, type DroneRecord, type ModuleId, type RoutePreference } from '../../fleet/drone_record';
import { fleetCore } from '../../fleet/fleet_core';
import { chooseRoute, reachableAddress, reachableHost } from '../../fleet/route_choice';
import { updateAvailable, type UpdateInputs } from '../../fleet/update_availability';
import { useT } from '../../i18n/language';
import { aglText, coordinatesText, lifetimeText, lifetimeTitle } from './detail_values';
import type { DroneOp } from './drone_ops';
import { TelemetryTiles } from './telemetry_tiles';
import './drone.css';

/** Commands of the device controls (and the fleet row menu) that the page carries out. */
export type DeviceCommand = 'camera' | 'reboot' | 'lock';

/** The action dialogs the detail opens. */
export type ManageAction = 'install' | 'share' | 'remove' | 'update';

export interface DroneDetailProps {
  record: DroneRecord;
  /** The page's route preference for this drone. */
  preference: RoutePreference;
  onPreference: (uuid: string, kind: ConnectionKind) => void;
  inputs: UpdateInputs;
  onDevice: (command: DeviceCommand, uuid: string) => void;
  onOperation: (op: DroneOp, uuid: string) => void;
  /** Opens an action dialog; without it those buttons stay disabled. */
  onManage?: ((action: ManageAction, uuid: string) => void) | undefined;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The version label of one module's build. */
function moduleVersion(record: DroneRecord, module: BuildModuleId): string | null {
  const version = record.builds[module];
  return version === undefined ? null : versionLabel({ ...record, builds: { [module]: version } });
}

/** A configuration worth sharing: read from the drone, or a known one in the demonstration fleet. */
export function hasShareableConfig(record: DroneRecord, demo = !hasCore()): boolean {
  if (record.config !== undefined && record.configValues !== undefined && Object.keys(record.configValues).length > 0) return true;
  return demo && record.config !== undefined && DEMO_CONFIGS.some((config) => config.fingerprint === record.config);
}

function Row({ label, children, actions }: { label: string; children: ReactNode; actions?: ReactNode }) {
  return (
    <div className="drone-detail__row">
      <dt className="drone-detail__label">{label}</dt>
      <dd className="drone-detail__value">{children}</dd>
      {actions !== undefined && <dd className="drone-detail__actions">{actions}</dd>}
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="drone-detail__section" aria-label={title}>
      <h3 className="drone-detail__heading">{title}</h3>
      {children}
    </section>
  );
}

function SmallButton({ children, onClick, danger }: { children: ReactNode; onClick: () => void; danger?: boolean }) {
  return (
    <button type="button" className={`button drone-detail__small${danger === true ? ' button--danger' : ''}`} onClick={onClick}>
      {children}
    </button>
  );
}

/** The body of the drone drawer, from top to bottom as the operator reads it. */
export function DroneDetail({ record, preference, onPreference, inputs, onDevice, onOperation, onManage }: DroneDetailProps) {
  const t = useT();
  const uuid = record.uuid;
  const route = chooseRoute(record, preference);
  const host = reachableHost(record, preference);
  const flags = attentionFlags(record);
  const builds = BUILD_MODULES.filter((module) => record.builds[module] !== undefined);
  const manage = (action: ManageAction) => onManage?.(action, uuid);

  const openModule = (id: ModuleId, at: string) => {
    if (host === null) return;
    fleetCore.openModule(host, MODULES[id].port).catch((error: unknown) => {
      postToast(t('openFailed', { at, error: errorText(error) }));
    });
  };

  return (
    <div className="drone-detail">
      <dl className="drone-detail__values">
        <Row label={t('colBattery')}>
          {record.battery === null && record.packAttached === false ? (
            <span className="drone-detail__muted">{t('noPack')}</span>
          ) : (
            <BatteryCell record={record} />
          )}
        </Row>
        {builds.length > 0 && (
          <Row label={t('colBuild')}>
            <span className="drone-detail__builds">
              {builds.map((module) => (
                <span key={module} className="drone-detail__build">
                  <span>{moduleVersion(record, module)}</span>
                  {updateAvailable(record, module, inputs) && (
                    <button
                      type="button"
                      className="drone-detail__tag"
                      title={t('updateDroneSub')}
                      disabled={onManage === undefined}
                      onClick={() => manage('update')}
                    >
                      {t('updateNow')}
                    </button>
                  )}
                </span>
              ))}
            </span>
          </Row>
        )}
        <Row
          label={t('publicAddress')}
          actions={
            <SmallButton onClick={() => onOperation(record.pubAddr !== null ? 'pubClose' : 'pubOpen', uuid)}>
              {t(record.pubAddr !== null ? 'verbRemove' : 'verbGenerate')}
            </SmallButton>
          }
        >
          {record.pubAddr !== null ? (
            <span className="drone-detail__address">
              <CopyableValue value={record.pubAddr} className="mono" />
              <span className="drone-detail__lifetime" title={lifetimeTitle(t, record.pubExpiresMin)}>
                {lifetimeText(t, record.pubExpiresMin)}
              </span>
            </span>
          ) : (
            <span className="drone-detail__muted">{t('addressOff')}</span>
          )}
        </Row>
        <Row
          label={t('password')}
          actions={
            <>
              {record.password && !record.uiUnlocked && (
                <SmallButton onClick={() => onOperation('passwordUnlock', uuid)}>{t('verbUnlock')}</SmallButton>
              )}
              {record.password ? (
                <SmallButton onClick={() => onOperation('passwordClear', uuid)}>{t('verbRemove')}</SmallButton>
              ) : (
                <SmallButton onClick={() => onOperation('passwordSet', uuid)}>{t('verbSet')}</SmallButton>
              )}
            </>
          }
        >
          <span className="drone-detail__stack">
            <span>{t(record.password ? 'passwordSet' : 'passwordNone')}</span>
            {record.password && (
              <span className="drone-detail__muted">{t(record.uiUnlocked ? 'sessionOpen' : 'sessionLocked')}</span>
            )}
          </span>
        </Row>
        <Row
          label={t('sdCard')}
          actions={
            <SmallButton onClick={() => onOperation(record.sdLocked ? 'sdUnlock' : 'sdLock', uuid)}>
              {t(record.sdLocked ? 'verbUnlock' : 'verbLock')}
            </SmallButton>
          }
        >
          {t(record.sdLocked ? 'sdLocked' : 'sdUnlocked')}
        </Row>
      </dl>

      {flags.length > 0 && (
        <Section title={t('colFlags')}>
          <span className="drone-detail__flags">
            {flags.map((flag) => (
              <span key={flag.key} className={`drone-flag drone-flag--${flag.tone}`}>
                {t(flag.key)}
              </span>
            ))}
          </span>
        </Section>
      )}

      <Section title={t('colConnections')}>
        <ConnectionChips record={record} preference={preference} onChoose={(kind) => onPreference(uuid, kind)} />
        <p className="drone-detail__route">
          {route !== null && route.reachable ? (
            <>
              <span className="drone-detail__muted">{t('routeVia')}</span>
              <CopyableValue value={route.address} className="mono" />
            </>
          ) : (
            <span className="drone-detail__muted">{t('noRoute')}</span>
          )}
        </p>
      </Section>

      {record.modules.length > 0 && (
        <Section title={t('quickActions')}>
          <div className="drone-detail__buttons">
            {record.modules.map((id) => {
              const module = MODULES[id];
              const Icon = MODULE_ICONS[id];
              const at = reachableAddress(record, preference, module.port);
              return (
                <button
                  key={id}
                  type="button"
                  className={`button drone-detail__module drone-detail__module--${module.tone}`}
                  title={at ?? t('noRoute')}
                  disabled={at === null}
                  onClick={() => {
                    if (at !== null) openModule(id, at);
                  }}
                >
                  <Icon size={15} aria-hidden="true" />
                  {t('openModule', { name: module.name })}
                </button>
              );
            })}
          </div>
        </Section>
      )}

      <Section title={t('deviceControls')}>
        <div className="drone-detail__buttons">
          <button type="button" className="button" onClick={() => onDevice('reboot', uuid)}>
            <RotateCcw size={15} aria-hidden="true" />
            {t('rebootDrone')}
          </button>
          <button type="button" className="button" onClick={() => onDevice('lock', uuid)}>
            {record.sdLocked ? <LockOpen size={15} aria-hidden="true" /> : <Lock size={15} aria-hidden="true" />}
            {t(record.sdLocked ? 'unlockDrone' : 'lockDrone')}
          </button>
          <button type="button" className="button" disabled={!record.camera} onClick={() => onDevice('camera', uuid)}>
            <Camera size={15} aria-hidden="true" />
            {t('openCamera')}
          </button>
          <button type="button" className="button button--danger" onClick={() => onOperation('shutdown', uuid)}>
            <Power size={15} aria-hidden="true" />
            {t('opShutdown')}
          </button>
        </div>
      </Section>

      <Section title={t('manageDrone')}>
        <div className="drone-detail__buttons">
          <button type="button" className="button" disabled={onManage === undefined} onClick={() => manage('install')}>
            <Download size={15} aria-hidden="true" />
            {t('installBuild')}
          </button>
          <button
            type="button"
            className="button"
            disabled={onManage === undefined || !hasShareableConfig(record)}
            onClick={() => manage('share')}
          >
            <FileCog size={15} aria-hidden="true" />
            {t('shareConfigShort')}
          </button>
          <button type="button" className="button button--danger" disabled={onManage === undefined} onClick={() => manage('remove')}>
            <Trash2 size={15} aria-hidden="true" />
            {t('removeDrones')}
          </button>
        </div>
      </Section>

      <Section title={t('telemetrySummary')}>
        <TelemetryTiles record={record} />
      </Section>

      <Section title={t('coordinates')}>
        <p className="drone-detail__coordinates">
          <CopyableValue value={coordinatesText(record)} what={t('copyCoordinates')} className="mono" />
          <span className="mono">{aglText(record)}</span>
        </p>
      </Section>
    </div>
  );
}
