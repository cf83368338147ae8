// The services a simulated drone can run, with their usual ports. The on-board
// web service (8080) and the module service (8000) join this list as they are
// built, each with its own file beside agent.ts.
export const SERVICE_NAMES = ["agent"] as const;
export type ServiceName = (typeof SERVICE_NAMES)[number];

export const DEFAULT_PORTS: Record<ServiceName, number> = {
  agent: 5050,
};
