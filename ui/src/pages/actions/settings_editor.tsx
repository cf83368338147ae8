import { ChevronDown, ChevronRight, FileText, X } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { Modal } from '../../components/modal';
import type { DroneRecord, RoutePreference } from '../../fleet/drone_record';
import { displayName, type Names } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import type { GiveValue } from './action_frame';
import { ChoiceList, type ChoiceItem } from './choice_list';
import type { ConfigRecord, ConfigStore } from './config_store';
import { readDroppedFile } from './dropped_file';
import { DropZone } from './drop_zone';
import {
  EMPTY_START,
  sameSource,
  sourceName,
  sourceValues,
  startFromValue,
  startValue,
  type EditorStart,
  type LoadedSource,
} from './editor_start';
import { SettingControl } from './setting_control';
import { FIRST_OPEN_SECTION, mergedSections, type SettingSection } from './settings_description';
import { SettingsComparison } from './settings_comparison';
import { fileStem } from './settings_file';
import { hasValue, sameValues, valueOf, withoutValue, withValue, type SettingValues } from './setting_values';

/** At most this wide the save button says only "Save". */
export const NARROW_WINDOW_PX = 460;

function useNarrowWindow(): boolean {
  const [narrow, setNarrow] = useState(() => window.innerWidth <= NARROW_WINDOW_PX);
  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth <= NARROW_WINDOW_PX);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return narrow;
}

/** The previous list while every item is the same object: polls replace records, rarely their descriptions. */
function useSameList<T>(list: readonly T[]): readonly T[] {
  const last = useRef(list);
  const same = last.current.length === list.length && last.current.every((item, index) => item === list[index]);
  useEffect(() => {
    if (!same) last.current = list;
  });
  return same ? last.current : list;
}

export interface SettingsEditorProps {
  /** The saved configuration being edited; null for a new one. */
  editing: ConfigRecord | null;
  fleet: readonly DroneRecord[];
  names: Names;
  store: ConfigStore;
  /** The drones the action was opened for, the source first, for the comparison. */
  compared: readonly DroneRecord[];
  /** The source drone among them, if any. */
  comparedSource: string | null;
  preferenceOf: (record: DroneRecord) => RoutePreference;
  onGiveValue: GiveValue;
  onSave: (record: ConfigRecord, values: SettingValues) => void;
  onRemove: (record: ConfigRecord) => void;
  onClose: () => void;
}

/** Creates or edits a saved configuration, from nothing, a drone, another configuration or a file. */
export function SettingsEditor({
  editing,
  fleet,
  names,
  store,
  compared,
  comparedSource,
  preferenceOf,
  onGiveValue,
  onSave,
  onRemove,
  onClose,
}: SettingsEditorProps) {
  const t = useT();
  const narrow = useNarrowWindow();
  const editStart: EditorStart | null = editing === null ? null : { kind: 'config', id: editing.id };
  const [start, setStart] = useState<EditorStart>(editStart ?? EMPTY_START);
  const [file, setFile] = useState<Extract<LoadedSource, { kind: 'file' }> | null>(null);
  const [fileError, setFileError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState<LoadedSource | null>(editStart);
  const [name, setName] = useState(editing?.name ?? '');
  const [values, setValues] = useState<SettingValues>(() => (editing === null ? {} : store.valuesOf(editing.id)));
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set([FIRST_OPEN_SECTION]));
  const [comparing, setComparing] = useState(false);
  const nameId = useId();

  const candidates = fleet.filter((record) => record.modules.includes('helmor') && record.status !== 'offline');
  const effective: LoadedSource = file ?? start;
  const startDrone = effective.kind === 'drone' ? candidates.find((record) => record.id === effective.id) : undefined;
  const describedBy = startDrone === undefined ? candidates : [startDrone, ...candidates.filter((record) => record !== startDrone)];
  const descriptions = useSameList(describedBy.map((record) => record.configFields));
  const sections = useMemo(() => mergedSections(descriptions), [descriptions]);
  const cameras = describedBy.flatMap((record) => record.cameraOptions ?? []);
  const shownKeys = new Set(sections.flatMap((section) => section.fields.map((field) => field.key)));
  const others = Object.keys(values).filter((key) => !shownKeys.has(key)).length;

  const startValues = sourceValues(effective, fleet, store);
  const loadLabel = effective.kind === 'empty' ? t('resetValues') : loaded !== null ? t('reloadValues') : t('loadValues');
  const loadEnabled = !sameValues(values, startValues) || !sameSource(loaded, effective);
  const load = () => {
    setValues(startValues);
    setLoaded(effective);
    if (name.trim() === '' && effective.kind === 'config') {
      const record = store.recordOf(effective.id);
      if (record !== undefined) setName(`${record.name} copy`);
    }
  };

  const dropFile = async (dropped: File) => {
    const outcome = await readDroppedFile(t, dropped);
    if (!outcome.ok) {
      setFileError(outcome.error);
      return;
    }
    const source = { kind: 'file' as const, name: outcome.name, values: outcome.values };
    setFileError(null);
    setFile(source);
    setValues(outcome.values);
    setLoaded(source);
    if (name.trim() === '') setName(fileStem(outcome.name));
  };

  const startItems: ChoiceItem[] = [
    { kind: 'option', value: '', label: t('defaultConfig') },
    ...(candidates.length > 0 ? [{ kind: 'group' as const, label: t('groupDrones') }] : []),
    ...candidates.map((record): ChoiceItem => ({ kind: 'option', value: `drone:${record.id}`, label: displayName(record, names) })),
    ...(store.getSnapshot().records.length > 0 ? [{ kind: 'group' as const, label: t('configurations') }] : []),
    ...store.getSnapshot().records.map((record): ChoiceItem => ({ kind: 'option', value: `cfg:${record.id}`, label: record.name })),
  ];

  const setField = (key: string, value: string | undefined) =>
    setValues((current) => (value === undefined ? withoutValue(current, key) : withValue(current, key, value)));
  const toggle = (id: string) =>
    setOpen((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const trimmed = name.trim();
  const save = () => {
    if (trimmed === '') return;
    const record: ConfigRecord =
      editing === null
        ? { id: store.freshLocalId(trimmed), name: trimmed, usedBy: [] }
        : { ...editing, name: trimmed, ...(editing.usedBy === undefined ? {} : { usedBy: editing.usedBy }) };
    onSave(record, values);
  };

  const footer = (
    <>
      {editing !== null && (
        <button type="button" className="button action-dialog__danger settings-editor__remove" onClick={() => onRemove(editing)}>
          {t('removeConfig')}
        </button>
      )}
      <button type="button" className="button" onClick={onClose}>
        {t('cancel')}
      </button>
      <button type="button" className="button button--primary" disabled={trimmed === ''} onClick={save}>
        {narrow ? t('save') : editing !== null ? t('saveChanges') : t('saveConfig')}
      </button>
    </>
  );

  return (
    <Modal
      title={editing === null ? t('newConfig') : t('editConfig')}
      sub={editing === null ? t('newConfigSub') : t('editConfigSub', { n: editing.usedBy?.length ?? 0 })}
      className="action-dialog action-dialog--wide settings-editor"
      footer={footer}
      onClose={onClose}
    >
      <section className="action-block">
        <div className="action-block__label">{t('configFrom')}</div>
        {file !== null ? (
          <div className="file-box">
            <FileText size={16} aria-hidden="true" />
            <span className="file-box__name">{file.name}</span>
            <span className="file-box__count">{t('nValues', { n: Object.keys(file.values).length })}</span>
            <button type="button" className="icon-button" aria-label={t('removeFile')} title={t('removeFile')} onClick={() => setFile(null)}>
              <X size={14} aria-hidden="true" />
            </button>
          </div>
        ) : (
          <>
            <ChoiceList label={t('configFrom')} value={startValue(start)} items={startItems} onChange={(value) => setStart(startFromValue(value))} />
            <DropZone onFile={(dropped) => void dropFile(dropped)} error={fileError} />
          </>
        )}
        <button type="button" className="button settings-editor__load" disabled={!loadEnabled} onClick={load}>
          {loadLabel}
        </button>
      </section>

      <div className="action-block settings-editor__name">
        <label className="action-block__label" htmlFor={nameId}>
          {t('colConfigName')}
        </label>
        <input
          id={nameId}
          className="setting-control__input"
          value={name}
          placeholder="Recon-Set-12"
          aria-describedby={`${nameId}-hint`}
          onChange={(event) => setName(event.target.value)}
        />
        <span id={`${nameId}-hint`} className="action-block__hint">
          {t('newConfigHint')}
        </span>
      </div>

      <section className="action-block">
        <div className="action-block__head">
          <span className="action-block__label">{t('settings')}</span>
          <span className="action-block__aside">
            {loaded !== null && loaded.kind !== 'empty'
              ? t('readFrom', { source: sourceName(t, loaded, fleet, names, store) })
              : t('fromDefaultsNote')}
          </span>
        </div>
        <p className="action-block__hint">
          {t('unchangedNote')}
          {others > 0 && ` ${t('otherSettings', { n: others })}`}
        </p>
        {sections.map((section) => (
          <SettingSectionView
            key={section.id}
            section={section}
            open={open.has(section.id)}
            onToggle={() => toggle(section.id)}
            values={values}
            cameras={cameras}
            onField={setField}
          />
        ))}
      </section>

      <section className="action-block">
        <button type="button" className="section-head" aria-expanded={comparing} onClick={() => setComparing((shown) => !shown)}>
          {comparing ? <ChevronDown size={16} aria-hidden="true" /> : <ChevronRight size={16} aria-hidden="true" />}
          <span className="section-head__label">{t('compareDrones')}</span>
          <span className="section-head__count">{t('nDrones', { n: compared.length })}</span>
        </button>
        {comparing && (
          <SettingsComparison drones={compared} sourceId={comparedSource} names={names} preferenceOf={preferenceOf} onGive={onGiveValue} />
        )}
      </section>
    </Modal>
  );
}

function SettingSectionView({
  section,
  open,
  onToggle,
  values,
  cameras,
  onField,
}: {
  section: SettingSection;
  open: boolean;
  onToggle: () => void;
  values: SettingValues;
  cameras: readonly string[];
  onField: (key: string, value: string | undefined) => void;
}) {
  const t = useT();
  const set = section.fields.filter((field) => hasValue(values, field.key)).length;
  return (
    <div className="setting-section">
      <button type="button" className="section-head" aria-expanded={open} onClick={onToggle}>
        {open ? <ChevronDown size={16} aria-hidden="true" /> : <ChevronRight size={16} aria-hidden="true" />}
        <span className="section-head__label">{section.label}</span>
        <span className="section-head__count">{t('nSettings', { n: section.fields.length })}</span>
        {set > 0 && <span className="section-head__tag">{t('nSet', { n: set })}</span>}
      </button>
      {open && (
        <div className="setting-section__fields">
          {section.fields.map((field) => {
            const value = valueOf(values, field.key);
            return (
              <div key={field.key} className={`setting-row${value === undefined ? ' setting-row--unset' : ''}`} title={field.description}>
                <div className="setting-row__names">
                  <span className="setting-row__label">{field.label}</span>
                  <span className="setting-row__key mono">{field.key}</span>
                </div>
                <SettingControl field={field} value={value} cameras={cameras} onChange={(next) => onField(field.key, next)} />
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
