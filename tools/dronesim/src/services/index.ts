// Every service a drone can run, by name.
import { agentService } from "./agent.js";
import type { ServiceName } from "./names.js";
import type { ServiceDefinition } from "./service.js";

export { DEFAULT_PORTS, SERVICE_NAMES, type ServiceName } from "./names.js";

export const SERVICES: Record<ServiceName, ServiceDefinition> = {
  agent: agentService,
};
