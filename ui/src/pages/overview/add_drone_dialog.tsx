import { Loader2 } from 'lucide-react';
import { useState } from 'react';
import { Modal } from '../../components/modal';
import { useT } from '../../i18n/language';
import { TextField } from '../auth/form_fields';
import { additionFailedText, checkAddress } from './add_drone_flow';

// Shown as the field's example; no real host.
const EXAMPLE_HOST = 'drone-7.example.net';

export interface AddDroneDialogProps {
  /** Adds the drone under the typed address; fails with the reason. */
  add: (input: string) => Promise<unknown>;
  /** The drone was added under `host`, the normalised address. */
  onAdded: (host: string) => void;
  onClose: () => void;
}

/** "Add drone": one public address, checked while typed; it stays open until the addition succeeds. */
export function AddDroneDialog({ add, onAdded, onClose }: AddDroneDialogProps) {
  const t = useT();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const check = checkAddress(text);

  let error: string | undefined;
  if (failure !== null) error = failure;
  else if (check.kind === 'invalid') error = t('invalidPublicAddress');

  const submit = () => {
    if (busy || check.kind !== 'valid') return;
    const { host } = check;
    setBusy(true);
    setFailure(null);
    add(text).then(
      () => {
        setBusy(false);
        onAdded(host);
      },
      (reason: unknown) => {
        setBusy(false);
        setFailure(additionFailedText(t, reason));
      },
    );
  };

  const footer = (
    <>
      <button type="button" className="button" disabled={busy} onClick={onClose}>
        {t('cancel')}
      </button>
      <button type="button" className="button button--primary" disabled={busy || check.kind !== 'valid'} onClick={submit}>
        {busy && <Loader2 className="spin" size={16} aria-hidden="true" />}
        {busy ? t('connectingDrone') : t('addDrone')}
      </button>
    </>
  );

  return (
    <Modal title={t('addDrone')} sub={t('addDroneSub')} footer={footer} onClose={() => !busy && onClose()} className="add-drone">
      <TextField
        label={t('publicAddress')}
        value={text}
        placeholder={EXAMPLE_HOST}
        spellCheck={false}
        error={error}
        hint={<p className="add-drone__hint">{t('publicAddressHint')}</p>}
        onValue={(value) => {
          setText(value);
          setFailure(null);
        }}
        onKeyDown={(event) => {
          if (event.key !== 'Enter') return;
          event.preventDefault();
          submit();
        }}
      />
    </Modal>
  );
}
