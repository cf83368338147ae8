// Records of `list_drones` as the core writes them.

export type Medium = 'ethernet' | 'wifi' | 'public' | 'unknown';

export interface DroneRoute {
  address: string;
  latency_ms: number;
  reachable: boolean;
  iface: string;
  medium: Medium;
}

export interface DiscoveredDrone {
  hkey: string;
  routes: DroneRoute[];
  online: boolean;
  last_seen_s: number;
}

export interface FleetScan {
  subnets: string[];
  drones: DiscoveredDrone[];
}
