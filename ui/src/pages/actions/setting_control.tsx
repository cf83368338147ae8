import { X } from 'lucide-react';
import { DropdownList } from '../../components/dropdown_list';
import { useT } from '../../i18n/language';
import { selectChoices, tableRows, withTableCell, type SettingField } from './settings_description';
import { ActionSwitch } from './small_controls';

// The first entry of a select leaves the setting unchanged.
const UNCHANGED = '\u0000unchanged';

export interface SettingControlProps {
  field: SettingField;
  /** The configuration's value; undefined when it leaves the setting unchanged. */
  value: string | undefined;
  /** Camera names the drones offer (camera profile only). */
  cameras: readonly string[];
  /** A text sets the value, undefined removes it. */
  onChange: (value: string | undefined) => void;
}

function ClearButton({ onClear }: { onClear: () => void }) {
  const t = useT();
  return (
    <button type="button" className="icon-button setting-control__clear" aria-label={t('leaveUnchanged')} title={t('leaveUnchanged')} onClick={onClear}>
      <X size={14} aria-hidden="true" />
    </button>
  );
}

function UnchangedPill() {
  const t = useT();
  return <span className="setting-control__pill">{t('unchanged')}</span>;
}

/** The control that fits a setting's type. */
export function SettingControl({ field, value, cameras, onChange }: SettingControlProps) {
  const t = useT();
  const set = value !== undefined;
  const clear = () => onChange(undefined);

  switch (field.type) {
    case 'int01':
      return (
        <div className="setting-control">
          {set ? <ClearButton onClear={clear} /> : <UnchangedPill />}
          <ActionSwitch label={field.label} on={value === '1'} onChange={(on) => onChange(on ? '1' : '0')} />
        </div>
      );
    case 'select': {
      const choices = selectChoices(field, value, cameras);
      const options = [{ value: UNCHANGED, label: `— ${t('unchanged')} —` }, ...choices];
      return (
        <div className="setting-control">
          <DropdownList
            className="setting-control__select"
            label={field.label}
            value={value ?? UNCHANGED}
            options={options}
            onChange={(chosen) => onChange(chosen === UNCHANGED ? undefined : chosen)}
          />
        </div>
      );
    }
    case 'table': {
      if (!set) {
        return (
          <div className="setting-control">
            <UnchangedPill />
            <button type="button" className="button setting-control__set" onClick={() => onChange(field.value)}>
              {t('setValue')}
            </button>
          </div>
        );
      }
      const columns = field.columns ?? ['Key', 'Value'];
      const rows = tableRows(value, columns.length);
      return (
        <div className="setting-control setting-control--table">
          <table className="setting-table">
            <thead>
              <tr>
                {columns.map((title, index) => (
                  <th key={index}>{title}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((row, rowIndex) => (
                <tr key={rowIndex}>
                  {row.map((cell, column) => (
                    <td key={column}>
                      <input
                        className="setting-control__input"
                        value={cell}
                        inputMode="decimal"
                        aria-label={`${field.label} ${rowIndex + 1} ${columns[column] ?? ''}`}
                        onChange={(event) => onChange(withTableCell(value, columns.length, rowIndex, column, event.target.value))}
                      />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
          <button type="button" className="link-button setting-control__leave" onClick={clear}>
            {t('leaveUnchanged')}
          </button>
        </div>
      );
    }
    default: {
      const number = field.type === 'number';
      return (
        <div className="setting-control">
          {set && <ClearButton onClear={clear} />}
          <input
            className="setting-control__input"
            type={field.key === 'wifi.password' ? 'password' : 'text'}
            inputMode={number ? 'decimal' : undefined}
            value={value ?? ''}
            placeholder={number ? '—' : t('unchanged')}
            aria-label={field.label}
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => onChange(event.target.value === '' ? undefined : event.target.value)}
          />
          {field.unit !== undefined && <span className="setting-control__unit">{field.unit}</span>}
        </div>
      );
    }
  }
}
