import { HashRouter } from 'react-router';
import { ToastHost } from '../components/toast';
import { hasCore } from '../core/bridge';
import { LanguageProvider } from '../i18n/language';
import { PreferencesProvider } from './preferences_context';
import { AppRoutes, ScrollToTop } from './routes';
import { TitleBar } from './title_bar';

/** The interface, outermost first: preferences, language, the router; the title bar above the routes. */
export function App() {
  return (
    <PreferencesProvider>
      <LanguageProvider>
        <HashRouter>
          <div className={`app${hasCore() ? ' app--titled' : ''}`}>
            <TitleBar />
            <ScrollToTop />
            <AppRoutes />
            <ToastHost />
          </div>
        </HashRouter>
      </LanguageProvider>
    </PreferencesProvider>
  );
}
