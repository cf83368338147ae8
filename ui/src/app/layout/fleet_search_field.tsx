import { Plane, Search } from 'lucide-react';
import { useContext, useId, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../../i18n/language';
import { FleetSearchContext, searchFleet, type SearchableDrone } from '../fleet_search';
import { overviewDronePath } from '../page_links';
import { useDismiss } from './use_dismiss';

/** The top bar's search over the fleet; a result opens that drone on the overview. */
export function FleetSearchField() {
  const t = useT();
  const navigate = useNavigate();
  const fleet = useContext(FleetSearchContext);
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const area = useRef<HTMLDivElement>(null);
  const listId = useId();
  useDismiss(open, area, () => setOpen(false));

  const query = text.trim();
  const results = searchFleet(fleet, text);
  const showing = open && query !== '';
  const active = Math.min(highlight, Math.max(0, results.length - 1));

  const openResult = (drone: SearchableDrone | undefined) => {
    if (drone === undefined) return;
    setOpen(false);
    setText('');
    navigate(overviewDronePath(drone.uuid));
  };

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight((h) => Math.max(0, Math.min(results.length - 1, h + step)));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (showing) openResult(results[active]);
    } else if (event.key === 'Escape') {
      setOpen(false);
    }
  };

  return (
    <div className="search" ref={area}>
      <Search className="search__icon" size={16} aria-hidden="true" />
      <input
        className="search__input"
        type="search"
        value={text}
        placeholder={t('searchPlaceholder')}
        aria-label={t('searchPlaceholder')}
        role="combobox"
        aria-expanded={showing}
        aria-controls={listId}
        aria-autocomplete="list"
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => {
          setText(event.target.value);
          setHighlight(0);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        onKeyDown={onKey}
      />
      {showing && (
        <div className="search__popup" data-no-drag="">
          {results.length === 0 ? (
            <p className="search__none">{t('searchNoResults', { q: query })}</p>
          ) : (
            <ul className="search__list" id={listId} role="listbox">
              {results.map((drone, index) => (
                <li
                  key={drone.uuid}
                  role="option"
                  aria-selected={index === active}
                  className={`search__result${index === active ? ' search__result--active' : ''}`}
                  onMouseMove={() => setHighlight(index)}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => openResult(drone)}
                >
                  <span className="search__result-icon" aria-hidden="true">
                    <Plane size={16} />
                  </span>
                  <span className="search__result-text">
                    <span className="search__result-name">{drone.displayName}</span>
                    <span className="search__result-line">{`${drone.id} · ${drone.group}`}</span>
                  </span>
                  <span className="search__result-kind">{t('searchKind_drone')}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
