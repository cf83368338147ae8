import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter } from 'react-router';
import type { FeedEvent } from '../../cloud/feed_event';
import { LanguageProvider } from '../../i18n/language';
import { PreferencesProvider } from '../preferences_context';
import { NotificationBell } from './notification_bell';

const cloud = vi.hoisted(() => ({
  events: [] as FeedEvent[],
  notices: [] as FeedEvent[],
  unread: 0,
  markNoticesRead: vi.fn(async () => 0),
}));

vi.mock('../../cloud/workspace_store', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../cloud/workspace_store')>()),
  useWorkspace: () => ({ events: cloud.events, workspaces: [], active: null }),
  fetchNotices: async () => ({ notices: cloud.notices, unread: cloud.unread }),
  markNoticesRead: cloud.markNoticesRead,
}));

vi.mock('../../cloud/session', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../cloud/session')>()),
  useSession: () => ({ email: 'op@example.com', org: '', role: '', expiresAt: null }),
}));

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
function feedDate(daysBack: number): string {
  const d = new Date();
  d.setDate(d.getDate() - daysBack);
  return `${MONTHS[d.getMonth()]} ${String(d.getDate()).padStart(2, '0')}, ${d.getFullYear()}`;
}

function event(id: string, level: FeedEvent['level'], daysBack = 0, notice = false): FeedEvent {
  return { id, kind: 'system', level, title: `title ${id}`, detail: '', tags: [], time: '10:00', date: feedDate(daysBack), ...(notice ? { notice } : {}) };
}

async function renderBell() {
  render(
    <PreferencesProvider>
      <LanguageProvider>
        <MemoryRouter>
          <NotificationBell />
        </MemoryRouter>
      </LanguageProvider>
    </PreferencesProvider>,
  );
  await act(async () => {});
}

const badge = () => screen.queryByTestId('bell-badge')?.textContent ?? null;
const bellButton = () => screen.getByRole('button', { name: /^Notifications/ });

describe('notification bell', () => {
  beforeEach(() => {
    localStorage.clear();
    cloud.events = [event('a', 'crit'), event('b', 'warn'), event('c', 'ok'), event('d', 'crit', 1)];
    cloud.notices = [event('n1', 'warn', 0, true), event('n2', 'warn', 2, true), event('n3', 'info', 3, true)];
    cloud.unread = 2;
  });
  afterEach(cleanup);

  it.each([
    ['none', '2'],
    ['critical', '3'],
    ['all', '4'],
  ])('with alerts "%s" the badge reads %s, and so does the button\'s name', async (level, expected) => {
    localStorage.setItem('kalveron-link.alerts', level);
    await renderBell();
    expect(badge()).toBe(expected);
    expect(bellButton().getAttribute('aria-label')).toBe(`Notifications ${expected}`);
  });

  it('shows no badge when nothing is new', async () => {
    localStorage.setItem('kalveron-link.alerts', 'none');
    cloud.unread = 0;
    await renderBell();
    expect(badge()).toBeNull();
    expect(bellButton().getAttribute('aria-label')).toBe('Notifications');
  });

  it('marks every notice read, telling the service with the address alone', async () => {
    localStorage.setItem('kalveron-link.alerts', 'none');
    await renderBell();
    fireEvent.click(bellButton());
    fireEvent.click(screen.getByText('Mark all read'));
    expect(badge()).toBeNull();
    expect(cloud.markNoticesRead).toHaveBeenCalledWith('op@example.com');
  });

  it('reads "None" with neither notices nor alerts', async () => {
    localStorage.setItem('kalveron-link.alerts', 'none');
    cloud.notices = [];
    cloud.unread = 0;
    await renderBell();
    fireEvent.click(bellButton());
    expect(screen.getByText('None')).toBeTruthy();
  });
});
