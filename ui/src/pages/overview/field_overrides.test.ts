import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dropExpired, NO_OVERRIDES, pageFleet, setOverride } from './field_overrides';
import { testDrone } from './test_drones';
import { useFieldOverrides } from './use_field_overrides';

const one = testDrone(1, ['wifi:10.0.0.1']);
const two = testDrone(2, ['wifi:10.0.0.2']);

describe('field overrides', () => {
  it('lay their fields over the record until 20 s have passed', () => {
    let overrides = setOverride(NO_OVERRIDES, one.uuid, { sdLocked: true }, 1_000);
    overrides = setOverride(overrides, two.uuid, { pubAddr: 'open.example.net' }, 5_000);
    const [first, second] = pageFleet([one, two], new Set(), overrides);
    expect(first?.sdLocked).toBe(true);
    expect(second?.pubAddr).toBe('open.example.net');
    expect(first?.uuid).toBe(one.uuid);

    expect(dropExpired(overrides, 20_999)).toBe(overrides);
    const later = dropExpired(overrides, 21_000);
    expect([...later.keys()]).toEqual([two.uuid]);
    expect(pageFleet([one, two], new Set(), later)[0]).toBe(one);
  });

  it('merge a second action on the same drone and restart its time', () => {
    let overrides = setOverride(NO_OVERRIDES, one.uuid, { sdLocked: true }, 0);
    overrides = setOverride(overrides, one.uuid, { password: true }, 15_000);
    expect(overrides.get(one.uuid)).toEqual({ fields: { sdLocked: true, password: true }, setAt: 15_000 });
    expect(dropExpired(overrides, 30_000).size).toBe(1);
  });

  it('leave hidden drones out of the page list', () => {
    expect(pageFleet([one, two], new Set([one.uuid]), NO_OVERRIDES)).toEqual([two]);
  });

  describe('on the page', () => {
    afterEach(() => vi.useRealTimers());

    it('are dropped by the 2.5 s check once expired', () => {
      vi.useFakeTimers();
      const { result } = renderHook(() => useFieldOverrides());
      act(() => result.current.override(one.uuid, { sdLocked: true }));
      act(() => vi.advanceTimersByTime(17_500));
      expect(result.current.overrides.size).toBe(1);
      act(() => vi.advanceTimersByTime(2_500));
      expect(result.current.overrides.size).toBe(0);
    });
  });
});
