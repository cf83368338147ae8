import {
  BatteryMedium,
  Cloud,
  Cpu,
  Gamepad2,
  KeyRound,
  Link,
  Map as MapIcon,
  Package,
  Plane,
  Satellite,
  Settings,
  SlidersHorizontal,
  Users,
  type LucideIcon,
} from 'lucide-react';
import type { EventKind, EventLevel } from '../../cloud/feed_event';

const KIND_ICONS: Readonly<Record<EventKind, LucideIcon>> = {
  config: SlidersHorizontal,
  build: Package,
  maps: MapIcon,
  device: Cpu,
  link: Link,
  starlink: Satellite,
  battery: BatteryMedium,
  flight: Plane,
  control: Gamepad2,
  auth: KeyRound,
  member: Users,
  cloud: Cloud,
  system: Settings,
};

/** The glyph of a feed event's kind, coloured by its level (class `kind-icon--{level}`). */
export function KindIcon({ kind, level, size = 16 }: { kind: EventKind; level: EventLevel; size?: number }) {
  const Icon = KIND_ICONS[kind];
  return (
    <span className={`kind-icon kind-icon--${level}`} aria-hidden="true">
      <Icon size={size} />
    </span>
  );
}
