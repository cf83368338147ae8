import { useEffect, useRef, useState, type ReactNode } from 'react';
import { errorMessageText } from '../../cloud/cloud_errors';
import { postToast } from '../../components/toast';
import type { DroneRecord, RoutePreference } from '../../fleet/drone_record';
import type { Names } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import type { TFunction } from '../../i18n/translate';
import type { ChoiceItem } from './choice_list';
import type { GiveValue } from './action_frame';
import type { ConfigRecord, ConfigStore } from './config_store';
import { SettingsEditor } from './settings_editor';

type Editing = { mode: 'new' } | { mode: 'edit'; id: string };

/** The choice-list value that opens the editor for a new configuration. */
export const NEW_CONFIG = 'new';

/** A configuration choice list's entry for a new one, then the saved ones, each editable in place. */
export function configChoiceItems(t: TFunction, records: readonly ConfigRecord[], openEdit: (id: string) => void): ChoiceItem[] {
  return [
    { kind: 'option', value: NEW_CONFIG, label: `+ ${t('newConfigOption')}` },
    ...(records.length > 0 ? [{ kind: 'group' as const, label: t('configurations') }] : []),
    ...records.map(
      (record): ChoiceItem => ({
        kind: 'option',
        value: `cfg:${record.id}`,
        label: record.name,
        ...(record.unsaved === true ? { badge: t('configNotSaved') } : {}),
        onEdit: () => openEdit(record.id),
      }),
    ),
  ];
}

export interface ConfigEditingOptions {
  store: ConfigStore;
  fleet: readonly DroneRecord[];
  names: Names;
  compared: readonly DroneRecord[];
  comparedSource: string | null;
  preferenceOf: (record: DroneRecord) => RoutePreference;
  onGiveValue: GiveValue;
  /** A new configuration was saved: it becomes the dialog's choice. */
  onCreated: (record: ConfigRecord) => void;
  /** A configuration was removed: a choice pointing to it goes. */
  onRemoved: (record: ConfigRecord) => void;
}

/** The settings editor a dialog shows in its place while a configuration is made or edited. */
export function useConfigEditing(options: ConfigEditingOptions): {
  openNew: () => void;
  openEdit: (id: string) => void;
  editor: ReactNode | null;
  /** Why the last save failed, until the next one. */
  saveError: string | null;
} {
  const t = useT();
  const [editing, setEditing] = useState<Editing | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  // The service answers after the editor closed, perhaps after the dialog did too.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  const { store } = options;
  const record = editing?.mode === 'edit' ? store.recordOf(editing.id) : undefined;
  const close = () => setEditing(null);
  const saving = (name: string, save: Promise<void>) => {
    setSaveError(null);
    save.then(
      () => postToast(t('configSaved', { name })),
      (error: unknown) => {
        const text = t('configSaveFailed', { name, error: errorMessageText(t, error) });
        if (shown.current) setSaveError(text);
        else postToast(text);
      },
    );
  };

  let editor: ReactNode | null = null;
  if (editing !== null && (editing.mode === 'new' || record !== undefined)) {
    editor = (
      <SettingsEditor
        editing={record ?? null}
        fleet={options.fleet}
        names={options.names}
        store={store}
        compared={options.compared}
        comparedSource={options.comparedSource}
        preferenceOf={options.preferenceOf}
        onGiveValue={options.onGiveValue}
        onClose={close}
        onSave={(saved, values) => {
          close();
          if (editing.mode === 'new') {
            saving(saved.name, store.add(saved, values));
            options.onCreated(saved);
          } else {
            const { id, ...fields } = saved;
            saving(saved.name, store.update(id, fields, values));
          }
        }}
        onRemove={(removed) => {
          close();
          void store.delete(removed.id);
          options.onRemoved(removed);
          postToast(t('configRemoved', { name: removed.name }));
        }}
      />
    );
  }
  return {
    openNew: () => setEditing({ mode: 'new' }),
    openEdit: (id) => setEditing({ mode: 'edit', id }),
    editor,
    saveError,
  };
}
