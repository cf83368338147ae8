import { useT } from '../../i18n/language';
import { removeEntry } from './action_entries';
import { ActionFrame, onFleet, type ActionDialogProps } from './action_frame';

/** Remove drones from the workspace. */
export function RemoveDialog({ request, fleet, onConfirm, onClose }: ActionDialogProps) {
  const t = useT();
  const ids = onFleet(fleet, request.targets).map((record) => record.id);
  return (
    <ActionFrame
      title={t('removeDrones')}
      count={ids.length}
      confirmLabel={t('removeDrones')}
      canConfirm
      danger
      entries={() => [removeEntry(t, ids)]}
      onConfirm={onConfirm}
      onClose={onClose}
    >
      <div className="action-block">
        <span className="action-block__label">{t('removeDronesSub')}</span>
        <div className="chip-list">
          {ids.map((id) => (
            <span key={id} className="chip-list__chip mono">
              {id}
            </span>
          ))}
        </div>
        <p className="action-block__hint">{t('removeNote')}</p>
      </div>
    </ActionFrame>
  );
}
