import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter } from 'react-router';
import type { FeedEvent } from '../../cloud/feed_event';
import { CloudError } from '../../cloud/cloud_errors';
import { NOTICES_CHANGE_EVENT } from '../../cloud/workspace_store';
import { currentToast } from '../../components/toast';
import { LanguageProvider } from '../../i18n/language';
import { PreferencesProvider } from '../preferences_context';
import { NotificationBell } from './notification_bell';

const cloud = vi.hoisted(() => ({
  events: [] as FeedEvent[],
  notices: [] as FeedEvent[],
  unread: 0,
  markNoticesRead: vi.fn(async () => 0),
  acceptInvitation: vi.fn(async (workspace: string) => ({ workspace, role: 'operator' })),
  declineInvitation: vi.fn(async (_workspace: string) => undefined),
}));

vi.mock('../../cloud/workspace_store', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../cloud/workspace_store')>()),
  useWorkspace: () => ({ events: cloud.events, workspaces: [], active: null }),
  fetchNotices: async () => ({ notices: cloud.notices, unread: cloud.unread }),
  markNoticesRead: cloud.markNoticesRead,
  acceptInvitation: cloud.acceptInvitation,
  declineInvitation: cloud.declineInvitation,
}));

vi.mock('../../cloud/session', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../cloud/session')>()),
  useSession: () => ({ email: 'op@example.com', org: '', role: '', expiresAt: null }),
  signedInEmail: () => 'op@example.com',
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

describe('an invitation in the bell', () => {
  const invitation = (id: string, open: boolean): FeedEvent => ({
    ...event(id, 'warn', 0, true),
    title: `Invitation to Ops ${id}`,
    tags: ['Ops Team'],
    noticeKind: 'invite',
    ...(open ? { openInvitation: `ops-${id}` } : {}),
  });
  const answers = (id: string) => screen.queryByRole('group', { name: `Invitation to Ops ${id}` });
  const button = (id: string, name: string) => within(answers(id)!).getByRole('button', { name });

  /** A call held until the test lets it end. */
  function held<T>() {
    let settle: { resolve: (value: T) => void; reject: (error: unknown) => void } = { resolve: () => undefined, reject: () => undefined };
    const promise = new Promise<T>((resolve, reject) => (settle = { resolve, reject }));
    return { promise, ...settle };
  }

  beforeEach(() => {
    localStorage.clear();
    localStorage.setItem('kalveron-link.alerts', 'none');
    cloud.events = [];
    cloud.notices = [invitation('open', true), invitation('answered', false), event('plain', 'warn', 0, true)];
    cloud.unread = 3;
    cloud.acceptInvitation.mockClear();
    cloud.declineInvitation.mockClear();
  });
  afterEach(cleanup);

  it.each([
    ['EN', 'Accept', 'Decline'],
    ['UA', 'Прийняти', 'Відхилити'],
  ])('offers %s "%s" and "%s" on an open invitation only', async (lang, accept, decline) => {
    localStorage.setItem('kalveron-link.lang', lang);
    await renderBell();
    fireEvent.click(screen.getByRole('button', { name: /^(Notifications|Сповіщення)/ }));
    expect(within(answers('open')!).getAllByRole('button').map((b) => b.textContent)).toEqual([accept, decline]);
    expect(answers('answered')).toBeNull();
    expect(screen.getAllByRole('group')).toHaveLength(1);
  });

  it('accepting waits busy, then says where the account now is and the buttons go', async () => {
    const call = held<{ workspace: string; role: string }>();
    cloud.acceptInvitation.mockImplementationOnce(() => call.promise);
    await renderBell();
    fireEvent.click(bellButton());
    fireEvent.click(button('open', 'Accept'));
    expect(cloud.acceptInvitation).toHaveBeenCalledWith('ops-open');
    expect(button('open', 'Accept').getAttribute('aria-busy')).toBe('true');
    expect(button('open', 'Accept')).toHaveProperty('disabled', true);
    expect(button('open', 'Decline')).toHaveProperty('disabled', true);
    expect(button('open', 'Decline').getAttribute('aria-busy')).toBe('false');
    await act(async () => call.resolve({ workspace: 'ops-open', role: 'operator' }));
    expect(currentToast()?.text).toBe('You joined Ops Team');
    expect(answers('open')).toBeNull();
    expect(cloud.declineInvitation).not.toHaveBeenCalled();
  });

  it.each([
    ['accept', 'Accept', new CloudError('noInvitation', 404), 'That invitation is no longer open.'],
    ['decline', 'Decline', new CloudError('The KALVERON Cloud server is out of reach.', null), 'The KALVERON Cloud server is out of reach.'],
  ] as const)('a failed %s shows the error and leaves the buttons ready', async (kind, label, error, text) => {
    const call = kind === 'accept' ? cloud.acceptInvitation : cloud.declineInvitation;
    call.mockImplementationOnce(async () => {
      throw error;
    });
    await renderBell();
    fireEvent.click(bellButton());
    await act(async () => fireEvent.click(button('open', label)));
    expect(currentToast()?.text).toBe(text);
    expect(button('open', 'Accept')).toHaveProperty('disabled', false);
    expect(button('open', label).getAttribute('aria-busy')).toBe('false');
  });

  it('declining calls decline and says so', async () => {
    await renderBell();
    fireEvent.click(bellButton());
    await act(async () => fireEvent.click(button('open', 'Decline')));
    expect(cloud.declineInvitation).toHaveBeenCalledWith('ops-open');
    expect(cloud.acceptInvitation).not.toHaveBeenCalled();
    expect(currentToast()?.text).toBe('Invitation to Ops Team declined');
    expect(answers('open')).toBeNull();
  });

  it('fetches the notices again when an invitation was answered elsewhere', async () => {
    await renderBell();
    fireEvent.click(bellButton());
    expect(answers('open')).not.toBeNull();
    cloud.notices = [invitation('open', false)];
    await act(async () => {
      document.dispatchEvent(new Event(NOTICES_CHANGE_EVENT));
    });
    expect(answers('open')).toBeNull();
    expect(screen.getByText('Invitation to Ops open')).toBeTruthy();
  });
});
