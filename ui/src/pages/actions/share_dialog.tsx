import { ArrowRightLeft, FileText, Pencil, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { DroneRecord } from '../../fleet/drone_record';
import { MODULES } from '../../fleet/drone_record';
import { displayName } from '../../fleet/names_store';
import { reachableHost } from '../../fleet/route_choice';
import type { CatalogueKey } from '../../i18n/catalogue_en';
import { useT } from '../../i18n/language';
import { shareEntry, type ShareSource } from './action_entries';
import { ActionFrame, type ActionDialogProps } from './action_frame';
import { ChoiceList, type ChoiceItem } from './choice_list';
import { NEW_CONFIG, configChoiceItems, useConfigEditing } from './config_editing';
import { configStore, useConfigs } from './config_store';
import { readDroppedFile } from './dropped_file';
import { DropZone } from './drop_zone';
import { eligibility, passwordBlocked } from './eligibility';
import { knownConfig } from './known_config';
import { comparedDrones } from './settings_compare';
import { CompareDialog } from './settings_comparison';
import type { SettingValues } from './setting_values';
import { TickBox } from './small_controls';

const REQUIRED_MODULE = 'helmor';

interface LoadedFile {
  name: string;
  values: SettingValues;
}

/** Share a configuration: copy it from a drone, or apply a saved configuration or a settings file. */
export function ShareDialog(props: ActionDialogProps) {
  const { request, fleet, names, preferenceOf, onConfirm, onClose, onGiveValue } = props;
  const t = useT();
  const store = props.store ?? configStore;
  const configs = useConfigs(store);
  const [saved, setSaved] = useState<string | null>(null);
  const [file, setFile] = useState<LoadedFile | null>(null);
  const [fileError, setFileError] = useState<string | null>(null);
  // Between a saved configuration and a file, what the operator chose last wins.
  const [lastPick, setLastPick] = useState<'saved' | 'file' | null>(null);
  const [pickedDrone, setPickedDrone] = useState<string | null>(null);
  const [comparing, setComparing] = useState(false);

  const eligibleFor = (record: DroneRecord) => eligibility(record, 'config', preferenceOf(record));
  const known = (record: DroneRecord) => knownConfig(record, store);

  const withKnown = fleet.filter((record) => known(record) !== null);
  const candidates =
    withKnown.length > 0 ? withKnown : fleet.filter((record) => reachableHost(record, preferenceOf(record)) !== null);
  const eligibleCandidate = (id: string | null | undefined) =>
    id === null || id === undefined ? undefined : candidates.find((record) => record.id === id && eligibleFor(record).eligible);
  const sourceDrone =
    eligibleCandidate(pickedDrone) ??
    eligibleCandidate(request.source) ??
    candidates.find((record) => eligibleFor(record).eligible) ??
    null;
  const sourceConfig = sourceDrone === null ? null : known(sourceDrone);

  const receivers = fleet.filter((record) => record.modules.includes(REQUIRED_MODULE));
  const eligibleReceivers = receivers.filter((record) => eligibleFor(record).eligible);
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => {
    const wanted = new Set(request.targets);
    return new Set(eligibleReceivers.filter((record) => wanted.has(record.id)).map((record) => record.id));
  });
  const eligibleKey = eligibleReceivers.map((record) => record.id).join(',');
  useEffect(() => {
    const eligible = new Set(eligibleKey === '' ? [] : eligibleKey.split(','));
    setTicked((current) => {
      const kept = [...current].filter((id) => eligible.has(id));
      return kept.length === current.size ? current : new Set(kept);
    });
  }, [eligibleKey]);

  const savedRecord = saved === null ? undefined : store.recordOf(saved);
  const chosen = savedRecord !== undefined && (file === null || lastPick === 'saved') ? 'saved' : file !== null ? 'file' : 'drone';
  const tickedIds = receivers.filter((record) => ticked.has(record.id)).map((record) => record.id);

  const editing = useConfigEditing({
    store,
    fleet,
    names,
    compared: comparedDrones(fleet, request.targets, sourceDrone?.id ?? null),
    comparedSource: sourceDrone?.id ?? null,
    preferenceOf,
    onGiveValue,
    onCreated: (record) => {
      setSaved(record.id);
      setLastPick('saved');
    },
    onRemoved: (record) => setSaved((current) => (current !== null && store.resolve(current) === record.id ? null : current)),
  });
  if (editing.editor !== null) return editing.editor;
  if (comparing) {
    return (
      <CompareDialog
        drones={comparedDrones(fleet, [...request.targets, ...tickedIds], sourceDrone?.id ?? null)}
        sourceId={sourceDrone?.id ?? null}
        names={names}
        preferenceOf={preferenceOf}
        onGive={onGiveValue}
        onClose={() => setComparing(false)}
      />
    );
  }

  const items: ChoiceItem[] = [
    ...configChoiceItems(t, configs.records, editing.openEdit),
    ...(candidates.length > 0 ? [{ kind: 'group' as const, label: t('groupDrones') }] : []),
    ...candidates.map((record): ChoiceItem => {
      const state = eligibleFor(record);
      return state.eligible
        ? { kind: 'option', value: `drone:${record.id}`, label: displayName(record, names) }
        : { kind: 'option', value: `drone:${record.id}`, label: displayName(record, names), disabled: true, badge: t(state.reason) };
    }),
  ];
  const dropdownValue = savedRecord !== undefined ? `cfg:${savedRecord.id}` : sourceDrone !== null ? `drone:${sourceDrone.id}` : '';
  const choose = (value: string) => {
    if (value === NEW_CONFIG) editing.openNew();
    else if (value.startsWith('cfg:')) {
      setSaved(value.slice(4));
      setLastPick('saved');
    } else if (value.startsWith('drone:')) {
      setPickedDrone(value.slice(6));
      setSaved(null);
    }
  };
  const dropFile = async (dropped: File) => {
    const outcome = await readDroppedFile(t, dropped);
    if (!outcome.ok) {
      setFileError(outcome.error);
      return;
    }
    setFileError(null);
    setFile({ name: outcome.name, values: outcome.values });
    setLastPick('file');
  };

  const caption = (record: DroneRecord): string => {
    const state = eligibleFor(record);
    if (!state.eligible) return t(state.reason);
    if (passwordBlocked(record)) return t('configLocked');
    if (record.configRead === 'unavailable') return t('configUnavailable');
    const config = known(record);
    if (config !== null) return t('currently', { name: config.name });
    if (record.config !== undefined && record.config !== '') return t('currently', { name: record.config });
    return t('configReading');
  };

  const source: ShareSource | null =
    chosen === 'saved' && savedRecord !== undefined
      ? { kind: 'saved', name: savedRecord.name, values: store.valuesOf(savedRecord.id) }
      : chosen === 'file' && file !== null
        ? { kind: 'file', name: file.name, values: file.values }
        : sourceDrone !== null && sourceConfig !== null
          ? { kind: 'drone', id: sourceDrone.id, configName: sourceConfig.name }
          : null;
  const title: CatalogueKey = chosen === 'saved' ? 'applyConfigTitle' : chosen === 'file' ? 'applyFileTitle' : 'shareConfig';
  const selectable = eligibleReceivers.length;
  const tickedCount = tickedIds.length;

  return (
    <ActionFrame
      title={t(title)}
      count={tickedCount}
      confirmLabel={chosen === 'drone' ? t('share') : t('apply')}
      canConfirm={tickedCount > 0 && source !== null}
      entries={() => (source === null ? [] : [shareEntry(t, source, tickedIds)])}
      onConfirm={onConfirm}
      onClose={onClose}
    >
      <div className="action-block">
        <span className="action-block__label">{t('copyFrom')}</span>
        {file !== null ? (
          <div className="file-box">
            <FileText size={16} aria-hidden="true" />
            <span className="file-box__name">{file.name}</span>
            <span className="file-box__count">{t('nValues', { n: Object.keys(file.values).length })}</span>
            <button
              type="button"
              className="icon-button"
              aria-label={t('removeFile')}
              title={t('removeFile')}
              onClick={() => {
                setFile(null);
                setLastPick(savedRecord !== undefined ? 'saved' : null);
              }}
            >
              <X size={14} aria-hidden="true" />
            </button>
          </div>
        ) : (
          <>
            <div className="action-block__row">
              <ChoiceList label={t('copyFrom')} value={dropdownValue} items={items} editLabel={t('editConfig')} onChange={choose} />
              <button
                type="button"
                className="icon-button"
                aria-label={t('editConfig')}
                title={t('editConfig')}
                disabled={savedRecord === undefined}
                onClick={() => savedRecord !== undefined && editing.openEdit(savedRecord.id)}
              >
                <Pencil size={15} aria-hidden="true" />
              </button>
            </div>
            <DropZone onFile={(dropped) => void dropFile(dropped)} error={fileError} />
          </>
        )}
        {editing.saveError !== null && (
          <p className="action-block__error" role="alert">
            {editing.saveError}
          </p>
        )}
      </div>
      {source === null && (
        <p className="action-dialog__warning" role="note">
          {t('pickASource')}
        </p>
      )}
      <div className="drone-list">
        <div className="drone-list__head">
          <TickBox
            label={t('selectAll')}
            checked={selectable > 0 && tickedCount === selectable}
            mixed={tickedCount > 0 && tickedCount < selectable}
            disabled={selectable === 0}
            onChange={(on) => setTicked(new Set(on ? eligibleReceivers.map((record) => record.id) : []))}
          />
          <span>{t('copyTo')}</span>
          <button type="button" className="link-button drone-list__compare" onClick={() => setComparing(true)}>
            <ArrowRightLeft size={14} aria-hidden="true" />
            {t('compareSettings')}
          </button>
        </div>
        {receivers.length === 0 ? (
          <p className="drone-list__none">{t('noReceivers', { name: MODULES[REQUIRED_MODULE].name })}</p>
        ) : (
          receivers.map((record) => {
            const eligible = eligibleFor(record).eligible;
            return (
              <label key={record.uuid} className={`drone-list__row${eligible ? '' : ' drone-list__row--blocked'}`}>
                <TickBox
                  label={displayName(record, names)}
                  checked={ticked.has(record.id)}
                  disabled={!eligible}
                  onChange={(on) =>
                    setTicked((current) => {
                      const next = new Set(current);
                      if (on) next.add(record.id);
                      else next.delete(record.id);
                      return next;
                    })
                  }
                />
                <span className="drone-list__name">{displayName(record, names)}</span>
                <span className="drone-list__reason">{caption(record)}</span>
              </label>
            );
          })
        )}
      </div>
    </ActionFrame>
  );
}
