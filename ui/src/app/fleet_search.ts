import { createContext } from 'react';

/** What the top bar's search needs to know of one drone of the fleet. */
export interface SearchableDrone {
  uuid: string;
  /** The record's own name. */
  name: string;
  /** The name the operator gave it, else the record's name. */
  displayName: string;
  id: string;
  serial: string;
  group: string;
  sector: string;
}

/**
 * The fleet as the search sees it, in fleet order. The fleet model provides
 * it; until one does, the search finds nothing.
 */
export const FleetSearchContext = createContext<readonly SearchableDrone[]>([]);

export const SEARCH_RESULT_LIMIT = 8;

/** The query the search matches with: the typed text, trimmed and lower-cased. */
export function searchQuery(text: string): string {
  return text.trim().toLowerCase();
}

/** The first drones, in fleet order, whose names or labels contain the query. */
export function searchFleet(fleet: readonly SearchableDrone[], text: string): SearchableDrone[] {
  const query = searchQuery(text);
  if (query === '') return [];
  const found: SearchableDrone[] = [];
  for (const drone of fleet) {
    const fields = [drone.displayName, drone.id, drone.serial, drone.group, drone.sector];
    if (fields.some((field) => field.toLowerCase().includes(query))) {
      found.push(drone);
      if (found.length === SEARCH_RESULT_LIMIT) break;
    }
  }
  return found;
}
