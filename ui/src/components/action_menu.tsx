import { MoreHorizontal } from 'lucide-react';
import { useLayoutEffect, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { menuPosition } from './placement';
import { useFocusWhenPlaced, usePopup } from './popup';

export type MenuEntry =
  | {
      kind: 'item';
      key: string;
      label: string;
      icon?: ReactNode;
      onSelect: () => void;
      disabled?: boolean;
      /** Drawn as a destructive action. */
      danger?: boolean;
      title?: string;
    }
  | { kind: 'separator'; key: string };

export interface ActionMenuProps {
  /** Accessible label of the trigger (and its tooltip). */
  label: string;
  /** The entries, or what builds them when the menu opens (a list built on every redraw costs the row holding it). */
  items: readonly MenuEntry[] | (() => readonly MenuEntry[]);
  /** Content of the trigger button; three dots when left out. */
  trigger?: ReactNode;
  triggerClassName?: string;
  disabled?: boolean;
}

/** A trigger that opens a list of actions, right-aligned under it. */
export function ActionMenu({ label, items, trigger, triggerClassName, disabled }: ActionMenuProps) {
  const { open, setOpen, close, trigger: triggerRef, popup } = usePopup<HTMLButtonElement, HTMLDivElement>();
  const [position, setPosition] = useState<{ top: number; left: number } | null>(null);

  useLayoutEffect(() => {
    if (!open) {
      setPosition(null);
      return;
    }
    const button = triggerRef.current;
    const menu = popup.current;
    if (button === null || menu === null) return;
    const box = button.getBoundingClientRect();
    setPosition(
      menuPosition(box, { width: menu.offsetWidth, height: menu.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }),
    );
  }, [open, triggerRef, popup]);

  // The first entry takes the focus.
  useFocusWhenPlaced(open, position !== null, () => popup.current?.querySelector<HTMLButtonElement>('button:not(:disabled)'));

  const onMenuKey = (event: React.KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const buttons = [...(popup.current?.querySelectorAll<HTMLButtonElement>('button:not(:disabled)') ?? [])];
    if (buttons.length === 0) return;
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    buttons[(at + step + buttons.length) % buttons.length]?.focus();
  };

  return (
    <>
      <button
        type="button"
        ref={triggerRef}
        className={triggerClassName ?? 'icon-button action-menu__trigger'}
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen((o) => !o)}
      >
        {trigger ?? <MoreHorizontal size={18} aria-hidden="true" />}
      </button>
      {open &&
        createPortal(
          <div
            ref={popup}
            className="action-menu"
            role="menu"
            aria-label={label}
            onKeyDown={onMenuKey}
            style={position === null ? { visibility: 'hidden', top: 0, left: 0 } : position}
          >
            {(typeof items === 'function' ? items() : items).map((entry) =>
              entry.kind === 'separator' ? (
                <div key={entry.key} className="action-menu__separator" role="separator" />
              ) : (
                <button
                  key={entry.key}
                  type="button"
                  role="menuitem"
                  className={`action-menu__item${entry.danger ? ' action-menu__item--danger' : ''}`}
                  disabled={entry.disabled}
                  title={entry.title}
                  onClick={() => {
                    close();
                    // The focus goes back to the trigger first, so that a dialog the entry opens returns it there.
                    triggerRef.current?.focus();
                    entry.onSelect();
                  }}
                >
                  {entry.icon !== undefined && <span className="action-menu__icon">{entry.icon}</span>}
                  <span>{entry.label}</span>
                </button>
              ),
            )}
          </div>,
          document.body,
        )}
    </>
  );
}
