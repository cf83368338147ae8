import { Drawer } from '../../components/drawer';
import { InlineRename } from '../../components/drone/inline_rename';
import { StatusPill } from '../../components/status_pill';
import type { ConnectionKind, DroneRecord, RoutePreference } from '../../fleet/drone_record';
import type { UpdateInputs } from '../../fleet/update_availability';
import { DroneDetail, type DeviceCommand, type ManageAction } from '../drone/drone_detail';
import type { DroneOp } from '../drone/drone_ops';

export interface DroneDrawerProps {
  record: DroneRecord;
  preference: RoutePreference;
  onPreference: (uuid: string, kind: ConnectionKind) => void;
  inputs: UpdateInputs;
  onClose: () => void;
  onDevice: (command: DeviceCommand, uuid: string) => void;
  onOperation: (op: DroneOp, uuid: string) => void;
  /** Opens an action dialog (install, share, remove, update). */
  onManage?: ((action: ManageAction, uuid: string) => void) | undefined;
}

/** One drone's drawer: its name to rename, its status and its detail. */
export function DroneDrawer({ record, preference, onPreference, inputs, onClose, onDevice, onOperation, onManage }: DroneDrawerProps) {
  return (
    <Drawer
      title={<InlineRename record={record} className="drone-drawer__name" />}
      sub={<StatusPill online={record.status === 'online'} />}
      onClose={onClose}
      className="drone-drawer"
    >
      <DroneDetail
        record={record}
        preference={preference}
        onPreference={onPreference}
        inputs={inputs}
        onDevice={onDevice}
        onOperation={onOperation}
        onManage={onManage}
      />
    </Drawer>
  );
}
