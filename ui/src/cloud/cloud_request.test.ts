import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accountApi, cloudApi } from './cloud_api';
import { AuthError, CLOUD_OUT_OF_REACH, CloudError } from './cloud_errors';
import { SESSION_CHANGE_EVENT, signIn, signOut } from './session';
import { installFakeCloud, type FakeReply } from './testing/fake_cloud';

async function failureOf(call: Promise<unknown>): Promise<unknown> {
  try {
    await call;
  } catch (error) {
    return error;
  }
  throw new Error('the call succeeded');
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  window.location.hash = '#/overview';
});

afterEach(() => {
  signOut();
  vi.unstubAllGlobals();
});

describe('data request failures', () => {
  const cases: [string, FakeReply, string][] = [
    ['503 with an unknown text', { status: 503, body: { error: 'database melted' } }, 'serverProblem'],
    ['500 with no body', { status: 500 }, 'serverProblem'],
    ['418 with a text', { status: 418, body: { error: 'I am a teapot' } }, 'I am a teapot'],
    ['418 with no text', { status: 418 }, 'serverRefused'],
    ['418 with an empty text', { status: 418, body: { error: '' } }, 'serverRefused'],
    ['418 with a body that is not JSON', { status: 418, body: '<html>teapot</html>' }, 'serverRefused'],
    ['400', { status: 400, body: { error: 'bad field' } }, 'requestRejected'],
    ['404', { status: 404 }, 'notFoundOnServer'],
    ['409', { status: 409, body: {} }, 'alreadyExists'],
    ['429', { status: 429 }, 'tooManyRequests'],
    ['401 with no code', { status: 401 }, 'sessionExpired'],
    ['a known code wins over the status', { status: 409, body: { error: 'personalWorkspace' } }, 'personalWorkspaceUndeletable'],
    ['a known code wins over 5xx', { status: 500, body: { error: 'no such configuration' } }, 'noSuchConfig'],
    ['"not authorised"', { status: 403, body: { error: 'not authorised' } }, 'notAuthorised'],
    ['"forbidden"', { status: 403, body: { error: 'forbidden' } }, 'forbidden'],
  ];
  it.each(cases)('%s', async (_name, reply, message) => {
    installFakeCloud(() => reply);
    const error = await failureOf(cloudApi.builds());
    expect(error).toBeInstanceOf(CloudError);
    expect((error as CloudError).message).toBe(message);
  });

  it.each([
    'badCredentials',
    'emailExists',
    'emailInvalid',
    'passwordWeak',
    'codeWrong',
    'codeExpired',
    'codeFormat',
    'tooSoon',
    'tooManyAttempts',
    'mailFailed',
    'locked',
    'notAMember',
    'ownerCannotLeave',
    'onlyOwnerCanTransfer',
    'transferOwnershipInstead',
    'mustAcceptFirst',
    'noWorkspaceYet',
  ])('the service code %s keeps its own key', async (code) => {
    installFakeCloud(() => ({ status: 422, body: { error: code } }));
    expect(((await failureOf(cloudApi.builds())) as CloudError).message).toBe(code);
  });

  it('a sign-in slowed down by the service says so rather than the generic error', async () => {
    installFakeCloud(() => ({ status: 429, body: { error: 'tooManyRequests' } }));
    await expect(accountApi.login('a@b.io', 'guess')).rejects.toEqual(new AuthError('tooManyRequests'));
  });

  it('an unreachable service gives the out-of-reach sentence and no status', async () => {
    installFakeCloud(() => 'offline');
    const error = (await failureOf(cloudApi.builds())) as CloudError;
    expect([error.message, error.status]).toEqual([CLOUD_OUT_OF_REACH, null]);
  });
});

describe('lapsed token', () => {
  async function signedIn(): Promise<ReturnType<typeof installFakeCloud>> {
    const cloud = installFakeCloud((request) =>
      request.path === 'auth/login/' ? { status: 200, body: { token: 'tok-1' } } : { status: 401 },
    );
    await signIn('pilot@example.com', 'secret-pass', true);
    return cloud;
  }

  it.each<[string, FakeReply]>([
    ['401', { status: 401 }],
    ['"not authorised" under another status', { status: 403, body: { error: 'not authorised' } }],
  ])('%s while signed in ends the sign-in and opens the sign-in page', async (_name, reply) => {
    const cloud = await signedIn();
    const signals = vi.fn();
    document.addEventListener(SESSION_CHANGE_EVENT, signals);
    installFakeCloud(() => reply);
    await failureOf(cloudApi.builds());
    document.removeEventListener(SESSION_CHANGE_EVENT, signals);

    expect(localStorage.getItem('kalveron-link.session')).toBeNull();
    expect(sessionStorage.getItem('kalveron-link.session')).toBeNull();
    expect(window.location.hash).toBe('#/login');
    expect(signals).toHaveBeenCalledTimes(1);
    expect(cloud.requests.at(-1)?.path).toBe('auth/login/');

    // The token went too: the next request carries none.
    const after = installFakeCloud(() => ({ status: 200, body: { builds: [] } }));
    await cloudApi.builds();
    expect(after.requests[0]?.token).toBeNull();
  });

  it('does nothing once nobody is signed in', async () => {
    installFakeCloud(() => ({ status: 401 }));
    const signals = vi.fn();
    document.addEventListener(SESSION_CHANGE_EVENT, signals);
    await failureOf(cloudApi.builds());
    document.removeEventListener(SESSION_CHANGE_EVENT, signals);
    expect(window.location.hash).toBe('#/overview');
    expect(signals).not.toHaveBeenCalled();
  });

  it('data requests carry the stored token', async () => {
    const cloud = await signedIn();
    const data = installFakeCloud(() => ({ status: 200, body: {} }));
    await cloudApi.builds();
    expect(cloud.requests[0]?.token).toBeNull();
    expect(data.requests[0]?.token).toBe('tok-1');
  });
});

describe('account request failures', () => {
  it.each<[string, FakeReply, string]>([
    ['a code of the account table', { status: 401, body: { error: 'badCredentials' } }, 'badCredentials'],
    ['an unknown code', { status: 400, body: { error: 'noSuchThing' } }, 'errGeneric'],
    ['a code of the data table only', { status: 403, body: { error: 'forbidden' } }, 'errGeneric'],
    ['no body', { status: 500 }, 'errGeneric'],
    ['no answer', 'offline', 'offline'],
  ])('%s', async (_name, reply, code) => {
    installFakeCloud(() => reply);
    const error = await failureOf(accountApi.login('a@b.io', 'x'));
    expect(error).toBeInstanceOf(AuthError);
    expect((error as AuthError).code).toBe(code);
  });

  it('a 2xx answer without a body is success with no token', async () => {
    installFakeCloud(() => ({ status: 204 }));
    await expect(accountApi.login('a@b.io', 'x')).resolves.toEqual({ token: null });
  });
});
