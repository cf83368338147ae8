import { X } from 'lucide-react';
import { useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useOverlay } from './overlay';

// The dialogs' close button carries this fixed label (an icon button: the
// word is for tooltips and screen readers).
export const CLOSE_LABEL = 'Close';

export interface ModalProps {
  title: ReactNode;
  sub?: ReactNode;
  footer?: ReactNode;
  onClose: () => void;
  /** Extra class on the dialog box, for its width. */
  className?: string;
  children?: ReactNode;
}

/** A dialog over the page; render it only while it is open. */
export function Modal({ title, sub, footer, onClose, className, children }: ModalProps) {
  const body = useRef<HTMLDivElement>(null);
  useOverlay(onClose, body);
  return createPortal(
    <div
      className="modal"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className={`modal__box${className ? ` ${className}` : ''}`} role="dialog" aria-modal="true" aria-label={typeof title === 'string' ? title : undefined}>
        <header className="modal__head">
          <div className="modal__titles">
            <h2 className="modal__title">{title}</h2>
            {sub !== undefined && <p className="modal__sub">{sub}</p>}
          </div>
          <button type="button" className="icon-button modal__close" aria-label={CLOSE_LABEL} title={CLOSE_LABEL} onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="modal__body" ref={body}>
          {children}
        </div>
        {footer !== undefined && <footer className="modal__foot">{footer}</footer>}
      </div>
    </div>,
    document.body,
  );
}
