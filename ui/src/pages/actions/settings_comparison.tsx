import { ArrowRightLeft } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { errorMessageText } from '../../cloud/cloud_errors';
import { Modal } from '../../components/modal';
import type { DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { displayName, type Names } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import { giveEntry } from './action_entries';
import type { GiveValue } from './action_frame';
import type { WriteOutcome } from './action_request';
import { eligibility } from './eligibility';
import { differingKeys, receiversFor, writableTicked, type ComparedDrone, type GivenValue } from './settings_compare';
import { withoutHeld } from './setting_values';
import { TickBox } from './small_controls';
import './actions.css';

export interface SettingsComparisonProps {
  /** The drones compared, the source first. */
  drones: readonly DroneRecord[];
  /** The source drone's id, its column marked; null when it is not compared. */
  sourceId: string | null;
  names: Names;
  preferenceOf: (record: DroneRecord) => RoutePreference;
  /** Carries out a value given to the drones ticked for it; answers each drone's outcome. */
  onGive: GiveValue;
}

/** A value as the comparison writes it: an empty one shows as a pair of quotes, not as nothing. */
function shown(value: string): string {
  return value === '' ? '""' : value;
}

function compared(record: DroneRecord): ComparedDrone {
  return { id: record.id, uuid: record.uuid, values: withoutHeld(record.configValues) };
}

/** Giving one value: the drones are ticked, the write confirmed, then its outcome on each drone shown. */
type Giving =
  | { step: 'pick'; given: GivenValue; ticked: ReadonlySet<string> }
  | { step: 'confirm'; given: GivenValue; ids: readonly string[] }
  | { step: 'writing'; given: GivenValue; ids: readonly string[] }
  | { step: 'done'; given: GivenValue; outcomes: readonly WriteOutcome[] };

/** The settings on which the drones differ, a column per drone; a value can be given to drones the operator ticks. */
export function SettingsComparison({ drones, sourceId, names, preferenceOf, onGive }: SettingsComparisonProps) {
  const t = useT();
  const [giving, setGiving] = useState<Giving | null>(null);
  if (giving !== null) {
    return <GivePanel giving={giving} setGiving={setGiving} drones={drones} sourceId={sourceId} names={names} preferenceOf={preferenceOf} onGive={onGive} />;
  }
  if (drones.length < 2) return <p className="compare__note">{t('compareNeedsTwo')}</p>;
  const columns = drones.map(compared);
  const rows = differingKeys(columns);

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
                    const what = `${row.key} = ${shown(value ?? '')}`;
                    return (
                      <td key={drone.uuid} className={drone.id === sourceId ? 'compare__source' : undefined}>
                        {value === undefined ? (
                          <span className="compare__unset">{t('compareNotSet')}</span>
                        ) : (
                          <span className="compare__cell">
                            <span className={`compare__value mono${value === '' ? ' compare__value--empty' : ''}`}>{shown(value)}</span>
                            <button
                              type="button"
                              className="icon-button compare__apply"
                              aria-label={t('applyToOthers', { what, name: drone.id })}
                              title={t('applyToOthers', { what, name: drone.id })}
                              onClick={() => setGiving({ step: 'pick', given: { key: row.key, value, from: drone.id }, ticked: new Set() })}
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

function GivePanel({
  giving,
  setGiving,
  drones,
  sourceId,
  names,
  preferenceOf,
  onGive,
}: SettingsComparisonProps & { giving: Giving; setGiving: (giving: Giving | null) => void }) {
  const t = useT();
  const { given } = giving;
  const what = `${given.key} = ${shown(given.value)}`;
  const from = drones.find((record) => record.id === given.from);
  const nameOf = (id: string) => {
    const record = drones.find((candidate) => candidate.id === id);
    return record === undefined ? id : displayName(record, names);
  };
  // The live list while ticking; once confirmed, the drones named in the question.
  const receivers = receiversFor(drones, given, sourceId, (record) => eligibility(record, 'config', preferenceOf(record)));

  const write = (ids: readonly string[]) => {
    setGiving({ step: 'writing', given, ids });
    onGive(giveEntry(t, given, ids)).then(
      (outcomes) => setGiving({ step: 'done', given, outcomes }),
      (error: unknown) => setGiving({ step: 'done', given, outcomes: ids.map((id) => ({ id, ok: false, reason: errorMessageText(t, error) })) }),
    );
  };

  let body: ReactNode;
  let actions: ReactNode;
  if (giving.step === 'pick') {
    const { ticked } = giving;
    const chosen = writableTicked(receivers, ticked);
    const open = receivers.filter((receiver) => receiver.blocked === null);
    const tick = (ids: readonly string[], on: boolean) => {
      const next = new Set(ticked);
      for (const id of ids) {
        if (on) next.add(id);
        else next.delete(id);
      }
      setGiving({ ...giving, ticked: next });
    };
    body = (
      <>
        <p className="compare__note">{t('giveChoose')}</p>
        <div className="drone-list">
          <div className="drone-list__head">
            <TickBox
              label={t('selectAll')}
              checked={open.length > 0 && chosen.length === open.length}
              mixed={chosen.length > 0 && chosen.length < open.length}
              disabled={open.length === 0}
              onChange={(on) => tick(on ? open.map((receiver) => receiver.record.id) : [...ticked], on)}
            />
            <span>{t('colDrone')}</span>
          </div>
          {receivers.map(({ record, blocked }) => (
            <label key={record.uuid} className={`drone-list__row${blocked === null ? '' : ' drone-list__row--blocked'}`}>
              <TickBox
                label={displayName(record, names)}
                checked={blocked === null && ticked.has(record.id)}
                disabled={blocked !== null}
                onChange={(on) => tick([record.id], on)}
              />
              <span className="drone-list__name">{displayName(record, names)}</span>
              <span className="compare__id mono">{record.id}</span>
              {blocked !== null && <span className="drone-list__reason">{t(blocked)}</span>}
            </label>
          ))}
        </div>
      </>
    );
    actions = (
      <>
        <button type="button" className="button" onClick={() => setGiving(null)}>
          {t('cancel')}
        </button>
        <button
          type="button"
          className="button button--primary"
          disabled={chosen.length === 0}
          onClick={() => setGiving({ step: 'confirm', given, ids: chosen.map((record) => record.id) })}
        >
          {chosen.length === 1 ? t('giveToOne') : t('giveTo', { n: chosen.length })}
        </button>
      </>
    );
  } else if (giving.step === 'confirm' || giving.step === 'writing') {
    const { ids } = giving;
    const busy = giving.step === 'writing';
    body = (
      <div className="compare-give__question">
        <p>{ids.length === 1 ? t('giveConfirmOne', { what }) : t('giveConfirm', { what, n: ids.length })}</p>
        <p className="compare-give__names">{ids.map(nameOf).join(', ')}</p>
      </div>
    );
    actions = (
      <>
        <button type="button" className="button" disabled={busy} onClick={() => setGiving({ step: 'pick', given, ticked: new Set(ids) })}>
          {t('back')}
        </button>
        <button type="button" className="button button--primary" disabled={busy} onClick={() => write(ids)}>
          {busy ? t('writing') : t('write')}
        </button>
      </>
    );
  } else {
    body = (
      <>
        <p className="compare__note">{t('giveResult', { what })}</p>
        <ul className="drone-list compare-give__results">
          {giving.outcomes.map((outcome) => (
            <li key={outcome.id} className="drone-list__row">
              <span className="drone-list__name">{nameOf(outcome.id)}</span>
              <span className="compare__id mono">{outcome.id}</span>
              <span className={`drone-list__reason ${outcome.ok ? 'compare-give__written' : 'compare-give__refused'}`}>
                {outcome.ok ? t('giveWritten') : t('giveRefused', { error: outcome.reason })}
              </span>
            </li>
          ))}
        </ul>
      </>
    );
    actions = (
      <button type="button" className="button" onClick={() => setGiving(null)}>
        {t('backToComparison')}
      </button>
    );
  }

  return (
    <div className="compare compare-give">
      <h3 className="compare-give__title">
        {t('giveTitle', { what, name: from === undefined ? given.from : displayName(from, names) })}
      </h3>
      {body}
      <div className="compare-give__actions">{actions}</div>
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
