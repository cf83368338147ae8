// The drone agent on port 5050: identity key and network interfaces. The
// lock, power, install and liveness paths join this table later.
import { renderIfconfig } from "../ifconfig.js";
import { text, type ServiceDefinition } from "./service.js";

export const agentService: ServiceDefinition = {
  name: "agent",
  routes: [
    {
      path: "/hkey",
      handle: ({ drone }) => {
        const body = drone.hkeyBody();
        // An agent that writes a login page says so in its content type too.
        return drone.keyForm === "html" ? { contentType: "text/html; charset=utf-8", body } : text(body);
      },
    },
    {
      path: "/ifconfig",
      handle: ({ drone }) => text(renderIfconfig(drone.hkey, drone.interfaces(), drone.config.ifconfig, drone.uptimeS())),
    },
  ],
};
