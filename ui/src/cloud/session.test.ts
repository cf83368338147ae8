import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthError } from './cloud_errors';
import {
  accountIdentity,
  currentSession,
  register,
  requestPasswordReset,
  SESSION_CHANGE_EVENT,
  setSessionDays,
  signIn,
  signOut,
  useSession,
  verifyEmail,
} from './session';
import { installFakeCloud, type FakeHandler } from './testing/fake_cloud';

const KEY = 'kalveron-link.session';
const DAYS_KEY = 'kalveron-link.session-days';
const DAY = 86_400_000;
const NOW = Date.UTC(2026, 7, 13, 12, 0, 0);

function stored(storage: Storage): Record<string, unknown> | null {
  const text = storage.getItem(KEY);
  return text === null ? null : (JSON.parse(text) as Record<string, unknown>);
}

const tokenService: FakeHandler = (request) =>
  request.path === 'auth/login/' || request.path === 'auth/verify/'
    ? { status: 200, body: { token: 'tok-9' } }
    : { status: 200, body: {} };

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.spyOn(Date, 'now').mockReturnValue(NOW);
});

afterEach(() => {
  signOut();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('sign in', () => {
  it('sends the address trimmed and lower-cased but keeps it as typed in the record', async () => {
    const cloud = installFakeCloud(tokenService);
    await signIn('  Pilot.One@Example.COM ', 'secret-pass', true);
    expect(cloud.requests[0]?.body).toEqual({ email: 'pilot.one@example.com', password: 'secret-pass' });
    expect(stored(localStorage)).toEqual({
      email: 'Pilot.One@Example.COM',
      org: 'Personal Workspace',
      role: 'Viewer',
      expiresAt: NOW + 30 * DAY,
    });
    expect(accountIdentity()).toBe('pilot.one@example.com');
  });

  it('without "Remember me" keeps the record in session storage only', async () => {
    installFakeCloud(tokenService);
    await signIn('a@b.io', 'secret-pass', true);
    await signIn('a@b.io', 'secret-pass', false);
    expect(stored(localStorage)).toBeNull();
    expect(stored(sessionStorage)?.email).toBe('a@b.io');
  });

  it.each([
    ['0', null],
    ['1', NOW + DAY],
    ['7', NOW + 7 * DAY],
    ['30', NOW + 30 * DAY],
    ['14', NOW + 30 * DAY],
    ['soon', NOW + 30 * DAY],
  ])('a stored lifetime of %s gives expiry %s', async (days, expiresAt) => {
    localStorage.setItem(DAYS_KEY, days);
    installFakeCloud(tokenService);
    await signIn('a@b.io', 'secret-pass', true);
    expect(stored(localStorage)?.expiresAt).toBe(expiresAt);
  });

  it('a refused sign-in writes no record and raises the passed-through code', async () => {
    installFakeCloud(() => ({ status: 401, body: { error: 'badCredentials' } }));
    await expect(signIn('a@b.io', 'nope', true)).rejects.toEqual(new AuthError('badCredentials'));
    expect(currentSession()).toBeNull();
  });
});

describe('session lifetime', () => {
  it('changing it while signed in moves the expiry in the same storage', async () => {
    localStorage.setItem(DAYS_KEY, '0');
    installFakeCloud(tokenService);
    await signIn('a@b.io', 'secret-pass', false);
    expect(stored(sessionStorage)?.expiresAt).toBeNull();

    setSessionDays(1);
    expect(localStorage.getItem(DAYS_KEY)).toBe('1');
    expect(stored(sessionStorage)?.expiresAt).toBe(NOW + DAY);
    expect(stored(localStorage)).toBeNull();
  });

  it('an expired record counts as signed out and is removed', async () => {
    installFakeCloud(tokenService);
    await signIn('a@b.io', 'secret-pass', true);
    const signals = vi.fn();
    document.addEventListener(SESSION_CHANGE_EVENT, signals);
    vi.spyOn(Date, 'now').mockReturnValue(NOW + 30 * DAY + 1);
    expect(currentSession()).toBeNull();
    document.removeEventListener(SESSION_CHANGE_EVENT, signals);
    expect(stored(localStorage)).toBeNull();
    expect(signals).toHaveBeenCalled();
  });

  it.each(['{broken', '"just text"', '{"email":"a@b.io","expiresAt":"tomorrow"}', '{"expiresAt":null}'])(
    'unreadable content %s counts as nobody signed in',
    (text) => {
      localStorage.setItem(KEY, text);
      expect(currentSession()).toBeNull();
      expect(accountIdentity()).toBe('anonymous');
    },
  );
});

describe('registration and verification', () => {
  it('registration sends and answers the trimmed address', async () => {
    const cloud = installFakeCloud(tokenService);
    await expect(register(' New@Pilot.io ', 'secret-pass')).resolves.toBe('New@Pilot.io');
    expect(cloud.requests[0]?.body).toEqual({ email: 'New@Pilot.io', password: 'secret-pass' });
  });

  it.each(['12345', '12a456', '1234567', ' 123456', '１２３４５６'])('the code %s is refused before any request', async (code) => {
    const cloud = installFakeCloud(tokenService);
    await expect(verifyEmail('a@b.io', 'secret-pass', code)).rejects.toEqual(new AuthError('codeFormat'));
    expect(cloud.requests).toHaveLength(0);
  });

  it('a verification answered with a token signs in, remembered', async () => {
    const cloud = installFakeCloud(tokenService);
    await verifyEmail(' New@Pilot.io ', 'secret-pass', '042042');
    expect(cloud.requests.map((r) => r.path)).toEqual(['auth/verify/']);
    expect(cloud.requests[0]?.body).toEqual({ email: 'New@Pilot.io', code: '042042' });
    expect(stored(localStorage)?.email).toBe('New@Pilot.io');
  });

  it('a verification answered without a token signs in with the password, remembered', async () => {
    const cloud = installFakeCloud((request) =>
      request.path === 'auth/login/' ? { status: 200, body: { token: 't' } } : { status: 200, body: {} },
    );
    await verifyEmail('New@Pilot.io', 'secret-pass', '042042');
    expect(cloud.requests.map((r) => r.path)).toEqual(['auth/verify/', 'auth/login/']);
    expect(cloud.requests[1]?.body).toEqual({ email: 'new@pilot.io', password: 'secret-pass' });
    expect(stored(localStorage)?.email).toBe('New@Pilot.io');
  });

  it('a password reset checks the address before asking', async () => {
    const cloud = installFakeCloud(tokenService);
    await expect(requestPasswordReset('not-an-address')).rejects.toEqual(new AuthError('emailInvalid'));
    expect(cloud.requests).toHaveLength(0);
    await requestPasswordReset('  a@b.io ');
    expect(cloud.requests[0]).toMatchObject({ path: 'auth/password/reset/', body: { email: 'a@b.io' } });
  });
});

describe('sign out', () => {
  it('tells the service in passing, ignores its failure and always ends the local sign-in', async () => {
    installFakeCloud(tokenService);
    await signIn('a@b.io', 'secret-pass', false);
    const cloud = installFakeCloud(() => 'offline');
    const signals = vi.fn();
    document.addEventListener(SESSION_CHANGE_EVENT, signals);
    signOut();
    document.removeEventListener(SESSION_CHANGE_EVENT, signals);

    expect(stored(sessionStorage)).toBeNull();
    expect(currentSession()).toBeNull();
    expect(signals).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(cloud.requests).toHaveLength(1));
    expect(cloud.requests[0]).toMatchObject({ method: 'POST', path: 'auth/logout/', token: 'tok-9', body: undefined });
  });

  it('sends nothing when no token is held', async () => {
    const cloud = installFakeCloud(tokenService);
    signOut();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(cloud.requests).toHaveLength(0);
  });
});

describe('useSession', () => {
  it('follows sign-in and sign-out', async () => {
    installFakeCloud(tokenService);
    const { result } = renderHook(() => useSession());
    expect(result.current).toBeNull();
    await act(() => signIn('Pilot@Example.com', 'secret-pass', true));
    expect(result.current?.email).toBe('Pilot@Example.com');
    act(() => signOut());
    expect(result.current).toBeNull();
  });
});
