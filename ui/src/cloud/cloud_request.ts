// How one request travels to the cloud service and how its failure is told.
// Account requests go without a token and fail with an account error code;
// data requests carry the token and fail with the mapped message.

import { handleLapsedToken } from './lapsed_token';
import { accountErrorCode, AuthError, CLOUD_OUT_OF_REACH, CloudError, dataErrorMessage, isLapsedToken } from './cloud_errors';
import { isObject } from './json_read';
import { readToken } from './token';

export const TOKEN_HEADER = 'X-Vuvi-Token';

export type HttpMethod = 'GET' | 'POST';

interface Answer {
  status: number;
  ok: boolean;
  /** The parsed JSON body, or null when there was none or it was not JSON. */
  body: unknown;
}

async function exchange(method: HttpMethod, url: string, body: unknown, token: string | null): Promise<Answer> {
  const headers: Record<string, string> = {};
  const init: RequestInit = { method, headers };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  if (token !== null) headers[TOKEN_HEADER] = token;
  const response = await fetch(url, init);
  let parsed: unknown = null;
  try {
    const text = await response.text();
    if (text.trim() !== '') parsed = JSON.parse(text);
  } catch {
    // A body that cannot be read or is not JSON counts as none: the status decides.
  }
  return { status: response.status, ok: response.status >= 200 && response.status < 300, body: parsed };
}

function serviceError(body: unknown): string | null {
  return isObject(body) && typeof body.error === 'string' ? body.error : null;
}

/** Body of a successful answer: an empty object when it sent no JSON object. */
function answerBody(body: unknown): Readonly<Record<string, unknown>> {
  return isObject(body) ? body : {};
}

/** A POST of the sign-in family: no token; failure carries the account error code. */
export async function accountRequest(url: string, body?: unknown, token: string | null = null): Promise<Readonly<Record<string, unknown>>> {
  let answer: Answer;
  try {
    answer = await exchange('POST', url, body, token);
  } catch {
    throw new AuthError('offline');
  }
  if (!answer.ok) throw new AuthError(accountErrorCode(serviceError(answer.body)));
  return answerBody(answer.body);
}

/**
 * A data request with the stored token. A lapsed token signs the user out
 * before the call fails; every failure is a CloudError.
 */
export async function dataRequest(method: HttpMethod, url: string, body?: unknown): Promise<Readonly<Record<string, unknown>>> {
  const token = await readToken();
  let answer: Answer;
  try {
    answer = await exchange(method, url, body, token);
  } catch {
    throw new CloudError(CLOUD_OUT_OF_REACH, null);
  }
  if (answer.ok) return answerBody(answer.body);
  const error = serviceError(answer.body);
  if (isLapsedToken(answer.status, error)) handleLapsedToken();
  throw new CloudError(dataErrorMessage(answer.status, error), answer.status);
}
