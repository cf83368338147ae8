// One listening socket: one service of one drone on one of its addresses.
// Binding each address on its own (never the wildcard) is what makes a drone
// answer only where it really lives.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { Drone } from "./drone.js";
import { actOut, sleep, type Outcome } from "./faults.js";
import type { RequestLog } from "./request_log.js";
import { findRoute, type Reply, type ServiceDefinition } from "./services/service.js";

const MAX_REQUEST_BODY = 1024 * 1024;

function hostPort(address: string | undefined, port: number | undefined): string {
  if (!address) return "?";
  return address.includes(":") ? `[${address}]:${port}` : `${address}:${port}`;
}

function readBody(req: IncomingMessage): Promise<Buffer | null> {
  return new Promise((resolve) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (c: Buffer) => {
      size += c.length;
      if (size <= MAX_REQUEST_BODY) chunks.push(c);
    });
    req.on("end", () => resolve(size > MAX_REQUEST_BODY ? null : Buffer.concat(chunks)));
    req.on("error", () => resolve(null));
  });
}

export function createDroneServer(drone: Drone, address: string, def: ServiceDefinition, log: RequestLog): Server {
  const server = createServer({ keepAliveTimeout: 5000 }, (req, res) => {
    handle(drone, address, def, log, req, res).catch((e: Error) => {
      log.write("error", { drone: drone.id, service: def.name, local: address, message: e.message });
      if (!res.headersSent && !res.destroyed) {
        res.writeHead(500, { "content-type": "text/plain" });
        res.end("simulator error\n");
      }
    });
  });
  server.on("connection", (socket) => {
    drone.noteConnection(address);
    log.write("connect", {
      drone: drone.id,
      service: def.name,
      local: hostPort(socket.localAddress, socket.localPort),
      remote: hostPort(socket.remoteAddress, socket.remotePort),
    });
  });
  // A client may drop a half-sent request at any time; that is its business.
  server.on("clientError", (_err, socket) => socket.destroy());
  return server;
}

async function handle(drone: Drone, address: string, def: ServiceDefinition, log: RequestLog, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const started = performance.now();
  const url = new URL(req.url ?? "/", "http://drone");
  const path = url.pathname;
  const method = req.method ?? "GET";
  const base = {
    drone: drone.id,
    service: def.name,
    local: hostPort(req.socket.localAddress, req.socket.localPort),
    remote: hostPort(req.socket.remoteAddress, req.socket.remotePort),
    method,
    path,
    url: req.url,
  };
  const done = (outcome: Outcome, extra: Record<string, unknown> = {}) =>
    log.write("request", { ...base, outcome, ms: Math.round((performance.now() - started) * 10) / 10, ...extra });

  drone.noteRequest(path);
  const body = await readBody(req);
  const fault = drone.takeFault(path, address);

  const gone = new AbortController();
  res.on("close", () => gone.abort());

  if (fault && fault.delayMs > 0 && !(await sleep(fault.delayMs, gone.signal))) {
    done("gone", { fault: fault.mode, delay_ms: fault.delayMs });
    return;
  }
  if (fault && fault.mode !== "answer") {
    done(actOut(fault.mode, req, res, fault.contentType), { fault: fault.mode, delay_ms: fault.delayMs });
    return;
  }

  let reply: Reply;
  const found = findRoute(def, path);
  if (body === null) {
    reply = { status: 413, contentType: "text/plain", body: "request body too large\n" };
  } else if (!found) {
    reply = { status: 404, contentType: "text/plain", body: "not found\n" };
  } else if (!(found.route.methods ?? ["GET"]).includes(method)) {
    reply = { status: 405, contentType: "text/plain", body: "method not allowed\n" };
  } else {
    reply = await found.route.handle({ drone, service: def.name, address, method, path, query: url.searchParams, body }, found.match);
  }
  if (fault) {
    reply = {
      ...reply,
      status: fault.status ?? reply.status,
      contentType: fault.contentType ?? reply.contentType,
      body: fault.body ?? reply.body,
    };
  }
  if (res.destroyed) {
    done("gone");
    return;
  }
  const payload = typeof reply.body === "string" ? Buffer.from(reply.body, "utf8") : reply.body;
  res.writeHead(reply.status ?? 200, {
    ...reply.headers,
    "content-type": reply.contentType ?? "text/plain; charset=utf-8",
    "content-length": String(payload.length),
  });
  res.end(payload);
  done("answered", { status: reply.status ?? 200, bytes: payload.length, ...(fault ? { fault: "answer", delay_ms: fault.delayMs } : {}) });
}
