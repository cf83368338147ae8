import { Minus, Square, X } from 'lucide-react';
import type { MouseEvent } from 'react';
import { hasCore } from '../core/bridge';
import { windowControls } from '../core/host';
import { startWindowDrag } from './window_drag';

export const TITLE_BAR_HEIGHT = 34;

// Fixed texts of the window's own controls.
const CONTROLS = [
  { key: 'minimize', label: 'Minimize window', tip: 'Minimize', icon: <Minus size={16} aria-hidden="true" />, run: windowControls.minimize },
  {
    key: 'maximize',
    label: 'Maximize or restore window',
    tip: 'Maximize or restore',
    icon: <Square size={13} aria-hidden="true" />,
    run: windowControls.toggleMaximize,
  },
  { key: 'close', label: 'Close window', tip: 'Close', icon: <X size={16} aria-hidden="true" />, run: windowControls.close },
] as const;

/** The window's own title strip, drawn only inside the desktop program. */
export function TitleBar() {
  if (!hasCore()) return null;
  return (
    <div className="title-bar" role="toolbar" aria-label="Window controls" data-drag-region="" onMouseDown={(e: MouseEvent) => startWindowDrag(e)}>
      <div className="title-bar__controls">
        {CONTROLS.map((control) => (
          <button
            key={control.key}
            type="button"
            className={`title-bar__button title-bar__button--${control.key}`}
            aria-label={control.label}
            title={control.tip}
            onClick={() => void control.run().catch(() => {})}
          >
            {control.icon}
          </button>
        ))}
      </div>
    </div>
  );
}
