import type { DroneRecord } from '../../fleet/drone_record';

// The trajectory is a drawn estimate of the last minute of flight, not a
// recorded track: 13 points back along the heading, with a gentle sideways
// wave so that it reads as a path.

const METRES_PER_DEGREE = 111_320;
/** At or below this altitude a drone counts as on the ground. */
const GROUND_ALTITUDE_M = 5;
const ASSUMED_SPEED_MS = 8;
const STEP_SECONDS = 5;
const STEPS = 12;
const WAVE = 0.6;

/** Longitude, latitude. */
export type LngLat = readonly [number, number];

export type TrajectoryInput = Pick<DroneRecord, 'status' | 'altitudeM' | 'headingDeg' | 'speedMs' | 'lat' | 'lng'>;

/** The points from about a minute back to the drone's position; none on the ground or offline. */
export function trajectoryPoints(drone: TrajectoryInput): LngLat[] {
  if (drone.status === 'offline' || (drone.altitudeM ?? 0) <= GROUND_ALTITUDE_M) return [];
  const theta = ((drone.headingDeg ?? 0) * Math.PI) / 180;
  const step = ((drone.speedMs ?? ASSUMED_SPEED_MS) * STEP_SECONDS) / METRES_PER_DEGREE;
  const points: LngLat[] = [];
  for (let n = STEPS; n >= 0; n -= 1) {
    const aside = Math.sin(n / 3) * step * WAVE;
    const back = step * n;
    points.push([
      drone.lng - Math.sin(theta) * back + Math.cos(theta) * aside,
      drone.lat - Math.cos(theta) * back - Math.sin(theta) * aside,
    ]);
  }
  return points;
}

export interface ScreenPoint {
  x: number;
  y: number;
}

/**
 * The `points` attribute of one polyline per drone whose trajectory has more
 * than one point, projected to screen pixels with one decimal.
 */
export function trajectoryPolylines(
  drones: readonly TrajectoryInput[],
  project: (point: LngLat) => ScreenPoint,
): string[] {
  const lines: string[] = [];
  for (const drone of drones) {
    const points = trajectoryPoints(drone);
    if (points.length < 2) continue;
    lines.push(
      points
        .map((point) => {
          const { x, y } = project(point);
          return `${x.toFixed(1)},${y.toFixed(1)}`;
        })
        .join(' '),
    );
  }
  return lines;
}
