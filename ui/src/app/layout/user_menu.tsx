import { ChevronDown, LogOut, Settings } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { signOut, useSession } from '../../cloud/session';
import { useWorkspace, type WorkspaceRole } from '../../cloud/workspace_store';
import type { CatalogueKey } from '../../i18n/catalogue_en';
import { useT } from '../../i18n/language';
import { initialsOf } from '../initials';
import { useDismiss } from './use_dismiss';

const ROLE_LABELS: Readonly<Record<WorkspaceRole, CatalogueKey>> = {
  Owner: 'roleOwner',
  Admin: 'roleAdmin',
  Operator: 'roleOperator',
  Viewer: 'roleViewer',
};

/** The signed-in account: avatar, address and role; opens the account menu. */
export function UserMenu() {
  const t = useT();
  const navigate = useNavigate();
  const email = useSession()?.email ?? '';
  const { workspaces, active, policy } = useWorkspace();
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, area, close);

  const workspaceName = workspaces.find((w) => w.code === active)?.name ?? '';
  const role = policy.myRole === null ? '' : t(ROLE_LABELS[policy.myRole]);

  return (
    <div className="user-menu" ref={area}>
      <button type="button" className="user-menu__button" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <span className="user-menu__avatar" aria-hidden="true">
          {initialsOf(email)}
        </span>
        <span className="user-menu__who">
          <span className="user-menu__email">{email}</span>
          {role !== '' && <span className="user-menu__role">{role}</span>}
        </span>
        <ChevronDown className="user-menu__chevron" size={16} aria-hidden="true" />
      </button>
      {open && (
        <div className="user-menu__popup" role="menu">
          <button
            type="button"
            role="menuitem"
            className="user-menu__item user-menu__account"
            onClick={() => {
              setOpen(false);
              navigate('/settings');
            }}
          >
            <Settings size={16} aria-hidden="true" />
            <span className="user-menu__account-text">
              <span className="user-menu__account-email">{email}</span>
              <span className="user-menu__account-sub">{workspaceName !== '' ? workspaceName : t('accountSettings')}</span>
            </span>
          </button>
          <div className="user-menu__separator" role="separator" />
          <button
            type="button"
            role="menuitem"
            className="user-menu__item user-menu__signout"
            onClick={() => {
              setOpen(false);
              signOut();
              navigate('/login', { replace: true });
            }}
          >
            <LogOut size={16} aria-hidden="true" />
            {t('signOut')}
          </button>
        </div>
      )}
    </div>
  );
}
