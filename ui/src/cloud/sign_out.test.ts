import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cloudApi } from './cloud_api';
import { signOut } from './session';
import { readStoredSession, writeSessionRecord } from './session_record';
import { installFakeCloud } from './testing/fake_cloud';
import { peekToken, readToken, storeToken } from './token';
import { WorkspaceStore } from './workspace_store';

// A desktop host whose secret service holds the token.
function fakeHost() {
  let held: string | null = null;
  window.webkit = {
    messageHandlers: {
      vuviHost: {
        postMessage: async ({ cmd, args }) => {
          if (cmd === 'token_set') held = String(args.token);
          if (cmd === 'token_clear') held = null;
          return JSON.stringify(cmd === 'token_get' ? held : null);
        },
      },
    },
  };
  return { held: () => held };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  window.location.hash = '#/overview';
});

afterEach(() => {
  delete window.webkit;
  vi.unstubAllGlobals();
});

// Every way a sign-in ends leaves no token behind, here or in the secret service.
describe('signing out', () => {
  it.each([
    ['the user signs out', false, async () => signOut()],
    [
      'the service refuses the token',
      true,
      async () => {
        installFakeCloud(() => ({ status: 401, body: { error: 'not authorised' } }));
        await cloudApi.builds().catch(() => undefined);
      },
    ],
    [
      'the service no longer knows the account',
      true,
      async () => {
        installFakeCloud((request) =>
          request.path === 'workspaces/' ? { status: 200, body: { workspaces: [], known: false } } : { status: 200, body: {} },
        );
        await new WorkspaceStore().refresh();
      },
    ],
  ])('when %s', async (_case, opensLogin, end) => {
    const host = fakeHost();
    installFakeCloud(() => ({ status: 200, body: {} }));
    writeSessionRecord({ email: 'pilot@example.com', org: '', role: '', expiresAt: null }, true);
    await storeToken('tok-1');
    expect(host.held()).toBe('tok-1');

    await end();
    await settle();

    expect(host.held()).toBeNull();
    expect(peekToken()).toBeNull();
    expect(await readToken()).toBeNull();
    expect(readStoredSession()).toBeNull();
    expect(window.location.hash === '#/login').toBe(opensLogin);
  });
});
