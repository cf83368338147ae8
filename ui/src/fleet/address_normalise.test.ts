import { describe, expect, it } from 'vitest';
import { INVALID_ADDRESS_TEXT, normaliseAddress } from './address_normalise';

describe('address normalisation', () => {
  it.each([
    ['HTTP://Drone-7.:8080/status', 'drone-7'],
    ['  10.0.0.7  ', '10.0.0.7'],
    ['10.0.0.7:8080', '10.0.0.7'],
    ['https://relay.example.net/x?y=1#z', 'relay.example.net'],
    ['[fe80::1]', 'fe80::1'],
    ['http://[FD00:5::A]:8080', 'fd00:5::a'],
    ['xn--drne-0ra.example', 'xn--drne-0ra.example'],
  ])('%j → %j', (input, host) => {
    expect(normaliseAddress(input)).toBe(host);
  });

  it.each([
    ['empty', ''],
    ['spaces only', '   '],
    ['a user name', 'admin@10.0.0.7'],
    ['a password', 'http://a:b@drone.example'],
    ['another scheme', 'ftp://drone.example'],
    ['an empty label', 'drone..example'],
    ['a label starting with a hyphen', '-drone.example'],
    ['an underscore', 'dr_one'],
    ['a label of 64 characters', `${'a'.repeat(64)}.example`],
    ['not a URL at all', 'http://'],
    ['a script', '<script>alert(1)</script>'],
  ])('refuses %s', (_case, input) => {
    expect(() => normaliseAddress(input)).toThrow(INVALID_ADDRESS_TEXT);
  });
});
