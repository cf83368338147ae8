// The services a simulated drone can run, with their usual ports: the drone
// agent, the on-board web service and a module's state service.
export const SERVICE_NAMES = ["agent", "web", "module"] as const;
export type ServiceName = (typeof SERVICE_NAMES)[number];

export const DEFAULT_PORTS: Record<ServiceName, number> = {
  agent: 5050,
  web: 8080,
  module: 8000,
};

/** What a drone runs when its scenario does not say. */
export const DEFAULT_SERVICES: readonly ServiceName[] = ["agent", "web"];
