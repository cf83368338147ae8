import { useLayoutEffect } from 'react';
import { Navigate, Outlet, Route, Routes, useLocation } from 'react-router';
import { useSession } from '../cloud/session';
import { ActivityPage } from '../pages/activity/activity_page';
import { ForgotPasswordPage } from '../pages/auth/forgot_password_page';
import { LoginPage } from '../pages/auth/login_page';
import { RegisterPage } from '../pages/auth/register_page';
import { LegalPage } from '../pages/legal/legal_page';
import { MapPage } from '../pages/map/map_page';
import { OverviewPage } from '../pages/overview/overview_page';
import { SettingsPage } from '../pages/settings/settings_page';
import { AppLayout } from './layout/app_layout';

/**
 * Shows the guarded pages to a signed-in user only; the session is read again
 * on every navigation, and without one the path is replaced by the sign-in page.
 */
export function RequireSession() {
  useLocation();
  const session = useSession();
  if (session === null) return <Navigate to="/login" replace />;
  return <Outlet />;
}

/** Every change of path starts the new page at its top-left corner. */
export function ScrollToTop() {
  const { pathname } = useLocation();
  useLayoutEffect(() => {
    const page = document.scrollingElement ?? document.documentElement;
    page.scrollTop = 0;
    page.scrollLeft = 0;
  }, [pathname]);
  return null;
}

const toOverview = <Navigate to="/overview" replace />;

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<LoginPage />} />
      <Route path="/register" element={<RegisterPage />} />
      <Route path="/forgot-password" element={<ForgotPasswordPage />} />
      <Route path="/legal/privacy" element={<LegalPage document="privacy" />} />
      <Route path="/legal/terms" element={<LegalPage document="terms" />} />
      <Route element={<RequireSession />}>
        <Route element={<AppLayout />}>
          <Route path="/overview" element={<OverviewPage />} />
          <Route path="/map" element={<MapPage />} />
          <Route path="/activity" element={<ActivityPage />} />
          <Route path="/settings" element={<SettingsPage />} />
        </Route>
        <Route path="/starlink" element={toOverview} />
      </Route>
      <Route path="/drones" element={toOverview} />
      <Route path="/" element={toOverview} />
      <Route path="*" element={toOverview} />
    </Routes>
  );
}
