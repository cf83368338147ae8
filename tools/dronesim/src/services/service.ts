// What a drone service is: a port and a table of routes. Each service (agent,
// on-board web service, module service) is one file that exports a
// ServiceDefinition; http_server.ts serves any of them.
import type { ServerResponse } from "node:http";
import type { Drone } from "../drone.js";
import type { ServiceName } from "./names.js";

export interface RequestContext {
  drone: Drone;
  service: ServiceName;
  /** The drone address the request arrived on. */
  address: string;
  /** The asking computer's address. */
  remote: string;
  method: string;
  /** Path without the query. */
  path: string;
  /** The request target exactly as sent (path and query, still encoded). */
  rawUrl: string;
  query: URLSearchParams;
  body: Buffer;
}

export interface Reply {
  status?: number;
  contentType?: string;
  headers?: Record<string, string>;
  body: string | Buffer;
  /** An answer without a length that goes on (the camera stream); `body` is what a fault form would work on. */
  stream?: (res: ServerResponse) => void;
  /** Runs once the exchange is over, answered or not (a reboot starts after its answer has gone out). */
  after?: () => void;
}

export interface Route {
  /** Methods the route takes; GET when left out. */
  methods?: readonly string[];
  /** An exact path, or a pattern for paths with parameters. */
  path: string | RegExp;
  handle(ctx: RequestContext, match: RegExpMatchArray | null): Reply | Promise<Reply>;
}

export interface ServiceDefinition {
  name: ServiceName;
  routes: readonly Route[];
}

export function findRoute(def: ServiceDefinition, path: string): { route: Route; match: RegExpMatchArray | null } | null {
  for (const route of def.routes) {
    if (typeof route.path === "string") {
      if (route.path === path) return { route, match: null };
    } else {
      const match = path.match(route.path);
      if (match) return { route, match };
    }
  }
  return null;
}

export function text(body: string, status = 200): Reply {
  return { status, contentType: "text/plain; charset=utf-8", body };
}

export function json(value: unknown, status = 200): Reply {
  return { status, contentType: "application/json", body: JSON.stringify(value) + "\n" };
}

export function html(body: string, status = 200): Reply {
  return { status, contentType: "text/html; charset=utf-8", body };
}
