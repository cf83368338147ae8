import { X } from 'lucide-react';
import { useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useOverlay } from './overlay';

// The dialogs' close button carries this fixed label (an icon button: the
// word is for tooltips and screen readers).
export const CLOSE_LABEL = 'Close';

export interface OverlayFrameProps {
  title: ReactNode;
  /** The line under the title. */
  sub?: ReactNode;
  footer?: ReactNode;
  onClose: () => void;
  /** Extra class on the box, for its width. */
  className?: string;
  children?: ReactNode;
}

/**
 * What a modal dialog and a drawer share: the backdrop that closes on a
 * press, the titled box with its close button, the body that takes the focus
 * and the optional footer. `block` names the look (block__element classes).
 */
export function OverlayFrame({
  block,
  box,
  title,
  sub,
  footer,
  onClose,
  className,
  children,
}: OverlayFrameProps & { block: 'modal' | 'drawer'; box: string }) {
  const body = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useOverlay(onClose, body);
  return createPortal(
    <div
      className={block}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        className={`${block}__${box}${className ? ` ${className}` : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        {/* Plain blocks, not header and footer: inside a dialog those would be
            a second banner and content-info of the page. */}
        <div className={`${block}__head`}>
          <div className={`${block}__titles`}>
            <h2 className={`${block}__title`} id={titleId}>
              {title}
            </h2>
            {sub !== undefined && <div className={`${block}__sub`}>{sub}</div>}
          </div>
          <button
            type="button"
            className={`icon-button ${block}__close`}
            aria-label={CLOSE_LABEL}
            title={CLOSE_LABEL}
            onClick={onClose}
          >
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className={`${block}__body`} ref={body}>
          {children}
        </div>
        {footer !== undefined && <div className={`${block}__foot`}>{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}
