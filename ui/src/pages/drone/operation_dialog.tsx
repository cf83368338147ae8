import { AlertTriangle, Eye, EyeOff, Loader2 } from 'lucide-react';
import { useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Modal } from '../../components/modal';
import type { DroneRecord } from '../../fleet/drone_record';
import { displayName, type Names } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import {
  asksPassword,
  dialogSummary,
  isDangerOp,
  lifetimeMinutes,
  OP_LABELS,
  targetRows,
  TTL_DEFAULT_MIN,
  TTL_MAX_MIN,
  TTL_MIN_MIN,
  TTL_STEP_MIN,
  type BoxState,
  type DroneOp,
  type TargetRow,
} from './drone_ops';
import type { OperationRequest } from './op_runner';
import './drone.css';

const PASSWORD_MASK = '********';

export interface OperationDialogProps {
  op: DroneOp;
  /** The drones the opener asked for. */
  ids: readonly string[];
  /** The page's fleet list; eligibility follows it while the dialog is open. */
  fleet: readonly DroneRecord[];
  names: Names;
  /** The runner is working: nothing can be changed or cancelled. */
  busy: boolean;
  onConfirm: (request: OperationRequest) => void;
  onClose: () => void;
}

function Box({ state, label, disabled, onChange }: { state: BoxState; label: string; disabled: boolean; onChange: () => void }) {
  const box = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    if (box.current !== null) box.current.indeterminate = state === 'some';
  }, [state]);
  return <input ref={box} type="checkbox" aria-label={label} checked={state === 'all'} disabled={disabled} onChange={onChange} />;
}

/**
 * The password input. Its text lives only in the input element (never in
 * React's state, never as an attribute), and is read once on confirm.
 */
function SecretField({
  label,
  hint,
  disabled,
  field,
  onFilled,
  onEnter,
}: {
  label: string;
  hint: string | null;
  disabled: boolean;
  field: React.RefObject<HTMLInputElement | null>;
  onFilled: (filled: boolean) => void;
  onEnter: () => void;
}) {
  const t = useT();
  const id = useId();
  const [shown, setShown] = useState(false);
  const toggle = t(shown ? 'hidePassword' : 'showPassword');
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    onEnter();
  };
  return (
    <div className="field op-dialog__password">
      <label className="field__label" htmlFor={id}>
        {label}
      </label>
      <div className="field__password">
        <input
          ref={field}
          id={id}
          className="field__input"
          type={shown ? 'text' : 'password'}
          placeholder={PASSWORD_MASK}
          autoComplete="off"
          spellCheck={false}
          disabled={disabled}
          onChange={(event) => onFilled(event.currentTarget.value.trim() !== '')}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="field__reveal" aria-label={toggle} title={toggle} onClick={() => setShown((s) => !s)}>
          {shown ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
        </button>
      </div>
      {hint !== null && <p className="op-dialog__hint">{hint}</p>}
    </div>
  );
}

function Line({ text, tone }: { text: string; tone: 'warn' | 'crit' | 'plain' }) {
  return (
    <p className={`op-dialog__line op-dialog__line--${tone}`} role={tone === 'plain' ? undefined : 'note'}>
      {tone !== 'plain' && <AlertTriangle size={15} aria-hidden="true" />}
      <span>{text}</span>
    </p>
  );
}

/** The confirmation of one operation: who takes part and why the others cannot, and what it needs. */
export function OperationDialog({ op, ids, fleet, names, busy, onConfirm, onClose }: OperationDialogProps) {
  const t = useT();
  const label = t(OP_LABELS[op]);
  const live = targetRows(op, fleet, ids);
  // While the runner works the dialog shows what was confirmed. The drones
  // change under it meanwhile (an SD card reads locked before its wait
  // ends), and the rows, count and lines must not follow them.
  const [confirmed, setConfirmed] = useState<readonly TargetRow[] | null>(null);
  const rows = busy && confirmed !== null ? confirmed : live;
  // Every drone that can take part when the dialog opens starts ticked.
  const [ticked, setTicked] = useState<ReadonlySet<string>>(
    () => new Set(live.filter((row) => row.reason === null).map((row) => row.record.uuid)),
  );
  const summary = dialogSummary(rows, ticked);
  const secret = useRef<HTMLInputElement>(null);
  const [filled, setFilled] = useState(false);
  const [autoOff, setAutoOff] = useState(false);
  const [minutes, setMinutes] = useState(String(TTL_DEFAULT_MIN));

  const withPassword = asksPassword(op);
  const chosen = summary.chosen.length;
  const ready = chosen > 0 && (!withPassword || filled) && !busy;

  const confirm = () => {
    if (!ready) return;
    let password: string | null = null;
    if (withPassword && secret.current !== null) {
      password = secret.current.value.trim();
      // Once handed over the password is nowhere on the page.
      secret.current.value = '';
      setFilled(false);
    }
    setConfirmed(rows);
    onConfirm({ op, ids: summary.chosen, ttlMin: op === 'pubOpen' ? lifetimeMinutes(autoOff, minutes) : 0, password });
  };

  const toggleOne = (uuid: string) =>
    setTicked((current) => {
      const next = new Set(current);
      if (next.has(uuid)) next.delete(uuid);
      else next.add(uuid);
      return next;
    });
  const toggleAll = () => setTicked(summary.selectAll === 'all' ? new Set() : new Set(summary.eligible));

  let closing: { text: string; tone: 'warn' | 'crit' | 'plain' } | null = null;
  if (chosen > 0) {
    if (op === 'sdLock' || op === 'sdUnlock') closing = { text: t(busy ? 'sdApplying' : 'sdRebootWarning'), tone: 'plain' };
    else if (op === 'shutdown') closing = { text: t('shutdownWarning'), tone: 'crit' };
    else if (op === 'passwordClear') closing = { text: t('passwordClearWarning'), tone: 'crit' };
  }

  const footer = (
    <>
      <button type="button" className="button" disabled={busy} onClick={onClose}>
        {t('cancel')}
      </button>
      <button
        type="button"
        className={`button ${isDangerOp(op) ? 'button--danger' : 'button--primary'}`}
        disabled={!ready}
        aria-busy={busy}
        onClick={confirm}
      >
        {busy && <Loader2 className="spin" size={16} aria-hidden="true" />}
        {label}
      </button>
    </>
  );

  return (
    <Modal
      title={label}
      sub={chosen === 1 ? t('appliesToOne') : t('appliesTo', { n: chosen })}
      footer={footer}
      onClose={() => !busy && onClose()}
      className="op-dialog"
    >
      {withPassword && (
        <SecretField
          label={t(op === 'passwordSet' ? 'uiPassword' : 'password')}
          hint={op === 'passwordSet' ? t('uiPasswordHint') : null}
          disabled={busy}
          field={secret}
          onFilled={setFilled}
          onEnter={confirm}
        />
      )}
      {op === 'pubOpen' && (
        <div className="op-dialog__expiry">
          <span className="field__label">{t('addressExpiry')}</span>
          <div className="op-dialog__expiry-row">
            <label className="op-switch">
              <input type="checkbox" role="switch" checked={autoOff} disabled={busy} onChange={(event) => setAutoOff(event.currentTarget.checked)} />
              <span className="op-switch__track" aria-hidden="true" />
              <span>{t('autoOff')}</span>
            </label>
            {autoOff ? (
              <span className="op-dialog__minutes">
                <input
                  className="field__input op-dialog__minutes-input"
                  type="number"
                  min={TTL_MIN_MIN}
                  max={TTL_MAX_MIN}
                  step={TTL_STEP_MIN}
                  value={minutes}
                  disabled={busy}
                  aria-label={t('minutesShort')}
                  onChange={(event) => setMinutes(event.currentTarget.value)}
                />
                <span>{t('minutesShort')}</span>
              </span>
            ) : (
              <span className="op-dialog__stays">{t('staysOpen')}</span>
            )}
          </div>
        </div>
      )}
      {summary.noHelmor && <Line text={t('pubNotSupported')} tone="warn" />}
      {summary.locked > 0 && <Line text={summary.locked === 1 ? t('rowsLockedOne') : t('rowsLocked', { n: summary.locked })} tone="warn" />}
      {op === 'pubOpen' && chosen > 0 && <Line text={t('pubOpenWarning')} tone="crit" />}
      <div className="op-dialog__list" role="group" aria-label={t('colDrone')}>
        <label className="op-row op-row--head">
          <Box state={summary.selectAll} label={t('selectAll')} disabled={busy || summary.eligible.length === 0} onChange={toggleAll} />
          <span>{t('colDrone')}</span>
        </label>
        {rows.map(({ record, reason }) => {
          const classes = ['op-row'];
          if (reason !== null) classes.push(reason.warning ? 'op-row--warning' : 'op-row--out');
          const name = displayName(record, names);
          return (
            <label key={record.uuid} className={classes.join(' ')} data-uuid={record.uuid}>
              <input
                type="checkbox"
                aria-label={name}
                checked={reason === null && ticked.has(record.uuid)}
                disabled={reason !== null || busy}
                onChange={() => toggleOne(record.uuid)}
              />
              <span className="op-row__text">
                <strong className="op-row__name">{name}</strong>
                <span className="op-row__why">{reason === null ? label : t(reason.key)}</span>
              </span>
            </label>
          );
        })}
      </div>
      {closing !== null && <Line text={closing.text} tone={closing.tone} />}
    </Modal>
  );
}
