import { ArrowRightLeft } from 'lucide-react';
import { useState } from 'react';
import { Modal } from '../../components/modal';
import type { DroneRecord } from '../../fleet/drone_record';
import { displayName, type Names } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import { differingKeys, receiversOf, type ComparedDrone } from './settings_compare';
import { withoutHeld, type SettingValues } from './setting_values';
import './actions.css';

export interface SettingsComparisonProps {
  /** The drones compared, the source first. */
  drones: readonly DroneRecord[];
  /** The source drone's id, its column marked; null when it is not compared. */
  sourceId: string | null;
  names: Names;
  /** Writes values to drones through the same path as an applied configuration. */
  onApply: (values: SettingValues, ids: readonly string[]) => Promise<void>;
}

function compared(record: DroneRecord): ComparedDrone {
  return { id: record.id, uuid: record.uuid, values: withoutHeld(record.configValues) };
}

/** The settings on which the drones differ, a column per drone; a value can be given to the others. */
export function SettingsComparison({ drones, sourceId, names, onApply }: SettingsComparisonProps) {
  const t = useT();
  const [busy, setBusy] = useState<string | null>(null);
  if (drones.length < 2) return <p className="compare__note">{t('compareNeedsTwo')}</p>;
  const columns = drones.map(compared);
  const rows = differingKeys(columns);

  const apply = (key: string, value: string, from: string) => {
    const to = receiversOf(columns, key, value).map((drone) => drone.id);
    if (to.length === 0) return;
    setBusy(`${key}\u0000${from}`);
    void onApply({ [key]: value }, to).finally(() => setBusy(null));
  };

  return (
    <div className="compare">
      <p className="compare__note">{rows.length === 0 ? t('compareSame') : t('nDiffer', { n: rows.length })}</p>
      {rows.length > 0 && (
        <div className="compare__scroll">
          <table className="compare__table">
            <thead>
              <tr>
                <th scope="col">{t('colSetting')}</th>
                {drones.map((record) => (
                  <th scope="col" key={record.uuid} className={record.id === sourceId ? 'compare__source' : undefined}>
                    <span className="compare__drone">{displayName(record, names)}</span>
                    <span className="compare__id mono">{record.id}</span>
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.key}>
                  <th scope="row" className="compare__key mono">
                    {row.key}
                  </th>
                  {row.values.map((value, index) => {
                    const drone = columns[index];
                    if (drone === undefined) return null;
                    return (
                      <td key={drone.uuid} className={drone.id === sourceId ? 'compare__source' : undefined}>
                        {value === undefined ? (
                          <span className="compare__unset">{t('compareNotSet')}</span>
                        ) : (
                          <span className="compare__cell">
                            <span className="compare__value mono">{value}</span>
                            <button
                              type="button"
                              className="icon-button compare__apply"
                              aria-label={t('applyToOthers', { what: `${row.key} = ${value}`, name: drone.id })}
                              title={t('applyToOthers', { what: `${row.key} = ${value}`, name: drone.id })}
                              disabled={busy !== null}
                              onClick={() => apply(row.key, value, drone.id)}
                            >
                              <ArrowRightLeft size={14} aria-hidden="true" />
                            </button>
                          </span>
                        )}
                      </td>
                    );
                  })}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

/** The comparison in a dialog of its own, shown in place of the share dialog. */
export function CompareDialog({ onClose, ...props }: SettingsComparisonProps & { onClose: () => void }) {
  const t = useT();
  return (
    <Modal
      title={t('compareDrones')}
      sub={t('compareSub')}
      className="action-dialog action-dialog--wide"
      onClose={onClose}
      footer={
        <button type="button" className="button" onClick={onClose}>
          {t('back')}
        </button>
      }
    >
      <SettingsComparison {...props} />
    </Modal>
  );
}
