import { Loader2, TriangleAlert } from 'lucide-react';
import { useState, type FormEvent, type ReactNode } from 'react';
import { Modal } from '../../components/modal';
import { useT } from '../../i18n/language';
import { EmailField, PasswordField, TextField } from '../auth/form_fields';
import { StrengthMeter } from '../auth/strength_meter';
import { ASSIGNABLE_ROLES, mayManageRole, type AssignableRole, type Overrides, type RuleRole } from './permission_rule';
import { ROLE_LABELS } from './labels';
import { inviteError, passwordCheck, PERSONAL_WORKSPACE_NAME, type UserRow } from './settings_rules';

function Busy({ busy, children }: { busy: boolean; children: ReactNode }) {
  return (
    <>
      {busy && <Loader2 className="spin" size={16} aria-hidden="true" />}
      {children}
    </>
  );
}

/** Runs a dialog's action once at a time; answers whether it is running. */
function useRunning() {
  const [running, setRunning] = useState(false);
  const run = (action: () => Promise<void>) => {
    if (running) return;
    setRunning(true);
    void action().finally(() => setRunning(false));
  };
  return { running, run };
}

const FORM_ID = {
  create: 'settings-create-form',
  invite: 'settings-invite-form',
  password: 'settings-password-form',
};

// ---- create a workspace -------------------------------------------------------------

export function CreateWorkspaceDialog({ onCreate, onClose }: { onCreate: (name: string) => Promise<void>; onClose: () => void }) {
  const t = useT();
  const [name, setName] = useState('');
  const { running, run } = useRunning();
  const empty = name.trim() === '';
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!empty) run(() => onCreate(name.trim()));
  };
  const footer = (
    <>
      <button type="button" className="button" disabled={running} onClick={onClose}>
        {t('cancel')}
      </button>
      <button type="submit" form={FORM_ID.create} className="button button--primary" disabled={empty || running} aria-busy={running}>
        <Busy busy={running}>{t('createWorkspace')}</Busy>
      </button>
    </>
  );
  return (
    <Modal title={t('createWorkspace')} sub={t('createWorkspaceSub')} footer={footer} onClose={() => !running && onClose()}>
      <form id={FORM_ID.create} className="settings-dialog__form" onSubmit={submit}>
        <TextField label={t('workspaceName')} value={name} onValue={setName} placeholder={t('workspaceNamePlaceholder')} spellCheck={false} />
      </form>
    </Modal>
  );
}

// ---- invite -----------------------------------------------------------------------------

export interface InviteDialogProps {
  workspaceName: string;
  rows: readonly UserRow[];
  myRole: RuleRole | null;
  overrides: Overrides;
  /** Sends the invitation; a failure is shown and keeps the dialog open. */
  onInvite: (email: string, role: AssignableRole) => Promise<void>;
  onClose: () => void;
}

export function InviteDialog({ workspaceName, rows, myRole, overrides, onInvite, onClose }: InviteDialogProps) {
  const t = useT();
  const [email, setEmail] = useState('');
  const [role, setRole] = useState<AssignableRole>('operator');
  const [error, setError] = useState<string | undefined>(undefined);
  const { running, run } = useRunning();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const failed = inviteError(email, rows);
    setError(failed === null ? undefined : t(failed));
    if (failed === null) run(() => onInvite(email.trim(), role));
  };
  const footer = (
    <>
      <button type="button" className="button" disabled={running} onClick={onClose}>
        {t('cancel')}
      </button>
      <button type="submit" form={FORM_ID.invite} className="button button--primary" disabled={running} aria-busy={running}>
        <Busy busy={running}>{t('sendInvite')}</Busy>
      </button>
    </>
  );
  return (
    <Modal title={t('inviteTitle')} sub={`${t('inviteSub')} — ${workspaceName}`} footer={footer} onClose={() => !running && onClose()}>
      <form id={FORM_ID.invite} className="settings-dialog__form" onSubmit={submit} noValidate>
        <EmailField
          value={email}
          error={error}
          onValue={(value) => {
            setEmail(value);
            setError(undefined);
          }}
        />
        <div className="field">
          <span className="field__label" id="settings-invite-role">
            {t('colRole')}
          </span>
          <div className="settings-roles" role="group" aria-labelledby="settings-invite-role">
            {ASSIGNABLE_ROLES.map((choice) => (
              <button
                key={choice}
                type="button"
                className={`button settings-roles__choice${choice === role ? ' settings-roles__choice--on' : ''}`}
                aria-pressed={choice === role}
                // The same rule the service applies: nobody invites into more than they hold.
                disabled={!mayManageRole(myRole, choice, overrides)}
                onClick={() => setRole(choice)}
              >
                {t(ROLE_LABELS[choice])}
              </button>
            ))}
          </div>
        </div>
      </form>
    </Modal>
  );
}

// ---- change the password ---------------------------------------------------------------

export function ChangePasswordDialog({ onChange, onClose }: { onChange: (current: string, next: string) => Promise<void>; onClose: () => void }) {
  const t = useT();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const { running, run } = useRunning();
  const check = passwordCheck(current, next, confirm);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (check.ready) run(() => onChange(current, next));
  };
  const footer = (
    <>
      <button type="button" className="button" disabled={running} onClick={onClose}>
        {t('cancel')}
      </button>
      <button type="submit" form={FORM_ID.password} className="button button--primary" disabled={!check.ready || running} aria-busy={running}>
        <Busy busy={running}>{t('changePassword')}</Busy>
      </button>
    </>
  );
  return (
    <Modal title={t('changePassword')} sub={t('changePasswordSub')} footer={footer} onClose={() => !running && onClose()}>
      <form id={FORM_ID.password} className="settings-dialog__form" onSubmit={submit} autoComplete="off">
        <PasswordField label={t('currentPassword')} value={current} onValue={setCurrent} placeholder={t('passwordPlaceholder')} />
        <PasswordField
          label={t('newPassword')}
          value={next}
          onValue={setNext}
          placeholder={t('createPassword')}
          error={check.newError === null ? undefined : t(check.newError)}
          hint={<StrengthMeter password={next} />}
        />
        <PasswordField
          label={t('confirmPassword')}
          value={confirm}
          onValue={setConfirm}
          placeholder={t('confirmPlaceholder')}
          error={check.confirmError === null ? undefined : t(check.confirmError)}
        />
      </form>
    </Modal>
  );
}

// ---- leave and delete --------------------------------------------------------------------

export function LeaveDialog({ name, onLeave, onClose }: { name: string; onLeave: () => Promise<void>; onClose: () => void }) {
  const t = useT();
  const { running, run } = useRunning();
  const footer = (
    <>
      <button type="button" className="button" disabled={running} onClick={onClose}>
        {t('cancel')}
      </button>
      <button type="button" className="button settings__danger" disabled={running} aria-busy={running} onClick={() => run(onLeave)}>
        <Busy busy={running}>{t('leaveWorkspace')}</Busy>
      </button>
    </>
  );
  return (
    <Modal title={t('leaveWorkspaceAsk', { name })} sub={name} footer={footer} onClose={() => !running && onClose()}>
      <p className="settings-dialog__text">{t('leaveWorkspaceBody')}</p>
    </Modal>
  );
}

export function DeleteDialog({ name, onDelete, onClose }: { name: string; onDelete: () => void; onClose: () => void }) {
  const t = useT();
  const footer = (
    <>
      <button type="button" className="button" onClick={onClose}>
        {t('cancel')}
      </button>
      <button type="button" className="button settings__danger" onClick={onDelete}>
        {t('deleteWorkspace')}
      </button>
    </>
  );
  return (
    <Modal title={t('deleteWorkspace')} sub={name} footer={footer} onClose={onClose}>
      <p className="settings-dialog__warning">
        <TriangleAlert size={16} aria-hidden="true" />
        {t('deleteWorkspaceWarning', { name })}
      </p>
      <p className="settings-dialog__text">{t('deleteWorkspaceNote', { name: PERSONAL_WORKSPACE_NAME })}</p>
    </Modal>
  );
}
