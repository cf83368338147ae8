import { Drawer } from '../../components/drawer';
import { InlineRename } from '../../components/drone/inline_rename';
import { StatusPill } from '../../components/status_pill';
import type { ConnectionKind, DroneRecord, RoutePreference } from '../../fleet/drone_record';
import type { UpdateInputs } from '../../fleet/update_availability';
import { DroneDetail } from './drone_detail';

export interface DroneDrawerProps {
  record: DroneRecord;
  preference: RoutePreference;
  onPreference: (uuid: string, kind: ConnectionKind) => void;
  inputs: UpdateInputs;
  onClose: () => void;
}

/** One drone's drawer: its name to rename, its status and its detail. */
export function DroneDrawer({ record, preference, onPreference, inputs, onClose }: DroneDrawerProps) {
  return (
    <Drawer
      title={<InlineRename record={record} className="drone-drawer__name" />}
      sub={<StatusPill online={record.status === 'online'} />}
      onClose={onClose}
      className="drone-drawer"
    >
      <DroneDetail record={record} preference={preference} onPreference={onPreference} inputs={inputs} />
    </Drawer>
  );
}
