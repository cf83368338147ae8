// Every service a drone can run, by name.
import { agentService } from "./agent.js";
import { moduleService } from "./module.js";
import type { ServiceName } from "./names.js";
import type { ServiceDefinition } from "./service.js";
import { webService } from "./web.js";

export { DEFAULT_PORTS, DEFAULT_SERVICES, SERVICE_NAMES, type ServiceName } from "./names.js";

export const SERVICES: Record<ServiceName, ServiceDefinition> = {
  agent: agentService,
  web: webService,
  module: moduleService,
};
