// A host name or IP address typed by the user (or handed over by the cloud),
// reduced to the host alone: the form every drone call and the public-address
// registry use.

export const INVALID_ADDRESS_TEXT = 'enter a valid hostname or IP address';

const HOST_LABEL = /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/;

function invalid(): Error {
  return new Error(INVALID_ADDRESS_TEXT);
}

/**
 * The host of `input`, lower-cased, without brackets, trailing dot, port or
 * path. Throws an Error with the invalid-address text for anything else.
 */
export function normaliseAddress(input: string): string {
  const text = input.trim();
  if (text === '') throw invalid();
  let url: URL;
  try {
    url = new URL(text.includes('://') ? text : `http://${text}`);
  } catch {
    throw invalid();
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') throw invalid();
  if (url.username !== '' || url.password !== '') throw invalid();
  let host = url.hostname;
  if (host.startsWith('[') && host.endsWith(']')) host = host.slice(1, -1);
  if (host.endsWith('.')) host = host.slice(0, -1);
  host = host.toLowerCase();
  if (host === '') throw invalid();
  if (host.includes(':')) return host;
  if (!host.split('.').every((label) => HOST_LABEL.test(label))) throw invalid();
  return host;
}

/** Whether `input` normalises; for forms that show a hint while typing. */
export function isValidAddress(input: string): boolean {
  try {
    normaliseAddress(input);
    return true;
  } catch {
    return false;
  }
}
