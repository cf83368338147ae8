import { X } from 'lucide-react';
import { useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { CLOSE_LABEL } from './modal';
import { useOverlay } from './overlay';

export interface DrawerProps {
  title: ReactNode;
  /** The line under the title. */
  sub?: ReactNode;
  footer?: ReactNode;
  onClose: () => void;
  className?: string;
  children?: ReactNode;
}

/** A panel sliding in from the right edge; render it only while it is open. */
export function Drawer({ title, sub, footer, onClose, className, children }: DrawerProps) {
  const body = useRef<HTMLDivElement>(null);
  useOverlay(onClose, body);
  return createPortal(
    <div
      className="drawer"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <aside className={`drawer__panel${className ? ` ${className}` : ''}`} role="dialog" aria-modal="true" aria-label={typeof title === 'string' ? title : undefined}>
        <header className="drawer__head">
          <div className="drawer__titles">
            <h2 className="drawer__title">{title}</h2>
            {sub !== undefined && <div className="drawer__sub">{sub}</div>}
          </div>
          <button type="button" className="icon-button drawer__close" aria-label={CLOSE_LABEL} title={CLOSE_LABEL} onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="drawer__body" ref={body}>
          {children}
        </div>
        {footer !== undefined && <footer className="drawer__foot">{footer}</footer>}
      </aside>
    </div>,
    document.body,
  );
}
