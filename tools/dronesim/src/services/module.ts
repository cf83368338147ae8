// A module's state service on port 8000 (the navigation module): its page and
// /api/state with the module's status.
import { html, json, type ServiceDefinition } from "./service.js";

export const moduleService: ServiceDefinition = {
  name: "module",
  routes: [
    {
      path: "/",
      handle: ({ drone }) =>
        html(`<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Drovik ${drone.id}</title></head>\n<body><h1>Drovik</h1><p>${drone.profile.module.status}</p></body></html>\n`),
    },
    {
      path: "/api/state",
      handle: ({ drone }) =>
        json({
          status: drone.profile.module.status,
          module: "drovik",
          version: drone.profile.module.version,
          mission: drone.profile.flight.pattern === "survey" ? "survey" : "idle",
          uptime_s: Math.floor(drone.uptimeS()),
        }),
    },
  ],
};
