import { ChevronDown, Pencil } from 'lucide-react';
import { useId, useLayoutEffect, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { listPlacement } from '../../components/placement';
import { useFocusWhenPlaced, usePopup } from '../../components/popup';

export type ChoiceItem =
  | {
      kind: 'option';
      value: string;
      label: string;
      disabled?: boolean;
      /** A short note after the label (a disabled drone's reason). */
      badge?: string;
      /** Opens the configuration behind the option for editing. */
      onEdit?: () => void;
    }
  | { kind: 'group'; label: string };

export interface ChoiceListProps {
  label: string;
  value: string;
  items: readonly ChoiceItem[];
  onChange: (value: string) => void;
  /** Label of each option's edit button. */
  editLabel?: string;
  className?: string;
}

type OptionItem = Extract<ChoiceItem, { kind: 'option' }>;

/**
 * A drop-down list (a select-only combobox) with group headings, disabled
 * options and edit buttons. The edit buttons are a pointer's shortcut: a
 * list box holds only options, so they stay out of the accessibility tree and
 * the tab order, and the dialogs offer the same edit beside the list.
 */
export function ChoiceList({ label, value, items, onChange, editLabel, className }: ChoiceListProps) {
  const { open, setOpen, close, trigger, popup } = usePopup<HTMLButtonElement, HTMLUListElement>();
  const [style, setStyle] = useState<CSSProperties | null>(null);
  const options = items.filter((item): item is OptionItem => item.kind === 'option');
  const enabled = options.filter((option) => !option.disabled);
  const [active, setActive] = useState(0);
  const idBase = useId();
  const selected = options.find((option) => option.value === value);

  useLayoutEffect(() => {
    if (!open) {
      setStyle(null);
      return;
    }
    const button = trigger.current;
    if (button === null) return;
    const box = button.getBoundingClientRect();
    const place = listPlacement(box, items.length, window.innerHeight);
    setStyle({
      left: Math.max(10, Math.min(box.left, window.innerWidth - 10 - box.width)),
      minWidth: box.width,
      maxHeight: place.maxHeight,
      ...(place.above ? { bottom: place.bottom } : { top: place.top }),
    });
    setActive(Math.max(0, enabled.findIndex((option) => option.value === value)));
  }, [open]);

  useFocusWhenPlaced(open, style !== null, () => popup.current);

  const choose = (option: OptionItem | undefined) => {
    if (option === undefined || option.disabled) return;
    close();
    trigger.current?.focus();
    onChange(option.value);
  };

  const onListKey = (event: React.KeyboardEvent<HTMLUListElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setActive((at) => Math.max(0, Math.min(enabled.length - 1, at + step)));
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose(enabled[active]);
    } else if (event.key === 'Tab') {
      close();
    }
  };

  const activeValue = enabled[active]?.value;
  return (
    <>
      <button
        type="button"
        ref={trigger}
        role="combobox"
        className={`dropdown choice-list${className ? ` ${className}` : ''}`}
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? `${idBase}-list` : undefined}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(event) => {
          if (!open && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
            event.preventDefault();
            setOpen(true);
          }
        }}
      >
        <span className="dropdown__value">{selected?.label ?? ''}</span>
        <ChevronDown className="dropdown__chevron" size={16} aria-hidden="true" />
      </button>
      {open &&
        createPortal(
          <ul
            ref={popup}
            id={`${idBase}-list`}
            className="dropdown__list choice-list__list"
            role="listbox"
            aria-label={label}
            tabIndex={-1}
            aria-activedescendant={activeValue === undefined ? undefined : `${idBase}-${enabled.indexOf(enabled[active] as OptionItem)}`}
            onKeyDown={onListKey}
            style={style ?? { visibility: 'hidden', top: 0, left: 0 }}
          >
            {items.map((item, index) => {
              if (item.kind === 'group') {
                return (
                  <li key={`g${index}`} role="presentation" className="choice-list__group">
                    {item.label}
                  </li>
                );
              }
              const at = enabled.indexOf(item);
              return (
                <li key={`o${index}`} role="presentation" className="choice-list__row">
                  <div
                    id={at < 0 ? undefined : `${idBase}-${at}`}
                    role="option"
                    aria-selected={item.value === value}
                    aria-disabled={item.disabled === true ? true : undefined}
                    className={`dropdown__option choice-list__option${at === active && at >= 0 ? ' dropdown__option--active' : ''}${item.value === value ? ' dropdown__option--selected' : ''}${item.disabled ? ' choice-list__option--disabled' : ''}`}
                    onMouseMove={() => at >= 0 && setActive(at)}
                    onClick={() => choose(item)}
                  >
                    <span className="choice-list__label">{item.label}</span>
                    {item.badge !== undefined && <span className="choice-list__badge">{item.badge}</span>}
                  </div>
                  {item.onEdit !== undefined && editLabel !== undefined && (
                    <button
                      type="button"
                      className="icon-button choice-list__edit"
                      aria-hidden="true"
                      tabIndex={-1}
                      title={`${editLabel}: ${item.label}`}
                      onClick={() => {
                        close();
                        item.onEdit?.();
                      }}
                    >
                      <Pencil size={14} aria-hidden="true" />
                    </button>
                  )}
                </li>
              );
            })}
          </ul>,
          document.body,
        )}
    </>
  );
}
