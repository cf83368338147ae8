import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HashRouter } from 'react-router';
import { LanguageProvider } from '../i18n/language';
import { PreferencesProvider } from './preferences_context';
import { AppRoutes } from './routes';

// The layout's cloud data stays out of these tests: no workspace, no notices.
vi.mock('../cloud/workspace_store', async (importOriginal) => {
  const original = await importOriginal<typeof import('../cloud/workspace_store')>();
  const empty = {
    identity: 'anonymous',
    workspaces: [],
    active: null,
    events: [],
    builds: [],
    installed: {},
    members: [],
    invitations: [],
    state: 'idle',
    error: null,
    policy: { workspace: null, overrides: {}, myRole: null, owner: null, loaded: false },
  };
  return {
    ...original,
    useWorkspace: () => empty,
    fetchNotices: async () => ({ notices: [], unread: 0 }),
    markNoticesRead: async () => 0,
  };
});

const HOUR = 3_600_000;

function storeSession(expiresAt: number | null) {
  localStorage.setItem('kalveron-link.session', JSON.stringify({ email: 'op@example.com', org: 'Personal Workspace', role: 'Viewer', expiresAt }));
}

async function openAt(hash: string) {
  window.history.replaceState(null, '', `/${hash}`);
  const before = window.history.length;
  render(
    <PreferencesProvider>
      <LanguageProvider>
        <HashRouter>
          <AppRoutes />
        </HashRouter>
      </LanguageProvider>
    </PreferencesProvider>,
  );
  await act(async () => {});
  return before;
}

describe('routes', () => {
  beforeEach(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  afterEach(cleanup);

  it.each(['#/overview', '#/map', '#/activity', '#/settings', '#/starlink'])(
    'an expired session sends %s to the sign-in page in place of it',
    async (hash) => {
      storeSession(Date.now() - HOUR);
      const entries = await openAt(hash);
      expect(window.location.hash).toBe('#/login');
      expect(window.history.length).toBe(entries);
      expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Welcome back');
      // Reading the expired record signed out.
      expect(localStorage.getItem('kalveron-link.session')).toBeNull();
    },
  );

  it.each(['#/', '#/drones', '#/no/such/page', '#/starlink'])('%s lands on the overview', async (hash) => {
    storeSession(Date.now() + HOUR);
    const entries = await openAt(hash);
    expect(window.location.hash).toBe('#/overview');
    expect(window.history.length).toBe(entries);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Overview');
  });

  it('leaves the guarded pages the moment the session goes', async () => {
    storeSession(null);
    await openAt('#/activity');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Activity');
    await act(async () => {
      localStorage.removeItem('kalveron-link.session');
      document.dispatchEvent(new Event('kalveron-link-session-change'));
    });
    expect(window.location.hash).toBe('#/login');
  });

  it('lets a signed-in user open the sign-in page', async () => {
    storeSession(null);
    await openAt('#/login');
    expect(window.location.hash).toBe('#/login');
  });
});
