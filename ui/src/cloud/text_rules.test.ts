import { describe, expect, it, vi } from 'vitest';
import { en } from '../i18n/catalogue_en';
import type { TFunction } from '../i18n/translate';
import { cleanBuildName } from './build_label';
import { AuthError, CloudError, errorMessageText } from './cloud_errors';
import { daysAgo } from './days_ago';
import { readableWorkspaceName } from './workspace_name';

describe('readable workspace names', () => {
  it.each([
    ['north-field_1234567', 'north-field_1234567', 'North Field'],
    ['north-field_1234567', 'Survey team', 'Survey team'],
    ['alpha_123456', 'alpha_123456', 'Alpha'],
    ['alpha_12345', 'alpha_12345', 'Alpha 12345'],
    ['SOUTH__ridge-9876543  ', 'SOUTH__ridge-9876543  ', 'South Ridge'],
    ['_1234567', '_1234567', '_1234567'],
    ['--', '--', '--'],
    ['ôrbita-base_7654321', 'ôrbita-base_7654321', 'Ôrbita Base'],
  ])('%j named %j reads %j', (code, name, shown) => {
    expect(readableWorkspaceName(code, name)).toBe(shown);
  });
});

describe('cleaned build names', () => {
  it.each([
    ['Helmor 2.4.1 (helmor-2.4.1) ', 'helmor-2.4.1'],
    ['Helmor 2.4.1 ( h-2 )', 'h-2'],
    ['Helmor 2.4.1 ()', 'Helmor 2.4.1 ()'],
    ['Aug 3 2026 14:05:09 drovik-maps 1.2', 'drovik-maps 1.2'],
    ['Aug 13 2026 14:05 drovik', 'Aug 13 2026 14:05 drovik'],
    ['2026-08-13 -- helmor stable', 'helmor stable'],
    ['2026-08-13helmor', '2026-08-13helmor'],
    ['  plain build  ', 'plain build'],
  ])('%j → %j', (name, cleaned) => {
    expect(cleanBuildName(name)).toBe(cleaned);
  });
});

describe('days ago', () => {
  const now = new Date(2026, 7, 13, 0, 30);
  it.each([
    ['Aug 13, 2026', 0],
    ['Aug 12, 2026', 1],
    ['Aug 14, 2026', -1],
    ['Jul 31, 2026', 13],
    ['Aug 13, 2025', 365],
    ['—', Number.NaN],
    ['Foo 13, 2026', Number.NaN],
  ])('%s → %s', (date, days) => {
    expect(daysAgo(date, now)).toBe(days);
  });

  it('counts calendar days across a clock change', () => {
    vi.stubEnv('TZ', 'Europe/Kyiv');
    try {
      // The zone really changed: summer and winter differ by an hour.
      expect(new Date(2026, 6, 1).getTimezoneOffset()).not.toBe(new Date(2026, 0, 1).getTimezoneOffset());
      expect(daysAgo('Mar 20, 2026', new Date(2026, 3, 5, 23, 59))).toBe(16);
      expect(daysAgo('Oct 20, 2026', new Date(2026, 10, 5, 0, 1))).toBe(16);
    } finally {
      vi.unstubAllEnvs();
    }
  });
});

describe('error-text rule', () => {
  const t: TFunction = (key) => `[${en[key]}]`;
  it.each<[string, unknown, string]>([
    ['a catalogue key', new CloudError('forbidden', 403), `[${en.forbidden}]`],
    ['an account error', new AuthError('offline'), `[${en.offline}]`],
    ['"Error:" and spaces go first', new Error('Error:  forbidden'), `[${en.forbidden}]`],
    ['a plain text stays', new CloudError('I am a teapot', 418), 'I am a teapot'],
    ['an empty message', new Error(''), `[${en.serverRefused}]`],
    ['only "Error:"', 'Error: ', `[${en.serverRefused}]`],
    ['a bare string', 'disk full', 'disk full'],
    ['"Error:" inside stays', 'Drone said Error: x', 'Drone said Error: x'],
  ])('%s', (_name, error, shown) => {
    expect(errorMessageText(t, error)).toBe(shown);
  });
});
