import { ChevronDown } from 'lucide-react';
import { useId, useLayoutEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { listPlacement } from './placement';
import { useFocusWhenPlaced, usePopup } from './popup';

export interface DropdownOption<T extends string> {
  value: T;
  label: string;
  icon?: ReactNode;
}

export interface DropdownListProps<T extends string> {
  /** Accessible label of the field. */
  label: string;
  value: T;
  options: readonly DropdownOption<T>[];
  onChange: (value: T) => void;
  disabled?: boolean;
  className?: string;
}

/**
 * A select field whose list opens under it, or above when there is more room
 * there. It is a select-only combobox: named by `label`, it shows the chosen
 * value as its content, so the value is never taken for its name.
 */
export function DropdownList<T extends string>({ label, value, options, onChange, disabled, className }: DropdownListProps<T>) {
  const { open, setOpen, close, trigger, popup } = usePopup<HTMLButtonElement, HTMLUListElement>();
  const [style, setStyle] = useState<CSSProperties | null>(null);
  const [active, setActive] = useState(0);
  const selected = options.find((o) => o.value === value);
  const idBase = useId();

  useLayoutEffect(() => {
    if (!open) {
      setStyle(null);
      return;
    }
    const button = trigger.current;
    if (button === null) return;
    const box = button.getBoundingClientRect();
    const place = listPlacement(box, options.length, window.innerHeight);
    const left = Math.max(10, Math.min(box.left, window.innerWidth - 10 - box.width));
    setStyle({
      left,
      minWidth: box.width,
      maxHeight: place.maxHeight,
      ...(place.above ? { bottom: place.bottom } : { top: place.top }),
    });
    setActive(Math.max(0, options.findIndex((o) => o.value === value)));
    // Placed once per opening: the list closes on resize and outside scrolling.
  }, [open]);

  useFocusWhenPlaced(open, style !== null, () => popup.current);

  useLayoutEffect(() => {
    if (open) popup.current?.children[active]?.scrollIntoView?.({ block: 'nearest' });
  }, [open, active, popup]);

  const choose = (option: DropdownOption<T> | undefined) => {
    if (option === undefined) return;
    close();
    trigger.current?.focus();
    if (option.value !== value) onChange(option.value);
  };

  const onListKey = (event: React.KeyboardEvent<HTMLUListElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setActive((a) => Math.max(0, Math.min(options.length - 1, a + step)));
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(options[active]);
    } else if (event.key === 'Tab') {
      close();
    }
  };

  return (
    <>
      <button
        type="button"
        ref={trigger}
        role="combobox"
        className={`dropdown${className ? ` ${className}` : ''}`}
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? `${idBase}-list` : undefined}
        disabled={disabled}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(event) => {
          if (!open && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
            event.preventDefault();
            setOpen(true);
          }
        }}
      >
        {selected?.icon !== undefined && <span className="dropdown__icon">{selected.icon}</span>}
        <span className="dropdown__value">{selected?.label ?? ''}</span>
        <ChevronDown className="dropdown__chevron" size={16} aria-hidden="true" />
      </button>
      {open &&
        createPortal(
          <ul
            ref={popup}
            id={`${idBase}-list`}
            className="dropdown__list"
            role="listbox"
            aria-label={label}
            tabIndex={-1}
            aria-activedescendant={`${idBase}-${active}`}
            onKeyDown={onListKey}
            style={style ?? { visibility: 'hidden', top: 0, left: 0 }}
          >
            {options.map((option, index) => (
              <li
                key={option.value}
                id={`${idBase}-${index}`}
                role="option"
                aria-selected={option.value === value}
                className={`dropdown__option${index === active ? ' dropdown__option--active' : ''}${option.value === value ? ' dropdown__option--selected' : ''}`}
                onMouseMove={() => setActive(index)}
                onClick={() => choose(option)}
              >
                {option.icon !== undefined && <span className="dropdown__icon">{option.icon}</span>}
                {option.label}
              </li>
            ))}
          </ul>,
          document.body,
        )}
    </>
  );
}
