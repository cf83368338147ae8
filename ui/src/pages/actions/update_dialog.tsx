import { useMemo, useState } from 'react';
import { MODULE_ICONS } from '../../components/drone/module_badges';
import { BUILD_MODULES, MODULES, type BuildModuleId } from '../../fleet/drone_record';
import { displayName } from '../../fleet/names_store';
import { updateAvailable } from '../../fleet/update_availability';
import { useT } from '../../i18n/language';
import { updateEntries } from './action_entries';
import { ActionFrame, onFleet, type ActionDialogProps } from './action_frame';
import { buildCatalogue, useFreshBuilds } from './build_catalogue';
import { ChoiceList, type ChoiceItem } from './choice_list';
import { isEligible } from './eligibility';
import { ActionSwitch } from './small_controls';
import { initialSwitches, pruneSwitches, shownModules, splitUpdate, type Switches, type UpdateCandidate } from './update_split';

/** Update drones one module at a time: each module's build goes to the drones given to it. */
export function UpdateDialog(props: ActionDialogProps) {
  const { request, fleet, names, inputs, preferenceOf, onConfirm, onClose } = props;
  const t = useT();
  const builds = useFreshBuilds(props.builds, props.fetchBuilds);
  const catalogue = useMemo(() => buildCatalogue(builds), [builds]);

  const targets = onFleet(fleet, request.targets);
  const candidate = (record: (typeof targets)[number]): UpdateCandidate => ({
    id: record.id,
    runs: record.modules,
    updates: BUILD_MODULES.filter((module) => updateAvailable(record, module, inputs)),
  });
  const eligible = targets.filter((record) => isEligible(record, 'build', preferenceOf(record))).map(candidate);
  const [switches, setSwitches] = useState<Switches>(() => initialSwitches(targets.map(candidate)));
  const [primary, setPrimary] = useState<BuildModuleId>('helmor');
  const [chosen, setChosen] = useState<Readonly<Partial<Record<BuildModuleId, string>>>>({});

  const shown = shownModules(eligible);
  const restricted = { helmor: switches.helmor && shown.includes('helmor'), drovik: switches.drovik && shown.includes('drovik') };
  const on = pruneSwitches(eligible, restricted, primary);
  const split = splitUpdate(eligible, on, primary);
  const onCount = shown.filter((module) => on[module]).length;
  const buildsOf = (module: BuildModuleId) => catalogue.filter((entry) => entry.module === module);
  const buildFor = (module: BuildModuleId) => {
    const list = buildsOf(module);
    return list.find((entry) => entry.raw === chosen[module]) ?? list[0];
  };
  const nameOf = (id: string) => {
    const record = targets.find((candidateRecord) => candidateRecord.id === id);
    return record === undefined ? id : displayName(record, names);
  };
  const active = shown.filter((module) => on[module]);

  const toggle = (module: BuildModuleId, turnOn: boolean) => {
    setSwitches({ ...on, [module]: turnOn });
    if (turnOn) setPrimary(module);
  };

  const entries = () =>
    updateEntries(
      t,
      active.flatMap((module) => {
        const build = buildFor(module);
        return build === undefined ? [] : [{ build, drones: split[module].map((id) => ({ id, name: nameOf(id) })) }];
      }),
    );

  return (
    <ActionFrame
      title={t('installBuild')}
      count={eligible.length}
      confirmLabel={t('install')}
      canConfirm={eligible.length > 0 && active.length > 0 && active.every((module) => buildFor(module) !== undefined)}
      entries={entries}
      onConfirm={onConfirm}
      onClose={onClose}
    >
      {shown.map((module) => {
        const Icon = MODULE_ICONS[module];
        const assigned = split[module];
        const list = buildsOf(module);
        return (
          <section key={module} className={`update-module update-module--${MODULES[module].tone}`}>
            <div className="update-module__head">
              <Icon size={16} aria-hidden="true" />
              <span className="update-module__name">{MODULES[module].name}</span>
              <span className="update-module__drones">{on[module] ? assigned.map(nameOf).join(', ') : t('boxOff')}</span>
              <ActionSwitch
                label={MODULES[module].name}
                on={on[module]}
                disabled={on[module] && onCount === 1}
                onChange={(turnOn) => toggle(module, turnOn)}
              />
            </div>
            {on[module] && (
              <ChoiceList
                label={`${MODULES[module].name} · ${t('chooseBuild')}`}
                value={buildFor(module)?.raw ?? ''}
                items={list.map((entry): ChoiceItem => ({ kind: 'option', value: entry.raw, label: `${entry.display} · ${entry.released}` }))}
                onChange={(raw) => setChosen((current) => ({ ...current, [module]: raw }))}
              />
            )}
          </section>
        );
      })}
    </ActionFrame>
  );
}
