import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { LanguageProvider } from '../../i18n/language';
import { FleetSearchContext, type SearchableDrone } from '../fleet_search';
import { FleetSearchField } from './fleet_search_field';

const FLEET: SearchableDrone[] = ['a1', 'b2', 'c3'].map((uuid, i) => ({
  uuid,
  name: `Scout ${i + 1}`,
  displayName: `Scout ${i + 1}`,
  id: `KV-00${i + 1}`,
  serial: `SN-${i + 1}`,
  group: 'Alpha',
  sector: 'North',
}));

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

function renderSearch() {
  render(
    <LanguageProvider>
      <FleetSearchContext.Provider value={FLEET}>
        <MemoryRouter initialEntries={['/map']}>
          <FleetSearchField />
          <Routes>
            <Route path="*" element={<Where />} />
          </Routes>
        </MemoryRouter>
      </FleetSearchContext.Provider>
    </LanguageProvider>,
  );
  return screen.getByRole('combobox') as HTMLInputElement;
}

describe('search field', () => {
  afterEach(cleanup);

  it('opens the highlighted drone on the overview and clears the field', () => {
    const field = renderSearch();
    fireEvent.change(field, { target: { value: ' scout ' } });
    expect(screen.getAllByRole('option')).toHaveLength(3);
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'ArrowDown' }); // clamped at the last row
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByTestId('where').textContent).toBe('/overview?drone=b2');
    expect(field.value).toBe('');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('says nothing matches, and Enter then does nothing', () => {
    const field = renderSearch();
    fireEvent.change(field, { target: { value: '  Zulu ' } });
    expect(screen.getByText('Nothing matches “Zulu”.')).toBeTruthy();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByTestId('where').textContent).toBe('/map');
    expect(field.value).toBe('  Zulu ');
  });

  it('puts the highlight back on the first row when the text changes, and Escape closes the list', () => {
    const field = renderSearch();
    fireEvent.change(field, { target: { value: 'scout' } });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.change(field, { target: { value: 'scou' } });
    expect(screen.getAllByRole('option')[0]?.getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});
