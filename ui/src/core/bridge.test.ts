import { afterEach, describe, expect, it, vi } from 'vitest';
import { callCore, CoreError, hasCore, type CoreMessage } from './bridge';

function installCore(postMessage: (message: CoreMessage) => Promise<string>) {
  const handler = { postMessage: vi.fn(postMessage) };
  window.webkit = { messageHandlers: { vuvi: handler } };
  return handler;
}

afterEach(() => {
  delete window.webkit;
});

describe('with the core', () => {
  it('posts the command and its arguments and resolves with the answer', async () => {
    const handler = installCore(async () => JSON.stringify({ subnets: ['10.1.0.0/24'], drones: [] }));
    await expect(callCore('list_drones', { extraCidrs: [] })).resolves.toEqual({
      subnets: ['10.1.0.0/24'],
      drones: [],
    });
    expect(handler.postMessage).toHaveBeenCalledWith({ cmd: 'list_drones', args: { extraCidrs: [] } });
  });

  it('sends an empty object when a command has no arguments', async () => {
    const handler = installCore(async () => 'null');
    await callCore('app_info');
    expect(handler.postMessage).toHaveBeenCalledWith({ cmd: 'app_info', args: {} });
  });

  it.each([null, false, 0, ''])('passes a falsy answer %j through as a result', async (answer) => {
    installCore(async () => JSON.stringify(answer));
    await expect(callCore('sd_locked', { address: '10.1.0.7' })).resolves.toBe(answer);
  });

  it('keeps the member order of the answer', async () => {
    installCore(async () => '{"zeta":1,"alpha":{"b":2,"a":3}}');
    const answer = await callCore<Record<string, unknown>>('read_settings', { address: '10.1.0.7' });
    expect(JSON.stringify(answer)).toBe('{"zeta":1,"alpha":{"b":2,"a":3}}');
  });

  it('refuses an answer that is not JSON text', async () => {
    installCore(async () => ({ not: 'text' }) as unknown as string);
    await expect(callCore('app_info')).rejects.toThrow(new CoreError('Vuvi Core answered in an unexpected form'));
  });

  // The core's text must reach the page unchanged whatever WebKit wraps it in.
  it.each([
    ['a bare string', 'needs password', 'needs password'],
    ['an Error', new Error('error sending request (http://10.1.0.7:8080/locals)'), 'error sending request (http://10.1.0.7:8080/locals)'],
    ['a DOMException', new DOMException('500 Internal Server Error'), '500 Internal Server Error'],
    ['an object with a message', { message: 'missing field `address`' }, 'missing field `address`'],
    ['text with outer spaces and non-ASCII', '  «адреса» ✓ \n', '  «адреса» ✓ \n'],
    ['an empty string', '', ''],
    ['a non-text value', 42, '42'],
  ])('rejects with CoreError carrying the text of %s', async (_case, rejection, text) => {
    installCore(() => Promise.reject(rejection));
    const failure: unknown = await callCore('discover_drone', {}).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(CoreError);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as CoreError).message).toBe(text);
  });

  // How the desktop host settles every message: a rejection with a tagged text.
  it.each([
    ['an answer', 'answer\n{"zeta":1,"alpha":[1,2]}', { ok: '{"zeta":1,"alpha":[1,2]}' }],
    ['an answer of null', 'answer\nnull', { ok: 'null' }],
    ['an answer wrapped in an Error', new Error('answer\n"ok"'), { ok: '"ok"' }],
    ['a failure', 'failure\nneeds password', { error: 'needs password' }],
    ['a failure of several lines', new DOMException('failure\nfirst\nanswer\nsecond'), { error: 'first\nanswer\nsecond' }],
    ['an empty failure', 'failure\n', { error: '' }],
    ['an answer that is not JSON', 'answer\n{not json', { error: 'Vuvi Core answered in an unexpected form' }],
    ['an untagged rejection', 'answer without its line break', { error: 'answer without its line break' }],
  ])('reads %s from the tagged rejection', async (_case, rejection, outcome) => {
    installCore(() => Promise.reject(rejection));
    const settled = await callCore<unknown>('read_settings', { address: '10.1.0.7' }).then(
      (value) => ({ ok: JSON.stringify(value) }),
      (e: unknown) => ({ error: e instanceof CoreError ? e.message : `not a CoreError: ${String(e)}` }),
    );
    expect(settled).toEqual(outcome);
  });

  it('turns a handler that throws instead of rejecting into a CoreError', async () => {
    installCore(() => {
      throw new TypeError('postMessage is not a function');
    });
    await expect(callCore('app_info')).rejects.toThrow(new CoreError('postMessage is not a function'));
  });
});

describe('without the core', () => {
  it.each([
    ['no webkit object', undefined],
    ['webkit without our handler', { messageHandlers: {} }],
  ])('with %s, hasCore is false and calls fail with the no-core text', async (_case, webkit) => {
    if (webkit !== undefined) window.webkit = webkit;
    expect(hasCore()).toBe(false);
    const failure: unknown = await callCore('app_info').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(CoreError);
    expect((failure as CoreError).message).toBe('Vuvi Core is not available');
  });

  it('looks for the handler at every call', async () => {
    expect(hasCore()).toBe(false);
    installCore(async () => '"here"');
    expect(hasCore()).toBe(true);
    await expect(callCore('app_info')).resolves.toBe('here');
    delete window.webkit;
    await expect(callCore('app_info')).rejects.toBeInstanceOf(CoreError);
  });
});
