// The add-drone dialog's rules: what the typed address is worth, and how a
// failed addition reads.

import { errorMessageText } from '../../cloud/cloud_errors';
import { normaliseAddress } from '../../fleet/address_normalise';
import type { TFunction } from '../../i18n/translate';

export type AddressCheck = { kind: 'empty' } | { kind: 'invalid' } | { kind: 'valid'; host: string };

/** Blank text is not yet an error; anything else must normalise to a host. */
export function checkAddress(text: string): AddressCheck {
  if (text.trim() === '') return { kind: 'empty' };
  try {
    return { kind: 'valid', host: normaliseAddress(text) };
  } catch {
    return { kind: 'invalid' };
  }
}

/** The field's error after a failed addition: the failure without its "Error:", a catalogue key in words. */
export function additionFailedText(t: TFunction, error: unknown): string {
  return t('droneDiscoveryFailed', { error: errorMessageText(t, error) });
}
