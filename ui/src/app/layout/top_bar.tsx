import { LanguageSwitch } from '../../i18n/language_switch';
import { startWindowDrag } from '../window_drag';
import { FleetSearchField } from './fleet_search_field';
import { NotificationBell } from './notification_bell';
import { UserMenu } from './user_menu';

/** Search, language, notifications and the account; its empty parts move the window. */
export function TopBar() {
  return (
    <header className="top-bar" data-drag-region="" onMouseDown={startWindowDrag}>
      <FleetSearchField />
      <div className="top-bar__tools">
        <LanguageSwitch className="top-bar__lang" />
        <NotificationBell />
        <UserMenu />
      </div>
    </header>
  );
}
