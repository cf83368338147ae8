// One listening socket: one service of one drone on one of its addresses.
// Binding each address on its own (never the wildcard) is what makes a drone
// answer only where it really lives.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { Drone } from "./drone.js";
import { actOut, faultActs, sleep, type Outcome } from "./faults.js";
import { applyForm } from "./forms.js";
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

/** The asking computer's address, IPv4 written plainly even when it arrives mapped into IPv6. */
function remoteOf(req: IncomingMessage): string {
  const a = req.socket.remoteAddress ?? "";
  return a.startsWith("::ffff:") && a.includes(".") ? a.slice(7) : a;
}

const LOGGED_BODY = 4096;
const DRIP_PIECES = 10;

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
  const sent = body && body.length > 0 ? { body: body.subarray(0, LOGGED_BODY).toString("utf8") } : {};
  const fault = drone.takeFault(path, address);
  const faultNote = fault ? { fault: fault.mode, delay_ms: fault.delayMs } : {};

  const gone = new AbortController();
  res.on("close", () => gone.abort());

  if (fault && fault.delayMs > 0 && !(await sleep(fault.delayMs, gone.signal))) {
    done("gone", { ...faultNote, ...sent });
    return;
  }
  const cut = fault && fault.mode !== "answer" && fault.mode !== "truncate" ? fault.mode : null;
  const acts = faultActs(fault);
  if (cut && !acts) {
    done(actOut(cut, req, res, fault!.contentType), { ...faultNote, ...sent });
    return;
  }

  let reply: Reply;
  const found = findRoute(def, path);
  if (!acts) {
    // The drone answers without doing anything: only the fault's status and body.
    reply = { status: fault!.status ?? 200, contentType: fault!.contentType, body: fault!.body ?? "" };
  } else if (body === null) {
    reply = { status: 413, contentType: "text/plain", body: "request body too large\n" };
  } else if (!found) {
    reply = { status: 404, contentType: "text/plain", body: "not found\n" };
  } else if (!(found.route.methods ?? ["GET"]).includes(method)) {
    reply = { status: 405, contentType: "text/plain", body: "method not allowed\n" };
  } else {
    const ctx = { drone, service: def.name, address, remote: remoteOf(req), method, path, rawUrl: req.url ?? "/", query: url.searchParams, body };
    reply = await found.route.handle(ctx, found.match);
  }
  // The drone's own follow-up (a reboot) starts once the exchange is over, however it ends.
  let afterDone = false;
  const runAfter = () => {
    if (afterDone || !reply.after) return;
    afterDone = true;
    reply.after();
  };
  res.on("close", runAfter);

  if (cut) {
    done(actOut(cut, req, res, fault!.contentType), { ...faultNote, effects: true, ...sent });
    return;
  }
  let formNote = {};
  if (fault) {
    let replaced = fault.body ?? reply.body;
    let contentType = fault.contentType ?? reply.contentType;
    if (fault.form) {
      const formed = applyForm(fault.form, typeof reply.body === "string" ? Buffer.from(reply.body) : reply.body, fault.members);
      if ("error" in formed) {
        log.write("error", { drone: drone.id, service: def.name, path, message: formed.error });
      } else {
        replaced = formed.body;
        contentType = fault.contentType ?? formed.contentType ?? contentType;
        formNote = { form: fault.form };
      }
    }
    const changed = replaced !== reply.body;
    reply = { ...reply, status: fault.status ?? reply.status, contentType, body: replaced, ...(changed ? { stream: undefined } : {}) };
  }
  if (res.destroyed) {
    done("gone", { ...faultNote, ...sent });
    return;
  }
  const status = reply.status ?? 200;
  const contentType = reply.contentType ?? "text/plain; charset=utf-8";
  if (reply.stream && fault?.mode !== "truncate") {
    res.writeHead(status, { ...reply.headers, "content-type": contentType });
    reply.stream(res);
    done("streamed", { status, ...faultNote, ...sent });
    return;
  }
  const payload = typeof reply.body === "string" ? Buffer.from(reply.body, "utf8") : reply.body;
  res.writeHead(status, { ...reply.headers, "content-type": contentType, "content-length": String(payload.length) });
  const note = { status, bytes: payload.length, ...faultNote, ...formNote, ...sent };
  if (fault?.mode === "truncate") {
    // The whole length is announced, half of it comes, then the connection ends.
    res.write(payload.subarray(0, Math.floor(payload.length / 2)), () => req.socket.destroy());
    done("truncated", note);
    return;
  }
  if (fault?.bodyMs !== undefined && payload.length > 1) {
    const piece = Math.ceil(payload.length / DRIP_PIECES);
    for (let at = 0; at < payload.length; at += piece) {
      if (at > 0 && !(await sleep(fault.bodyMs / DRIP_PIECES, gone.signal))) {
        done("gone", note);
        return;
      }
      res.write(payload.subarray(at, at + piece));
    }
    res.end();
  } else {
    res.end(payload);
  }
  done("answered", note);
}
