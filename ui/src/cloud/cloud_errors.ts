// Errors of cloud calls and the one rule that turns any error into the text a
// page shows. Both error kinds carry a catalogue key where the service's
// answer maps to one, so the text follows the chosen language.

import type { CatalogueKey } from '../i18n/catalogue_en';
import { isCatalogueKey, type TFunction } from '../i18n/translate';

/** Error codes of the account calls that the forms show with their own text. */
export const ACCOUNT_ERROR_CODES = [
  'badCredentials',
  'locked',
  'emailExists',
  'emailInvalid',
  'codeFormat',
  'codeWrong',
  'codeExpired',
  'tooManyAttempts',
  'tooManyRequests',
  'tooSoon',
  'passwordWeak',
  'mailFailed',
  'offline',
] as const satisfies readonly CatalogueKey[];

export type AccountErrorCode = (typeof ACCOUNT_ERROR_CODES)[number] | 'errGeneric';

/** A failed account call (sign-in, registration, verification, reset); `code` is a catalogue key. */
export class AuthError extends Error {
  readonly code: AccountErrorCode;

  constructor(code: AccountErrorCode) {
    super(code);
    this.name = 'AuthError';
    this.code = code;
  }
}

/** The account table's code for what the service sent; anything unknown is `errGeneric`. */
export function accountErrorCode(serviceCode: string | null): AccountErrorCode {
  const known = ACCOUNT_ERROR_CODES as readonly string[];
  return serviceCode !== null && known.includes(serviceCode) ? (serviceCode as AccountErrorCode) : 'errGeneric';
}

/**
 * A failed data call. `message` is a catalogue key or the service's own text;
 * `status` is the HTTP status, or null when no answer arrived.
 */
export class CloudError extends Error {
  readonly status: number | null;

  constructor(message: string, status: number | null = null) {
    super(message);
    this.name = 'CloudError';
    this.status = status;
  }
}

/** Text of a data call that could not reach the service at all. */
export const CLOUD_OUT_OF_REACH = 'The KALVERON Cloud server is out of reach.';

/** The service's error codes that data calls show with a catalogue text. */
const SERVICE_ERROR_KEYS: Readonly<Record<string, CatalogueKey>> = {
  'not authorised': 'notAuthorised',
  'no such configuration': 'noSuchConfig',
  forbidden: 'forbidden',
  badCredentials: 'badCredentials',
  emailExists: 'emailExists',
  emailInvalid: 'emailInvalid',
  passwordWeak: 'passwordWeak',
  codeWrong: 'codeWrong',
  codeExpired: 'codeExpired',
  codeFormat: 'codeFormat',
  tooSoon: 'tooSoon',
  tooManyAttempts: 'tooManyAttempts',
  mailFailed: 'mailFailed',
  locked: 'locked',
  notAMember: 'notAMember',
  ownerCannotLeave: 'ownerCannotLeave',
  onlyOwnerCanTransfer: 'onlyOwnerCanTransfer',
  transferOwnershipInstead: 'transferOwnershipInstead',
  mustAcceptFirst: 'mustAcceptFirst',
  noInvitation: 'noInvitation',
  noWorkspaceYet: 'noWorkspaceYet',
  personalWorkspace: 'personalWorkspaceUndeletable',
};

const STATUS_KEYS: Readonly<Record<number, CatalogueKey>> = {
  400: 'requestRejected',
  401: 'sessionExpired',
  404: 'notFoundOnServer',
  409: 'alreadyExists',
  429: 'tooManyRequests',
};

/** Whether a failed answer means the service no longer accepts the token. */
export function isLapsedToken(status: number, serviceError: string | null): boolean {
  return status === 401 || serviceError === 'not authorised';
}

/**
 * The message of a data call answered with a non-2xx status: the service's
 * known codes first, then the status, then the service's own text.
 */
export function dataErrorMessage(status: number, serviceError: string | null): string {
  if (serviceError !== null && Object.hasOwn(SERVICE_ERROR_KEYS, serviceError)) {
    return SERVICE_ERROR_KEYS[serviceError] as CatalogueKey;
  }
  const byStatus = STATUS_KEYS[status];
  if (byStatus !== undefined) return byStatus;
  if (status >= 500) return 'serverProblem';
  return serviceError !== null && serviceError !== '' ? serviceError : 'serverRefused';
}

/**
 * The text a page shows for an error: a leading "Error:" goes, an empty
 * message becomes the generic refusal, a catalogue key its text in the
 * current language; anything else is shown as it is.
 */
export function errorMessageText(t: TFunction, error: unknown): string {
  const raw = error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);
  const message = raw.replace(/^Error:\s*/, '');
  if (message.trim() === '') return t('serverRefused');
  if (isCatalogueKey(message)) return t(message);
  return message;
}
