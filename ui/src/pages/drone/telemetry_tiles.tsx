import {
  ArrowUpDown,
  Clock,
  Compass,
  Cpu,
  Gauge,
  Mountain,
  MoveVertical,
  Rotate3d,
  SlidersHorizontal,
  Thermometer,
  Waves,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import type { DroneRecord } from '../../fleet/drone_record';
import { useT } from '../../i18n/language';
import { TELEMETRY_TILES, tileValue, type TileIcon } from './detail_values';

const ICONS: Readonly<Record<TileIcon, LucideIcon>> = {
  altitude: Mountain,
  speed: Gauge,
  vspeed: ArrowUpDown,
  heading: Compass,
  roll: Rotate3d,
  pitch: MoveVertical,
  throttle: SlidersHorizontal,
  voltage: Zap,
  current: Waves,
  temperature: Thermometer,
  cpu: Cpu,
  time: Clock,
};

/** The telemetry summary: twelve tiles of icon, label, value and unit. */
export function TelemetryTiles({ record }: { record: DroneRecord }) {
  const t = useT();
  return (
    <ul className="telemetry-tiles">
      {TELEMETRY_TILES.map((tile) => {
        const Icon = ICONS[tile.icon];
        return (
          <li key={tile.key} className="telemetry-tile">
            <span className="telemetry-tile__label">
              <Icon size={13} aria-hidden="true" />
              {t(tile.key)}
            </span>
            <span className="telemetry-tile__reading">
              <span className="telemetry-tile__value">{tileValue(tile, record)}</span>
              <span className="telemetry-tile__unit">{tile.unit}</span>
            </span>
          </li>
        );
      })}
    </ul>
  );
}
