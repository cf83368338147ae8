import { Search } from 'lucide-react';
import type { ReactNode } from 'react';
import { DropdownList, type DropdownOption } from '../../components/dropdown_list';
import { CONNECTION_KINDS, CONNECTION_LABELS } from '../../fleet/drone_record';
import { useT } from '../../i18n/language';
import { filtersActive, type FleetFilters, type LinkFilter, type StatusFilter } from './fleet_filter';

// The link list offers every kind a sweep can find; satellite links are the terminals' own.
const LINK_CHOICES = CONNECTION_KINDS.filter((kind) => kind !== 'starlink');

export interface FleetStripProps {
  filters: FleetFilters;
  onQuery: (query: string) => void;
  onStatus: (status: StatusFilter) => void;
  onLink: (link: LinkFilter) => void;
  /** Empties the search and sets every filter to "all". */
  onClear: () => void;
  /** How many drones are selected; the count stands in for the filters. */
  selected: number;
  /** Buttons acting on the selection (or the whole fleet), at the right. */
  actions?: ReactNode;
}

/** The line above the fleet table: filters, or the selection count, and the bulk actions. */
export function FleetStrip({ filters, onQuery, onStatus, onLink, onClear, selected, actions }: FleetStripProps) {
  const t = useT();
  const statuses: DropdownOption<StatusFilter>[] = [
    { value: 'all', label: `${t('colStatus')}: ${t('all')}` },
    { value: 'online', label: t('online') },
    { value: 'offline', label: t('statusOffline') },
  ];
  const links: DropdownOption<LinkFilter>[] = [
    { value: 'all', label: `${t('filterLink')}: ${t('all')}` },
    ...LINK_CHOICES.map((kind) => ({ value: kind, label: t(CONNECTION_LABELS[kind]) })),
  ];

  const filterControls = (
    <>
      <span className="fleet-strip__search">
        <Search className="fleet-strip__search-icon" size={15} aria-hidden="true" />
        <input
          className="fleet-strip__search-input"
          type="search"
          value={filters.query}
          placeholder={t('searchDrones')}
          aria-label={t('searchDrones')}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => onQuery(event.target.value)}
        />
      </span>
      <DropdownList label={t('colStatus')} value={filters.status} options={statuses} onChange={onStatus} />
      <DropdownList label={t('colConnections')} value={filters.link} options={links} onChange={onLink} />
    </>
  );

  return (
    <div className="fleet-strip">
      <div className="fleet-strip__filters">
        {selected > 0 ? <span className="fleet-strip__selected">{t('nSelected', { n: selected })}</span> : filterControls}
        {/* Beside the selection count too, so that a selection made under a filter outlives lifting it. */}
        {filtersActive(filters) && (
          <button type="button" className="link-button fleet-strip__clear" onClick={onClear}>
            {t('clear')}
          </button>
        )}
      </div>
      {actions !== undefined && <div className="fleet-strip__actions">{actions}</div>}
    </div>
  );
}
