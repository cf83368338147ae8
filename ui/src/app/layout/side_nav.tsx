import { Activity, ChevronsLeft, ChevronsRight, LayoutDashboard, Map, Settings } from 'lucide-react';
import type { ReactNode } from 'react';
import { NavLink } from 'react-router';
import type { CatalogueKey } from '../../i18n/catalogue_en';
import { useT } from '../../i18n/language';
import { BrandMark, WordMark } from '../brand';
import { useUiMemory } from '../ui_memory';
import { UpdateBanner } from '../update/update_banner';
import type { AppUpdate } from '../update/use_app_update';

export const SIDEBAR_COLLAPSED_ITEM = 'sidebar.collapsed';
const MARK_COLLAPSED = 28;
const MARK_EXPANDED = 26;

const LINKS: readonly { to: string; label: CatalogueKey; icon: ReactNode }[] = [
  { to: '/overview', label: 'overview', icon: <LayoutDashboard size={18} aria-hidden="true" /> },
  { to: '/map', label: 'map', icon: <Map size={18} aria-hidden="true" /> },
  { to: '/activity', label: 'activity', icon: <Activity size={18} aria-hidden="true" /> },
  { to: '/settings', label: 'settings', icon: <Settings size={18} aria-hidden="true" /> },
];

/** The side navigation: brand, page links, the update banner and the collapse button. */
export function SideNav({ update }: { update: AppUpdate }) {
  const t = useT();
  const [collapsed, setCollapsed] = useUiMemory(SIDEBAR_COLLAPSED_ITEM, false);
  const toggleLabel = t(collapsed ? 'expandSidebar' : 'collapseSidebar');
  return (
    <nav className={`side-nav${collapsed ? ' side-nav--collapsed' : ''}`}>
      {/* Named by the word mark it shows; only the bare mark needs a label. */}
      <NavLink to="/overview" className="side-nav__brand brand" aria-label={collapsed ? t('overview') : undefined} title={t('overview')}>
        <BrandMark size={collapsed ? MARK_COLLAPSED : MARK_EXPANDED} />
        {!collapsed && <WordMark markSize={MARK_EXPANDED} />}
      </NavLink>
      <ul className="side-nav__links">
        {LINKS.map((link) => (
          <li key={link.to}>
            <NavLink
              to={link.to}
              title={t(link.label)}
              aria-label={collapsed ? t(link.label) : undefined}
              className={({ isActive }) => `side-nav__link${isActive ? ' side-nav__link--current' : ''}`}
            >
              {link.icon}
              <span className="side-nav__label">{t(link.label)}</span>
            </NavLink>
          </li>
        ))}
      </ul>
      <div className="side-nav__foot">
        <UpdateBanner update={update} collapsed={collapsed} />
        <button type="button" className="side-nav__collapse" aria-label={toggleLabel} title={toggleLabel} onClick={() => setCollapsed((c) => !c)}>
          {collapsed ? <ChevronsRight size={18} aria-hidden="true" /> : <ChevronsLeft size={18} aria-hidden="true" />}
          <span className="side-nav__label">{toggleLabel}</span>
        </button>
      </div>
    </nav>
  );
}
