import { Camera, Globe, Lock, LockOpen, Power, RotateCcw } from 'lucide-react';
import type { MenuEntry } from '../../components/action_menu';
import type { DroneRecord } from '../../fleet/drone_record';
import type { TFunction } from '../../i18n/translate';
import type { DeviceCommand } from './drone_detail';
import { MENU_OPS, OP_LABELS, type DroneOp } from './drone_ops';

/** The operations of the fleet strip's "More" menu, with their separators. */
export function moreMenuOperations(t: TFunction, open: (op: DroneOp) => void): MenuEntry[] {
  return MENU_OPS.map((op, index): MenuEntry =>
    op === null
      ? { kind: 'separator', key: `op-separator-${index}` }
      : { kind: 'item', key: op, label: t(OP_LABELS[op]), danger: op === 'shutdown', onSelect: () => open(op) },
  );
}

export interface RowMenuHandlers {
  onDevice: (command: DeviceCommand, uuid: string) => void;
  onOperation: (op: DroneOp, uuid: string) => void;
}

/** The drone's part of a fleet row's menu: camera, public address, SD card, reboot and shutdown. */
export function rowMenuOperations(t: TFunction, record: DroneRecord, { onDevice, onOperation }: RowMenuHandlers): MenuEntry[] {
  const { uuid } = record;
  const withAddress = record.pubAddr !== null;
  const noHelmor = !withAddress && !record.modules.includes('helmor');
  const pubOp: DroneOp = withAddress ? 'pubClose' : 'pubOpen';
  const sdOp: DroneOp = record.sdLocked ? 'sdUnlock' : 'sdLock';
  return [
    {
      kind: 'item',
      key: 'camera',
      label: t('openCamera'),
      icon: <Camera size={15} aria-hidden="true" />,
      disabled: !record.camera,
      onSelect: () => onDevice('camera', uuid),
    },
    { kind: 'separator', key: 'after-camera' },
    {
      kind: 'item',
      key: pubOp,
      label: t(OP_LABELS[pubOp]),
      icon: <Globe size={15} aria-hidden="true" />,
      disabled: noHelmor,
      ...(noHelmor ? { title: t('rowNoPubAddr') } : {}),
      onSelect: () => onOperation(pubOp, uuid),
    },
    {
      kind: 'item',
      key: sdOp,
      label: t(OP_LABELS[sdOp]),
      icon: record.sdLocked ? <LockOpen size={15} aria-hidden="true" /> : <Lock size={15} aria-hidden="true" />,
      onSelect: () => onOperation(sdOp, uuid),
    },
    { kind: 'separator', key: 'after-sd' },
    {
      kind: 'item',
      key: 'reboot',
      label: t('rebootDrone'),
      icon: <RotateCcw size={15} aria-hidden="true" />,
      onSelect: () => onDevice('reboot', uuid),
    },
    {
      kind: 'item',
      key: 'shutdown',
      label: t('opShutdown'),
      icon: <Power size={15} aria-hidden="true" />,
      danger: true,
      onSelect: () => onOperation('shutdown', uuid),
    },
  ];
}

/** What a device command opens: the camera, or the operation dialog for a reboot or the SD lock. */
export function deviceCommandOp(command: Exclude<DeviceCommand, 'camera'>, record: DroneRecord): DroneOp {
  if (command === 'reboot') return 'reboot';
  return record.sdLocked ? 'sdUnlock' : 'sdLock';
}
