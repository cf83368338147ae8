import { describe, expect, it } from 'vitest';
import { droneFixture } from '../../components/drone/testing/drone_fixture';
import { trajectoryPoints, trajectoryPolylines } from './trajectory';

const STEP_AT_8_MS = 40 / 111320;

describe('trajectory points', () => {
  it.each([
    ['hovering at 5 m', { altitudeM: 5 }],
    ['without an altitude', { altitudeM: null }],
    ['offline in the air', { status: 'offline' as const, altitudeM: 120 }],
  ])('none %s', (_, changes) => {
    expect(trajectoryPoints(droneFixture(changes))).toEqual([]);
  });

  it('at 6 m, no speed, heading 0: 13 points from 12 steps south up to the drone', () => {
    const drone = droneFixture({ altitudeM: 6, speedMs: null, headingDeg: 0, lat: 50.45, lng: 30.52 });
    const points = trajectoryPoints(drone);
    expect(points).toHaveLength(13);
    expect(points.at(-1)).toEqual([30.52, 50.45]);
    const [lng, lat] = points[0] ?? [];
    expect(lat).toBeCloseTo(50.45 - 12 * STEP_AT_8_MS, 12);
    // The sideways wave: east of the track at the start for heading 0.
    expect(lng).toBeCloseTo(30.52 + Math.sin(4) * STEP_AT_8_MS * 0.6, 12);
  });

  it('runs back against the heading, scaled by the speed', () => {
    const points = trajectoryPoints(droneFixture({ headingDeg: 90, speedMs: 16, lat: 50, lng: 30 }));
    const [lng, lat] = points[0] ?? [];
    expect(lng).toBeCloseTo(30 - 12 * 2 * STEP_AT_8_MS, 12);
    expect(lat).toBeCloseTo(50 - Math.sin(4) * 2 * STEP_AT_8_MS * 0.6, 12);
  });
});

describe('trajectory polylines', () => {
  it('projects each flying drone to pixels with one decimal and skips the rest', () => {
    const flying = droneFixture({ uuid: 'a', altitudeM: 30 });
    const landed = droneFixture({ uuid: 'b', altitudeM: 2 });
    const lines = trajectoryPolylines([landed, flying], ([lng, lat]) => ({ x: lng * 10.04, y: -lat * 3 }));
    expect(lines).toHaveLength(1);
    const pairs = (lines[0] ?? '').split(' ');
    expect(pairs).toHaveLength(13);
    expect(pairs.at(-1)).toBe(`${(30.52 * 10.04).toFixed(1)},${(-50.45 * 3).toFixed(1)}`);
    expect(pairs.every((pair) => /^-?\d+\.\d,-?\d+\.\d$/.test(pair))).toBe(true);
  });
});
