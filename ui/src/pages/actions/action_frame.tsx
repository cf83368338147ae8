import { useState, type ReactNode } from 'react';
import { Modal } from '../../components/modal';
import type { CloudBuild } from '../../cloud/cloud_api';
import type { DroneRecord, RoutePreference } from '../../fleet/drone_record';
import type { Names } from '../../fleet/names_store';
import type { UpdateInputs } from '../../fleet/update_availability';
import { useT } from '../../i18n/language';
import type { ActionRequest, QueueEntry, WriteOutcome } from './action_request';
import type { ConfigStore } from './config_store';
import './actions.css';

export interface ActionDialogProps {
  request: ActionRequest;
  /** The page's fleet list. */
  fleet: readonly DroneRecord[];
  names: Names;
  inputs: UpdateInputs;
  /** The workspace's builds. */
  builds: readonly CloudBuild[];
  preferenceOf: (record: DroneRecord) => RoutePreference;
  /** Carries the entries out; the host closes the dialog when it is done. */
  onConfirm: (entries: QueueEntry[]) => Promise<void>;
  onClose: () => void;
  /** Carries out a value the comparison gives to chosen drones: recorded like a share, written like an applied configuration. */
  onGiveValue: GiveValue;
  store?: ConfigStore;
  fetchBuilds?: () => Promise<CloudBuild[]>;
}

/** The drones of `ids` that are on the fleet, in fleet order. */
export function onFleet(fleet: readonly DroneRecord[], ids: readonly string[]): DroneRecord[] {
  const wanted = new Set(ids);
  return fleet.filter((record) => wanted.has(record.id));
}

export type GiveValue = (entry: QueueEntry) => Promise<readonly WriteOutcome[]>;

export interface ActionFrameProps {
  title: string;
  /** How many drones the confirmation concerns. */
  count: number;
  confirmLabel: string;
  canConfirm: boolean;
  danger?: boolean;
  entries: () => QueueEntry[];
  onConfirm: (entries: QueueEntry[]) => Promise<void>;
  onClose: () => void;
  wide?: boolean;
  children: ReactNode;
}

/** The frame every action dialog shares: title, drone count, Cancel and the confirm button. */
export function ActionFrame({ title, count, confirmLabel, canConfirm, danger, entries, onConfirm, onClose, wide, children }: ActionFrameProps) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const confirm = () => {
    if (busy || !canConfirm) return;
    setBusy(true);
    onConfirm(entries()).finally(() => setBusy(false));
  };
  const footer = (
    <>
      <button type="button" className="button" onClick={onClose}>
        {t('cancel')}
      </button>
      <button
        type="button"
        className={`button ${danger ? 'action-dialog__danger' : 'button--primary'}`}
        disabled={!canConfirm || busy}
        onClick={confirm}
      >
        {confirmLabel}
      </button>
    </>
  );
  return (
    <Modal
      title={title}
      sub={count === 1 ? t('appliesToOne') : t('appliesTo', { n: count })}
      className={`action-dialog${wide ? ' action-dialog--wide' : ''}`}
      footer={footer}
      onClose={onClose}
    >
      {children}
    </Modal>
  );
}
