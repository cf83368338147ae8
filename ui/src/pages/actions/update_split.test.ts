import { describe, expect, it } from 'vitest';
import { initialSwitches, pruneSwitches, shownModules, splitUpdate, type UpdateCandidate } from './update_split';

const both: UpdateCandidate = { id: 'BOTH', runs: ['helmor', 'drovik'], updates: ['helmor', 'drovik'] };
const drovikOnly: UpdateCandidate = { id: 'DROV', runs: ['helmor', 'drovik'], updates: ['drovik'] };
const helmorOnly: UpdateCandidate = { id: 'HELM', runs: ['helmor', 'drovik'], updates: ['helmor'] };
const none: UpdateCandidate = { id: 'NONE', runs: ['helmor', 'drovik'], updates: [] };
const runsDrovik: UpdateCandidate = { id: 'RDRV', runs: ['drovik'], updates: [] };
const runsNothing: UpdateCandidate = { id: 'BARE', runs: ['carrun'], updates: [] };

describe('update split', () => {
  it.each([
    ['helmor primary', 'helmor', [both, drovikOnly, none, helmorOnly], { helmor: ['BOTH', 'NONE', 'HELM'], drovik: ['DROV'] }],
    ['drovik primary', 'drovik', [both, drovikOnly, none, helmorOnly], { helmor: ['HELM'], drovik: ['BOTH', 'DROV', 'NONE'] }],
    ['no update: the first module it runs, else the first', 'helmor', [runsDrovik, runsNothing], { helmor: ['BARE'], drovik: ['RDRV'] }],
  ] as const)('both on, %s', (_name, primary, drones, expected) => {
    expect(splitUpdate(drones, { helmor: true, drovik: true }, primary)).toEqual(expected);
  });

  it('gives everyone to the one module on, and nobody when none is', () => {
    expect(splitUpdate([both, runsDrovik], { helmor: false, drovik: true }, 'helmor')).toEqual({ helmor: [], drovik: ['BOTH', 'RDRV'] });
    expect(splitUpdate([both], { helmor: false, drovik: false }, 'helmor')).toEqual({ helmor: [], drovik: [] });
  });
});

describe('switches', () => {
  it('start on for a module any target has an update for, and show the modules eligible drones run', () => {
    expect(initialSwitches([helmorOnly, none])).toEqual({ helmor: true, drovik: false });
    expect(shownModules([runsDrovik])).toEqual(['drovik']);
    expect(shownModules([runsNothing])).toEqual([]);
  });

  it.each([
    ['a primary that gets nobody switches the rest off', [drovikOnly], { helmor: true, drovik: true }, 'drovik', { helmor: false, drovik: true }],
    ['primary getting nobody keeps itself on', [runsDrovik], { helmor: true, drovik: true }, 'helmor', { helmor: true, drovik: false }],
    ['an idle non-primary module goes off', [helmorOnly, none], { helmor: true, drovik: true }, 'helmor', { helmor: true, drovik: false }],
    ['both kept when both get drones', [helmorOnly, drovikOnly], { helmor: true, drovik: true }, 'helmor', { helmor: true, drovik: true }],
  ] as const)('%s', (_name, drones, switches, primary, expected) => {
    expect(pruneSwitches(drones, switches, primary)).toEqual(expected);
  });
});
