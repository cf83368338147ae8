import { Pencil } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import type { DroneRecord } from '../../fleet/drone_record';
import { displayName } from '../../fleet/names_store';
import { useT } from '../../i18n/language';
import { installEntries, type ChosenConfig } from './action_entries';
import { ActionFrame, onFleet, type ActionDialogProps } from './action_frame';
import { buildCatalogue, useFreshBuilds } from './build_catalogue';
import { ChoiceList, type ChoiceItem } from './choice_list';
import { NEW_CONFIG, configChoiceItems, useConfigEditing } from './config_editing';
import { configStore, useConfigs, type ConfigStore } from './config_store';
import { eligibility } from './eligibility';
import { knownConfig } from './known_config';
import { comparedDrones } from './settings_compare';
import { isEmpty, withoutHeld, type SettingValues } from './setting_values';
import { TickBox } from './small_controls';


function idList(key: string): string[] {
  return key === '' ? [] : key.split(',');
}

/** A fleet drone offered as where the settings come from. */
function offersConfig(record: DroneRecord, store: ConfigStore): boolean {
  return !isEmpty(record.configValues) || knownConfig(record, store) !== null;
}

/** The configuration a choice stands for, and the settings it writes after the install. */
export function installConfiguration(
  choice: string,
  fleet: readonly DroneRecord[],
  store: ConfigStore,
): { config: (ChosenConfig & { id: string }) | null; settings: SettingValues | null; drone: DroneRecord | null } {
  if (choice.startsWith('cfg:')) {
    const record = store.recordOf(choice.slice(4));
    if (record === undefined) return { config: null, settings: null, drone: null };
    return { config: { id: record.id, name: record.name, fromDrone: null }, settings: store.valuesOf(record.id), drone: null };
  }
  if (choice.startsWith('drone:')) {
    const drone = fleet.find((record) => record.id === choice.slice(6));
    if (drone === undefined || !offersConfig(drone, store)) return { config: null, settings: null, drone: null };
    const known = knownConfig(drone, store);
    const config =
      known !== null
        ? { id: known.id, name: known.name, fromDrone: drone.id }
        : drone.config !== undefined && drone.config !== ''
          ? { id: drone.config, name: drone.config, fromDrone: drone.id }
          : null;
    const settings = !isEmpty(drone.configValues) ? withoutHeld(drone.configValues) : config !== null ? store.valuesOf(config.id) : null;
    return { config, settings, drone };
  }
  return { config: null, settings: null, drone: null };
}

/** Install one build on the chosen drones, optionally writing a configuration after it. */
export function InstallDialog(props: ActionDialogProps) {
  const { request, fleet, names, preferenceOf, onConfirm, onClose, onGiveValue } = props;
  const t = useT();
  const store = props.store ?? configStore;
  const configs = useConfigs(store);
  const builds = useFreshBuilds(props.builds, props.fetchBuilds);
  const catalogue = useMemo(() => buildCatalogue(builds), [builds]);
  const [version, setVersion] = useState<string | null>(null);
  const [choice, setChoice] = useState('');
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set(request.targets));
  const pick = request.pickTargets === true;

  const targets = onFleet(fleet, request.targets);
  const reasons = new Map(targets.map((record) => [record.id, eligibility(record, 'build', preferenceOf(record))]));
  const eligibleIds = targets.filter((record) => reasons.get(record.id)?.eligible).map((record) => record.id);
  const eligibleKey = eligibleIds.join(',');
  // A drone that stops being eligible leaves the selection; one that comes back is not ticked again.
  // A drone not yet eligible when the dialog opened stays selected, and is ticked once it is.
  const wasEligible = useRef(eligibleKey);
  useEffect(() => {
    const before = idList(wasEligible.current);
    wasEligible.current = eligibleKey;
    const gone = new Set(before.filter((id) => !idList(eligibleKey).includes(id)));
    if (gone.size === 0) return;
    setSelection((current) => new Set([...current].filter((id) => !gone.has(id))));
  }, [eligibleKey]);

  const taking = targets.filter((record) => eligibleIds.includes(record.id) && (!pick || selection.has(record.id)));
  // Two builds with one version text: the first is the one chosen.
  const build = catalogue.find((entry) => entry.version === version) ?? catalogue[0];
  const sourceDrones = fleet.filter((record) => offersConfig(record, store));
  const validChoice =
    (choice.startsWith('cfg:') && store.recordOf(choice.slice(4)) !== undefined) ||
    (choice.startsWith('drone:') && sourceDrones.some((record) => `drone:${record.id}` === choice))
      ? choice
      : '';
  const chosen = installConfiguration(validChoice, fleet, store);

  const editing = useConfigEditing({
    store,
    fleet,
    names,
    compared: comparedDrones(fleet, request.targets, chosen.drone?.id ?? null),
    comparedSource: chosen.drone?.id ?? null,
    preferenceOf,
    onGiveValue,
    onCreated: (record) => setChoice(`cfg:${record.id}`),
    onRemoved: (record) =>
      setChoice((current) => (current.startsWith('cfg:') && store.resolve(current.slice(4)) === record.id ? '' : current)),
  });
  if (editing.editor !== null) return editing.editor;

  const items: ChoiceItem[] = [
    { kind: 'option', value: '', label: taking.length === 1 ? t('keepOwnSettingsOne') : t('keepOwnSettings') },
    ...configChoiceItems(t, configs.records, editing.openEdit),
    ...(sourceDrones.length > 0 ? [{ kind: 'group' as const, label: t('groupDrones') }] : []),
    ...sourceDrones.map((record): ChoiceItem => ({ kind: 'option', value: `drone:${record.id}`, label: displayName(record, names) })),
  ];
  const shownChoice = validChoice.startsWith('cfg:') ? `cfg:${store.resolve(validChoice.slice(4))}` : validChoice;

  const selectable = targets.filter((record) => eligibleIds.includes(record.id));
  const ticked = selectable.filter((record) => selection.has(record.id)).length;

  const entries = () => {
    if (build === undefined) return [];
    return installEntries(t, {
      build,
      drones: taking.map((record) => ({ id: record.id, name: displayName(record, names) })),
      config: chosen.config,
      settings: chosen.settings,
      configFrom: chosen.drone?.id ?? null,
      configName: chosen.drone !== null ? displayName(chosen.drone, names) : (chosen.config?.name ?? null),
    });
  };

  return (
    <ActionFrame
      title={t('installBuild')}
      count={taking.length}
      confirmLabel={t('install')}
      canConfirm={build !== undefined && taking.length > 0}
      entries={entries}
      onConfirm={onConfirm}
      onClose={onClose}
    >
      <div className="action-block">
        <span className="action-block__label">{t('chooseBuild')}</span>
        <ChoiceList
          label={t('chooseBuild')}
          value={build?.version ?? ''}
          items={catalogue.map((entry): ChoiceItem => ({ kind: 'option', value: entry.version, label: entry.display }))}
          onChange={setVersion}
        />
      </div>
      <div className="action-block">
        <span className="action-block__label">{t('applyConfig')}</span>
        <div className="action-block__row">
          <ChoiceList
            label={t('applyConfig')}
            value={shownChoice}
            items={items}
            editLabel={t('editConfig')}
            onChange={(value) => (value === NEW_CONFIG ? editing.openNew() : setChoice(value))}
          />
          <button
            type="button"
            className="icon-button"
            aria-label={t('editConfig')}
            title={t('editConfig')}
            disabled={!validChoice.startsWith('cfg:')}
            onClick={() => editing.openEdit(validChoice.slice(4))}
          >
            <Pencil size={15} aria-hidden="true" />
          </button>
        </div>
        {editing.saveError !== null && (
          <p className="action-block__error" role="alert">
            {editing.saveError}
          </p>
        )}
      </div>
      <div className="drone-list">
        <div className="drone-list__head">
          {pick && (
            <TickBox
              label={t('selectAll')}
              checked={selectable.length > 0 && ticked === selectable.length}
              mixed={ticked > 0 && ticked < selectable.length}
              disabled={selectable.length === 0}
              onChange={(on) => setSelection((current) => (on ? new Set([...current, ...selectable.map((record) => record.id)]) : new Set()))}
            />
          )}
          <span>{t('colDrone')}</span>
        </div>
        {targets.map((record) => {
          const reason = reasons.get(record.id);
          const eligible = reason?.eligible === true;
          return (
            <label key={record.uuid} className={`drone-list__row${eligible ? '' : ' drone-list__row--blocked'}`}>
              <TickBox
                label={displayName(record, names)}
                checked={eligible && (!pick || selection.has(record.id))}
                disabled={!eligible || !pick}
                onChange={(on) =>
                  setSelection((current) => {
                    const next = new Set(current);
                    if (on) next.add(record.id);
                    else next.delete(record.id);
                    return next;
                  })
                }
              />
              <span className="drone-list__name">{displayName(record, names)}</span>
              {reason !== undefined && !reason.eligible && <span className="drone-list__reason">{t(reason.reason)}</span>}
            </label>
          );
        })}
      </div>
    </ActionFrame>
  );
}

