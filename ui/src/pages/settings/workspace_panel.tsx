import { DropdownList, type DropdownOption } from '../../components/dropdown_list';
import { Panel } from '../../components/panel';
import { useT } from '../../i18n/language';

/** The drop-down entry that opens the create dialog; no workspace name can be this. */
export const CREATE_ENTRY = '\u0000create';

export interface WorkspacePanelProps {
  shownName: string;
  /** Workspace names for the drop-down list, once each. */
  choices: readonly string[];
  /** The active workspace's own name, whose entry stands for a rename being typed. */
  activeName: string | null;
  canRename: boolean;
  saveEnabled: boolean;
  danger: 'delete' | 'leave' | null;
  onName: (text: string) => void;
  onCreate: () => void;
  onSave: () => void;
  onDanger: () => void;
}

/**
 * The list shows the shown name: while a rename is typed, the active
 * workspace's entry carries the new name; a name the list lacks (the code of
 * a workspace not listed yet) gets an entry of its own.
 */
export function workspaceOptions(choices: readonly string[], shownName: string, activeName: string | null, createLabel: string) {
  const options: DropdownOption<string>[] = [{ value: CREATE_ENTRY, label: createLabel }];
  let value = shownName;
  for (const name of choices) {
    if (name === activeName && !choices.includes(shownName)) {
      options.push({ value: name, label: shownName });
      value = name;
    } else {
      options.push({ value: name, label: name });
    }
  }
  if (value === shownName && shownName !== '' && !choices.includes(shownName)) options.splice(1, 0, { value: shownName, label: shownName });
  return { options, value };
}

export function WorkspacePanel(props: WorkspacePanelProps) {
  const t = useT();
  const { options, value } = workspaceOptions(props.choices, props.shownName, props.activeName, `+ ${t('createWorkspace')}`);
  return (
    <Panel title={t('general')} className="settings__panel">
      <div className="settings__row">
        <div className="settings__row-text">
          <div className="settings__row-title">{t('activeWorkspace')}</div>
          <div className="settings__row-sub">{t('activeWorkspaceSub')}</div>
        </div>
        <DropdownList
          label={t('activeWorkspace')}
          value={value}
          options={options}
          className="settings__workspace-list"
          onChange={(chosen) => (chosen === CREATE_ENTRY ? props.onCreate() : props.onName(chosen))}
        />
      </div>
      <label className="settings__row">
        <span className="settings__row-text">
          <span className="settings__row-title">{t('workspaceName')}</span>
        </span>
        <input
          className="field__input settings__name"
          value={props.shownName}
          readOnly={!props.canRename}
          spellCheck={false}
          autoComplete="off"
          onChange={(event) => props.onName(event.target.value)}
        />
      </label>
      <div className="settings__buttons">
        {props.canRename && (
          <button type="button" className="button button--primary" disabled={!props.saveEnabled} onClick={props.onSave}>
            {t('saveChanges')}
          </button>
        )}
        {props.danger !== null && (
          <button type="button" className="button settings__danger" onClick={props.onDanger}>
            {t(props.danger === 'delete' ? 'deleteWorkspace' : 'leaveWorkspace')}
          </button>
        )}
      </div>
    </Panel>
  );
}
