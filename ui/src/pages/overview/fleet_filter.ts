// Which drones the fleet table lists: the remembered filters read back into
// their types, and the test one drone has to pass.

import {
  isConnectionKind,
  isModuleId,
  type ConnectionKind,
  type DroneRecord,
  type ModuleId,
  type RoutePreference,
} from '../../fleet/drone_record';
import { activeKind } from '../../fleet/route_choice';

export type StatusFilter = 'all' | 'online' | 'offline';
export type LinkFilter = 'all' | ConnectionKind;
export type ModuleFilter = 'all' | ModuleId;

export interface FleetFilters {
  query: string;
  status: StatusFilter;
  link: LinkFilter;
  module: ModuleFilter;
}

export const NO_FILTERS: FleetFilters = { query: '', status: 'all', link: 'all', module: 'all' };

// A remembered value from an older build or a hand-edited store means "all".
export function statusFilter(value: string): StatusFilter {
  return value === 'online' || value === 'offline' ? value : 'all';
}

export function linkFilter(value: string): LinkFilter {
  return isConnectionKind(value) ? value : 'all';
}

export function moduleFilter(value: string): ModuleFilter {
  return isModuleId(value) ? value : 'all';
}

/** Whether anything narrows the list (the strip then offers "Clear"). */
export function filtersActive(filters: FleetFilters): boolean {
  return filters.query !== '' || filters.status !== 'all' || filters.link !== 'all' || filters.module !== 'all';
}

export interface FilterContext {
  /** The names store: the operator's names by uuid. */
  names: Readonly<Record<string, string>>;
  /** The page's route preferences; a drone without one uses its record's own. */
  preferences: Readonly<Record<string, RoutePreference>>;
}

export function preferenceOf(record: DroneRecord, preferences: Readonly<Record<string, RoutePreference>>): RoutePreference {
  return preferences[record.uuid] ?? record.access;
}

function searchText(record: DroneRecord, names: Readonly<Record<string, string>>): string {
  const given = Object.hasOwn(names, record.uuid) ? (names[record.uuid] ?? '') : '';
  return [given, record.name, record.id, record.group].join(' ').toLowerCase();
}

export function passesFilters(record: DroneRecord, filters: FleetFilters, context: FilterContext): boolean {
  if (filters.status !== 'all' && record.status !== filters.status) return false;
  if (filters.link !== 'all' && activeKind(record, preferenceOf(record, context.preferences)) !== filters.link) return false;
  if (filters.module !== 'all' && !record.modules.includes(filters.module)) return false;
  return filters.query === '' || searchText(record, context.names).includes(filters.query.toLowerCase());
}

/** The drones that pass every filter, in fleet order. */
export function filterFleet(records: readonly DroneRecord[], filters: FleetFilters, context: FilterContext): DroneRecord[] {
  return records.filter((record) => passesFilters(record, filters, context));
}
