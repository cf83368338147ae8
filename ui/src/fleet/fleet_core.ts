// One typed call per drone operation of the core, and what each answers when
// the interface runs without the core. Pages and the fleet store reach the
// core only through these.

import { callCore, CoreError, hasCore, type CommandArgs, type CommandName } from '../core/bridge';
import { recordFromDiscovered } from './discovered_record';
import type {
  CopyResult,
  DiscoveredDrone,
  DroneOp,
  DroneStatus,
  FleetScan,
  InstallProgress,
  ModuleProbe,
  PubStatus,
  SettingsAnswer,
} from './core_answers';
import { connectionAddresses } from './connection_merge';
import { DEMO_FLEET, DEMO_SUBNETS, demoRecordFor } from './demo_fleet';
import { isModuleId, type DroneRecord, type ModuleId, type RoutePreference } from './drone_record';
import { pubStatusPatch } from './poll_mapping';
import type { RecordPatch } from './record_patch';
import { reachableHost } from './route_choice';

export type CoreCall = <T>(name: CommandName, args?: CommandArgs) => Promise<T>;

export interface FleetCoreDeps {
  call: CoreCall;
  /** Whether the core is there; asked at every call. */
  present: () => boolean;
  /** Opens a page in a new browser tab (module pages without the core). */
  openTab: (url: string) => void;
}

/** The settings fields of a record that one settings read sets. */
export type SettingsPatch = Pick<RecordPatch, 'config' | 'configRead' | 'configValues' | 'configFields' | 'cameraOptions'>;

export const NO_ROUTE_TO_SOURCE = 'no route to the source drone';

const NEEDS_PASSWORD = /needs password/i;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function settingsPatch(answer: SettingsAnswer, withSchema: boolean): SettingsPatch {
  const patch: SettingsPatch = {
    config: answer.fingerprint,
    configRead: 'ok',
    configValues: answer.values ?? {},
  };
  if (withSchema) patch.configFields = answer.schema;
  if (answer.cameras !== undefined && answer.cameras.length > 0) patch.cameraOptions = answer.cameras;
  return patch;
}

/**
 * A read that did not work. The values last read stay the best knowledge of a
 * drone that only failed to answer, so they stay on the record, marked
 * unavailable; a drone behind its password shows none of its settings.
 */
function failedRead(locked: boolean): SettingsPatch {
  if (!locked) return { configRead: 'unavailable' };
  return { configRead: 'locked', config: undefined, configValues: undefined, configFields: undefined };
}

function opResult(answer: unknown): { kind: 'done' } | { kind: 'needsPassword' } | { kind: 'failed'; detail: string } {
  const result = typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>) : {};
  if (result.kind === 'done') return { kind: 'done' };
  if (result.kind === 'needs_password') return { kind: 'needsPassword' };
  const detail = [result.Failed, result.detail].find((text): text is string => typeof text === 'string');
  return { kind: 'failed', detail: detail ?? 'refused' };
}

function urlHost(address: string): string {
  return address.includes(':') ? `[${address}]` : address;
}

export function createFleetCore({ call, present, openTab }: FleetCoreDeps) {
  const readValues = async (address: string): Promise<SettingsPatch> => {
    try {
      return settingsPatch(await call<SettingsAnswer>('read_setting_values', { address }), false);
    } catch (error) {
      return failedRead(NEEDS_PASSWORD.test(errorText(error)));
    }
  };

  return {
    /** Identifies the drone at a normalised host; a demonstration record without the core. */
    async discover(address: string): Promise<DroneRecord> {
      if (!present()) return demoRecordFor(address);
      return recordFromDiscovered(await call<DiscoveredDrone>('discover_drone', { address }));
    },

    /** One fleet scan: the drones found and the networks searched. */
    async sweep(): Promise<{ drones: DroneRecord[]; subnets: string[] }> {
      if (!present()) return { drones: [...DEMO_FLEET], subnets: [...DEMO_SUBNETS] };
      const scan = await call<FleetScan>('list_drones', { extraCidrs: [] });
      return { drones: scan.drones.map(recordFromDiscovered), subnets: scan.subnets };
    },

    /** The drone's status over all its addresses; null without the core. */
    async poll(record: DroneRecord): Promise<DroneStatus | null> {
      if (!present()) return null;
      return call<DroneStatus>('poll_drone', { addresses: connectionAddresses(record.connections) });
    },

    /**
     * The modules answering on the drone (over all its addresses, or only
     * those given); null when nothing answered or without the core.
     */
    async probeModules(target: DroneRecord | readonly string[]): Promise<ModuleId[] | null> {
      if (!present()) return null;
      const addresses = 'connections' in target ? connectionAddresses(target.connections) : [...target];
      const answer = await call<ModuleProbe>('probe_modules', { addresses });
      return answer.probed ? answer.ids.filter(isModuleId) : null;
    },

    /**
     * Settings with their schema; falls back to the values alone, and says
     * "locked" or "unavailable" when neither read works. Null without the core.
     */
    async readSettings(address: string): Promise<SettingsPatch | null> {
      if (!present()) return null;
      try {
        return settingsPatch(await call<SettingsAnswer>('read_settings', { address }), true);
      } catch (error) {
        const fallback = await readValues(address);
        if (fallback.configRead === 'ok') return fallback;
        return failedRead(fallback.configRead === 'locked' || NEEDS_PASSWORD.test(errorText(error)));
      }
    },

    /** Settings values without the schema; null without the core. */
    async readSettingValues(address: string): Promise<SettingsPatch | null> {
      if (!present()) return null;
      return readValues(address);
    },

    async writeSettings(address: string, values: Readonly<Record<string, string>>): Promise<void> {
      if (!present()) throw new CoreError('no Vuvi Core');
      await call<null>('write_settings', { address, values });
    },

    /**
     * Copies the source's shareable settings onto the targets that have a
     * reachable route (each over the route its preference picks).
     */
    async copySettings(
      from: DroneRecord,
      to: readonly DroneRecord[],
      preferences: Readonly<Record<string, RoutePreference>> = {},
    ): Promise<CopyResult> {
      if (!present()) return { results: [], copied: 0, held: [] };
      const route = (record: DroneRecord) => reachableHost(record, preferences[record.uuid] ?? record.access);
      const source = route(from);
      if (source === null) throw new CoreError(NO_ROUTE_TO_SOURCE);
      const targets = to.map(route).filter((address): address is string => address !== null);
      return call<CopyResult>('copy_settings', { from: source, to: targets });
    },

    /** Whether the SD card is locked; null when unknown or without the core. */
    async sdLocked(address: string): Promise<boolean | null> {
      if (!present()) return null;
      const answer = await call<unknown>('sd_locked', { address });
      return typeof answer === 'boolean' ? answer : null;
    },

    async waitSdLocked(address: string, expected: boolean): Promise<void> {
      if (!present()) throw new CoreError('no Vuvi Core');
      await call<null>('wait_sd_locked', { address, expected });
    },

    /** The record's public-address fields; null when not known or without the core. */
    async pubStatus(address: string): Promise<{ pubAddr: string | null; pubExpiresMin: number | null } | null> {
      if (!present()) return null;
      return pubStatusPatch(await call<PubStatus>('pub_status', { address }));
    },

    async runOp(
      op: DroneOp,
      address: string,
      arg: string | null = null,
      ttlMin: number | null = null,
    ): Promise<{ kind: 'done' } | { kind: 'needsPassword' } | { kind: 'failed'; detail: string }> {
      if (!present()) return { kind: 'failed', detail: 'no Vuvi Core' };
      try {
        return opResult(await call<unknown>('run_op', { op, address, arg, ttlMin }));
      } catch (error) {
        return { kind: 'failed', detail: errorText(error) };
      }
    },

    async installStart(address: string, key: string, device: string): Promise<void> {
      if (!present()) throw new CoreError('no Core');
      await call<null>('install_start', { address, key, device });
    },

    async installDefaultDevice(address: string): Promise<string | null> {
      if (!present()) return null;
      const answer = await call<unknown>('install_default_device', { address });
      return typeof answer === 'string' ? answer : null;
    },

    async installProgress(address: string): Promise<InstallProgress> {
      if (!present()) return { stage: 'idle' };
      return call<InstallProgress>('install_progress', { address });
    },

    /** Opens a module's page in the system browser (a new tab without the core). */
    async openModule(address: string, port: number): Promise<void> {
      if (!present()) {
        openTab(`http://${urlHost(address)}:${port}`);
        return;
      }
      await call<string>('open_module', { address, port });
    },
  };
}

export type FleetCore = ReturnType<typeof createFleetCore>;

export const fleetCore: FleetCore = createFleetCore({
  call: callCore,
  present: hasCore,
  openTab: (url) => void window.open(url, '_blank', 'noopener,noreferrer'),
});
