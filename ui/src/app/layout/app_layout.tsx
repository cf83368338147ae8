import { useEffect, useMemo } from 'react';
import { Outlet } from 'react-router';
import { useFleet } from '../../fleet/fleet_store';
import { displayName, namesStore, useNames } from '../../fleet/names_store';
import { FleetSearchContext, type SearchableDrone } from '../fleet_search';
import { useAppUpdate } from '../update/use_app_update';
import { SideNav } from './side_nav';
import { TopBar } from './top_bar';

/**
 * The frame of every signed-in page: side navigation, top bar and the page.
 * It subscribes to the fleet (for the top bar's search), so the fleet's
 * sweeps and polls run whenever it is shown.
 */
export function AppLayout() {
  const update = useAppUpdate();
  const { drones } = useFleet();
  const names = useNames();
  const searchable = useMemo(
    () =>
      drones.map(
        (record): SearchableDrone => ({
          uuid: record.uuid,
          name: record.name,
          displayName: displayName(record, names),
          id: record.id,
          serial: record.serial,
          group: record.group,
          sector: record.sector,
        }),
      ),
    [drones, names],
  );
  // The names of the drones in view are fetched whichever page is open.
  const uuids = useMemo(() => drones.map((record) => record.uuid).join(','), [drones]);
  useEffect(() => {
    namesStore.handOver(uuids === '' ? [] : uuids.split(','));
  }, [uuids]);

  return (
    <FleetSearchContext.Provider value={searchable}>
      <div className="app-layout">
        <SideNav update={update} />
        <div className="app-layout__main">
          <TopBar />
          <main className="app-layout__page">
            <Outlet />
          </main>
        </div>
      </div>
    </FleetSearchContext.Provider>
  );
}
