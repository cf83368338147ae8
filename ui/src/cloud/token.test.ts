import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A desktop host whose credential store holds `held`; its answers to
// token_get wait until the test releases them.
function fakeHost(held: string | null) {
  const calls: { cmd: string; args: Readonly<Record<string, unknown>> }[] = [];
  let release: () => void = () => undefined;
  const gate = new Promise<void>((resolve) => {
    release = resolve;
  });
  let store = held;
  window.webkit = {
    messageHandlers: {
      vuviHost: {
        postMessage: async ({ cmd, args }) => {
          calls.push({ cmd, args });
          if (cmd === 'token_get') {
            const answer = store;
            await gate;
            return JSON.stringify(answer);
          }
          if (cmd === 'token_set') store = String(args.token);
          if (cmd === 'token_clear') store = null;
          return 'null';
        },
      },
    },
  };
  return { calls, release, stored: () => store };
}

async function freshToken() {
  vi.resetModules();
  return import('./token');
}

beforeEach(() => {
  delete window.webkit;
});

afterEach(() => {
  delete window.webkit;
});

describe('token kept by the desktop host', () => {
  it('is read from the host once and then served from memory', async () => {
    const host = fakeHost('tok-host');
    const token = await freshToken();
    const first = token.readToken();
    const second = token.readToken();
    host.release();
    expect(await first).toBe('tok-host');
    expect(await second).toBe('tok-host');
    expect(await token.readToken()).toBe('tok-host');
    expect(host.calls.filter((c) => c.cmd === 'token_get')).toHaveLength(1);
  });

  it('a new token goes to memory and to the host', async () => {
    const host = fakeHost(null);
    const token = await freshToken();
    host.release();
    await token.storeToken('tok-new');
    expect(token.peekToken()).toBe('tok-new');
    expect(host.stored()).toBe('tok-new');
  });

  it('a host read that finishes late does not bring back a replaced token', async () => {
    const host = fakeHost('tok-old');
    const token = await freshToken();
    const reading = token.readToken();
    await token.storeToken('tok-new');
    host.release();
    expect(await reading).toBe('tok-new');
  });

  it('clearing before the host read finished still hands back the held token, then forgets it', async () => {
    const host = fakeHost('tok-host');
    const token = await freshToken();
    const cleared = token.clearToken();
    host.release();
    expect(await cleared).toBe('tok-host');
    expect(await token.readToken()).toBeNull();
    expect(host.stored()).toBeNull();
  });
});

describe('token without a desktop host', () => {
  it('lives in memory only', async () => {
    const token = await freshToken();
    const before = { ...localStorage };
    await token.storeToken('tok-mem');
    expect(await token.readToken()).toBe('tok-mem');
    expect({ ...localStorage }).toEqual(before);
    expect(sessionStorage.length).toBe(0);
  });
});
