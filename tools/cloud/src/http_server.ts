// The HTTP side: loopback only, CORS for the interface's origins, JSON in
// and out, the token on every data call, and a few portal pages.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { accountRoutes } from "./accounts.js";
import { openDb } from "./db.js";
import { smtpMailer } from "./mailer.js";
import { Body, HttpError, Query, badRequest, notAuthorised } from "./input.js";
import { portalPage } from "./portal.js";
import { Service, type Answer, type Call, type Route } from "./service.js";
import { ServiceLog, type Sink } from "./service_log.js";
import { workspaceRoutes } from "./workspaces.js";
import { workspaceDataRoutes } from "./workspace_data.js";

export const API_PREFIX = "/api/v1/";
export const BODY_LIMIT = 1024 * 1024;
export const DEFAULT_MAIL_FROM = "KALVERON Vuvi <no-reply@localhost>";
/** How long the health check waits for the database. */
const HEALTH_TIMEOUT_MS = 2000;
export const TOKEN_HEADER = "x-vuvi-token";

export interface CloudOptions {
  /** SQLite file, ":memory:", or a postgres:// URL. */
  db: string;
  /** SMTP server the messages to people go through (smtp://... or smtps://...); none: they are log lines only. */
  smtp?: string | null;
  /** The sender of those messages. */
  mailFrom?: string;
  /** Portal pages' base URL; by default this server's own /portal. */
  portalBase?: string | null;
  logFile?: string | null;
  /** Where log lines go besides the log file; null for nowhere. */
  stdout?: Sink | null;
  now?: () => number;
  /** Origins allowed besides the interface's own. */
  extraOrigins?: string[];
  /** Public drones may have private-range addresses (a lab's or a demo's drone networks). */
  allowPrivateDrones?: boolean;
}

/** The desktop window's origin and the development servers on loopback. */
export function originAllowed(origin: string, extra: readonly string[] = []): boolean {
  if (origin === "vuvi://app" || extra.includes(origin)) return true;
  return /^http:\/\/(localhost|127\.\d{1,3}\.\d{1,3}\.\d{1,3}|\[::1\])(:\d{1,5})?$/.test(origin);
}

/** A Host header naming anything but loopback is a page on another name (DNS rebinding): refused. */
function hostAllowed(host: string | undefined): boolean {
  if (host === undefined) return true;
  return /^(localhost|127\.\d{1,3}\.\d{1,3}\.\d{1,3}|\[::1\])(:\d{1,5})?$/i.test(host);
}

export function isLoopbackHost(host: string): boolean {
  if (host === "localhost" || host === "::1") return true;
  const m = /^127\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
  return m !== null && m.slice(1).every((p) => Number(p) <= 255);
}

interface Compiled {
  route: Route;
  pattern: RegExp;
  names: string[];
}

function compile(route: Route): Compiled {
  const names: string[] = [];
  const source = route.path
    .split(/(\{[a-z]+\})/)
    .map((part) => {
      const m = /^\{([a-z]+)\}$/.exec(part);
      if (!m) return part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
      names.push(m[1]!);
      return "([^/]+)";
    })
    .join("");
  return { route, pattern: new RegExp(`^${source}$`), names };
}

class BodyTooLarge extends Error {}

/**
 * The path and query of a request target. Only origin-form ("/path?query")
 * is served; anything else ("*", "http://host/...") or a target the URL
 * parser refuses is null. "//x" stays a path here, never a host.
 */
export function requestTarget(target: string): URL | null {
  if (!target.startsWith("/")) return null;
  try {
    return new URL(`http://loopback${target}`);
  } catch {
    return null;
  }
}

function readBody(req: IncomingMessage, limit: number): Promise<string> {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers["content-length"]);
    if (Number.isFinite(declared) && declared > limit) return reject(new BodyTooLarge());
    const chunks: Buffer[] = [];
    let size = 0;
    let over = false;
    req.on("data", (c: Buffer) => {
      if (over) return;
      size += c.length;
      if (size > limit) {
        over = true;
        chunks.length = 0;
        reject(new BodyTooLarge());
        return;
      }
      chunks.push(c);
    });
    req.on("end", () => {
      if (!over) resolve(Buffer.concat(chunks).toString("utf8"));
    });
    // A client that goes away mid-body sent a bad request, not a fault of ours.
    const cut = () => reject(badRequest("the body did not arrive whole"));
    req.on("error", cut);
    req.on("close", () => {
      if (!req.complete) cut();
    });
  });
}

export class CloudServer {
  readonly service: Service;
  readonly log: ServiceLog;
  private readonly routes: Compiled[];
  private readonly server: Server;
  private readonly extraOrigins: string[];
  private readonly fixedPortal: boolean;

  constructor(opts: CloudOptions) {
    const now = opts.now ?? Date.now;
    this.log = new ServiceLog(
      now,
      { stdout: opts.stdout === undefined ? (l) => void process.stdout.write(l) : opts.stdout, file: opts.logFile ?? null },
      opts.smtp ? smtpMailer(opts.smtp, opts.mailFrom ?? DEFAULT_MAIL_FROM) : null,
    );
    this.fixedPortal = Boolean(opts.portalBase);
    this.service = new Service({
      db: openDb(opts.db),
      log: this.log,
      now,
      portalBase: opts.portalBase || "http://127.0.0.1:8731/portal",
      allowPrivateDrones: opts.allowPrivateDrones ?? false,
    });
    this.extraOrigins = opts.extraOrigins ?? [];
    this.routes = [...accountRoutes(this.service), ...workspaceRoutes(this.service), ...workspaceDataRoutes(this.service)].map(compile);
    this.server = createServer((req, res) => {
      // The last line of defence: whatever a request does, the server goes on serving.
      this.handle(req, res).catch((e: unknown) => this.fault(req, res, e));
    });
  }

  async listen(host: string, port: number): Promise<{ host: string; port: number; url: string }> {
    // A database that cannot be reached or brought up to date stops the start with the reason.
    await this.service.db.ready;
    await new Promise<void>((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(port, host, () => {
        this.server.off("error", reject);
        resolve();
      });
    });
    const addr = this.server.address() as AddressInfo;
    const url = `http://${addr.family === "IPv6" ? `[${addr.address}]` : addr.address}:${addr.port}`;
    if (!this.fixedPortal) this.service.portalBase = `${url}/portal`;
    return { host: addr.address, port: addr.port, url };
  }

  async close(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
    await this.service.db.close();
    this.log.close();
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const started = performance.now();
    const method = req.method ?? "GET";
    const target = req.url ?? "/";
    const url = requestTarget(target);
    const path = url ? url.pathname : target;
    const done = (status: number) =>
      this.safeLog("http", { method, path, status, ms: Math.round(performance.now() - started) });

    res.setHeader("Vary", "Origin");
    res.setHeader("Cache-Control", "no-store");
    res.setHeader("X-Content-Type-Options", "nosniff");
    const origin = req.headers.origin;
    if (!hostAllowed(req.headers.host)) return done(this.json(res, 403, { error: "host not allowed" }));
    if (origin !== undefined) {
      if (!originAllowed(origin, this.extraOrigins)) return done(this.json(res, 403, { error: "origin not allowed" }));
      res.setHeader("Access-Control-Allow-Origin", origin);
    }
    if (!url) return done(this.json(res, 400, { error: "the request target must be a path" }));
    if (method === "OPTIONS") {
      res.setHeader("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      res.setHeader("Access-Control-Allow-Headers", "Content-Type, X-Vuvi-Token");
      res.setHeader("Access-Control-Max-Age", "600");
      if (req.headers["access-control-request-private-network"] === "true") res.setHeader("Access-Control-Allow-Private-Network", "true");
      res.writeHead(204).end();
      return done(204);
    }

    try {
      if (path === "/healthz") {
        if (method !== "GET") {
          res.setHeader("Allow", "GET, OPTIONS");
          return done(this.json(res, 405, { error: `${method} is not allowed here` }));
        }
        return done(await this.health(res));
      }
      if (path === "/portal" || path.startsWith("/portal/")) {
        const body = method === "POST" ? await readBody(req, BODY_LIMIT) : "";
        const page = await portalPage(this.service, method, path.slice("/portal".length) || "/", url.searchParams, body, (route, b) =>
          this.dispatchOpen(route, b, req.socket.remoteAddress ?? ""),
        );
        res.setHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
        res.writeHead(page.status, { "Content-Type": "text/html; charset=utf-8" }).end(page.html);
        return done(page.status);
      }
      if (!path.startsWith(API_PREFIX)) return done(this.json(res, 404, { error: "not found" }));
      const rest = path.slice(API_PREFIX.length);
      const matches = this.routes
        .map((c) => ({ c, m: c.pattern.exec(rest) }))
        .filter((x): x is { c: Compiled; m: RegExpExecArray } => x.m !== null);
      if (!matches.length) return done(this.json(res, 404, { error: `no such call: ${path}` }));
      const hit = matches.find((x) => x.c.route.method === method);
      if (!hit) {
        res.setHeader("Allow", [...new Set(matches.map((x) => x.c.route.method)), "OPTIONS"].join(", "));
        return done(this.json(res, 405, { error: `${method} is not allowed here` }));
      }
      const params: Record<string, string> = {};
      hit.c.names.forEach((n, i) => {
        try {
          params[n] = decodeURIComponent(hit.m[i + 1]!);
        } catch {
          throw badRequest(`the path part ${n} is not properly encoded`);
        }
      });

      let text = "";
      if (method === "POST") {
        text = await readBody(req, BODY_LIMIT);
        const type = req.headers["content-type"] ?? "";
        if (text.trim() !== "" && !/^application\/json\s*(;|$)/i.test(type))
          return done(this.json(res, 415, { error: "send the body as JSON with Content-Type application/json" }));
      }
      const token = typeof req.headers[TOKEN_HEADER] === "string" && req.headers[TOKEN_HEADER] !== "" ? (req.headers[TOKEN_HEADER] as string) : null;
      const account = await this.service.accountByToken(token);
      if (!hit.c.route.open && !account) throw notAuthorised();
      const call: Call = {
        method,
        path,
        params,
        query: new Query(url.searchParams),
        body: Body.parse(text),
        token,
        account,
        remote: req.socket.remoteAddress ?? "",
      };
      const answer: Answer = await hit.c.route.handler(call);
      return done(this.json(res, answer.status ?? 200, answer.body));
    } catch (e) {
      if (e instanceof BodyTooLarge) {
        res.setHeader("Connection", "close");
        const status = this.json(res, 413, { error: `the body is larger than ${BODY_LIMIT} bytes` });
        req.resume();
        return done(status);
      }
      if (e instanceof HttpError) {
        for (const [name, value] of Object.entries(e.headers)) res.setHeader(name, value);
        return done(this.json(res, e.status, { error: e.code, ...e.extra }));
      }
      this.safeLog("error", { method, path, message: e instanceof Error ? (e.stack ?? e.message) : String(e) });
      return done(this.json(res, 500, { error: "internal error" }));
    }
  }

  /** A failure outside the request's own error handling: logged and answered if still possible. */
  private fault(req: IncomingMessage, res: ServerResponse, e: unknown): void {
    this.safeLog("error", { method: req.method ?? "", path: req.url ?? "", message: e instanceof Error ? (e.stack ?? e.message) : String(e) });
    try {
      if (!res.headersSent) this.json(res, 500, { error: "internal error" });
      else res.destroy();
    } catch {
      res.destroy();
    }
  }

  /** 200 when the database answers within HEALTH_TIMEOUT_MS, else 503: what a load balancer or systemd watchdog asks. */
  private async health(res: ServerResponse): Promise<number> {
    let timer: NodeJS.Timeout | undefined;
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error("no answer")), HEALTH_TIMEOUT_MS);
    });
    try {
      await Promise.race([this.service.db.ping(), late]);
      return this.json(res, 200, { status: "ok", db: this.service.db.engine });
    } catch {
      return this.json(res, 503, { error: "database unavailable", db: this.service.db.engine });
    } finally {
      clearTimeout(timer);
    }
  }

  /** An account call made on behalf of a portal page (the reset form), counted for the client that sent the form. */
  private async dispatchOpen(path: string, body: Record<string, unknown>, remote: string): Promise<{ status: number; body: Record<string, unknown> }> {
    const c = this.routes.find((r) => r.route.open && r.route.method === "POST" && r.route.path === path);
    if (!c) throw new Error(`no open call ${path}`);
    try {
      const a = await c.route.handler({
        method: "POST",
        path: API_PREFIX + path,
        params: {},
        query: new Query(new URLSearchParams()),
        body: new Body(body),
        token: null,
        account: null,
        remote,
      });
      return { status: a.status ?? 200, body: a.body as Record<string, unknown> };
    } catch (e) {
      if (e instanceof HttpError) return { status: e.status, body: { error: e.code } };
      throw e;
    }
  }

  private json(res: ServerResponse, status: number, body: unknown): number {
    const text = JSON.stringify(body ?? {});
    res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(text) }).end(text);
    return status;
  }

  private safeLog(what: string, fields: Record<string, string | number>): void {
    try {
      this.log.write(what, fields);
    } catch {
      // A full disk must not take the answers down with it.
    }
  }
}
