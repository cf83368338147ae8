import { describe, expect, it } from 'vitest';
import { buildLabel, versionLabel } from './build_labels';
import { placeholderRecord } from './discovered_record';
import type { DroneRecord } from './drone_record';

const KEY = 'abcdef0123456789abcdef0123456789';
const drone = (fields: Partial<DroneRecord>): DroneRecord => ({ ...placeholderRecord('x', KEY), ...fields });

describe('build label', () => {
  it.each([
    ['2026-07-28 - Helmor 3.2 (steady)', 'HELMOR-rc7', 'steady · rc7'],
    ['Helmor 3.2 (RC7)', 'helmor-rc7', 'RC7'],
    ['Jul 28 2026 10:22:01 nightly', '', 'nightly'],
    [null, 'HELMOR-rc7', 'rc7'],
    [null, '', null],
  ])('installed %j and board %j → %j', (installed, board, label) => {
    const inputs = { installed: installed === null ? {} : { [KEY]: installed }, latest: {} };
    expect(buildLabel(drone({ board }), inputs)).toBe(label);
  });
});

describe('version label', () => {
  it.each([
    [{ drovik: '1.8.3', helmor: '3.2.0' }, 'Helmor 3.2.0 Steady Hand'],
    [{ drovik: '1.8.3' }, 'Drovik 1.8.3 Far Field'],
    [{ carrun: '0.4.0' }, 'Build 0.4.0'],
    [{}, '—'],
  ])('%j → %j', (builds, label) => {
    expect(versionLabel(drone({ builds }))).toBe(label);
  });
});
