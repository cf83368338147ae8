// A stand-in for the cloud service inside unit tests: `fetch` is replaced by
// a function that hands each request, parsed, to the test's handler.

import { vi } from 'vitest';

export interface FakeRequest {
  method: string;
  /** Path below "/api/v1/", such as "workspaces/". */
  path: string;
  query: URLSearchParams;
  body: unknown;
  token: string | null;
}

/** An answer, or 'offline' for a request that never arrives. */
export type FakeReply = { status: number; body?: unknown } | 'offline';

export type FakeHandler = (request: FakeRequest) => FakeReply | Promise<FakeReply>;

export function installFakeCloud(handler: FakeHandler): { requests: FakeRequest[] } {
  const requests: FakeRequest[] = [];
  vi.stubGlobal('fetch', async (input: string, init: RequestInit = {}) => {
    const url = new URL(input);
    const headers = new Headers(init.headers);
    const request: FakeRequest = {
      method: init.method ?? 'GET',
      path: url.pathname.replace(/^\/api\/v1\//, ''),
      query: url.searchParams,
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
      token: headers.get('X-Vuvi-Token'),
    };
    requests.push(request);
    const reply = await handler(request);
    if (reply === 'offline') throw new TypeError('Failed to fetch');
    const text = reply.body === undefined ? '' : typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
    return new Response(reply.status === 204 ? null : text, { status: reply.status });
  });
  return { requests };
}
