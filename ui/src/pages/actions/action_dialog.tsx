import type { ActionDialogProps } from './action_frame';
import { InstallDialog } from './install_dialog';
import { RemoveDialog } from './remove_dialog';
import { ShareDialog } from './share_dialog';
import { UpdateDialog } from './update_dialog';

export type { ActionDialogProps } from './action_frame';

/** One dialog for every action on several drones; it gathers the choice and hands its host the queue entries. */
export function ActionDialog(props: ActionDialogProps) {
  switch (props.request.kind) {
    case 'build':
      return props.request.update === true ? <UpdateDialog {...props} /> : <InstallDialog {...props} />;
    case 'config':
      return <ShareDialog {...props} />;
    case 'remove':
      return <RemoveDialog {...props} />;
  }
}
