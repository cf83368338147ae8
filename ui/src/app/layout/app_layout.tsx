import { Outlet } from 'react-router';
import { useAppUpdate } from '../update/use_app_update';
import { SideNav } from './side_nav';
import { TopBar } from './top_bar';

/** The frame of every signed-in page: side navigation, top bar and the page. */
export function AppLayout() {
  const update = useAppUpdate();
  return (
    <div className="app-layout">
      <SideNav update={update} />
      <div className="app-layout__main">
        <TopBar />
        <main className="app-layout__page">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
