// Shared bits of the tests: a plain HTTP GET that reports failures as values,
// and loopback addresses and a port that other programs are unlikely to use.
import { request } from "node:http";
import { connect } from "node:net";

export type GetResult = { status: number; body: Buffer; ms: number } | { error: string; ms: number };

export function get(host: string, port: number, path: string, timeoutMs = 2000, maxBytes = Infinity): Promise<GetResult> {
  const started = performance.now();
  const ms = () => performance.now() - started;
  return new Promise((resolve) => {
    const req = request({ host, port, path, agent: false }, (res) => {
      const chunks: Buffer[] = [];
      let size = 0;
      res.on("data", (c: Buffer) => {
        chunks.push(c);
        size += c.length;
        if (size >= maxBytes) {
          req.destroy();
          resolve({ error: `read ${size} bytes`, ms: ms() });
        }
      });
      res.on("end", () => resolve({ status: res.statusCode ?? 0, body: Buffer.concat(chunks), ms: ms() }));
      res.on("error", (e: NodeJS.ErrnoException) => resolve({ error: e.code ?? e.message, ms: ms() }));
    });
    req.setTimeout(timeoutMs, () => {
      req.destroy();
      resolve({ error: "timeout", ms: ms() });
    });
    req.on("error", (e: NodeJS.ErrnoException) => resolve({ error: e.code ?? e.message, ms: ms() }));
    req.end();
  });
}

export function bodyOf(r: GetResult): string {
  if ("error" in r) throw new Error(`request failed: ${r.error}`);
  return r.body.toString("utf8");
}

/** A port in the dynamic range, different per test process. */
export function testPort(): number {
  return 20000 + ((process.pid * 7919 + Date.now()) % 30000);
}

/** How a raw exchange ended: the bytes received and whether the drone closed, reset or kept silent. */
export function rawGet(host: string, port: number, path: string, timeoutMs = 1000): Promise<{ data: string; end: "fin" | "reset" | "timeout" | "refused" }> {
  return new Promise((resolve) => {
    const socket = connect({ host, port });
    let data = "";
    const finish = (end: "fin" | "reset" | "timeout" | "refused") => {
      clearTimeout(timer);
      socket.destroy();
      resolve({ data, end });
    };
    const timer = setTimeout(() => finish("timeout"), timeoutMs);
    socket.on("connect", () => socket.write(`GET ${path} HTTP/1.1\r\nHost: drone\r\nConnection: close\r\n\r\n`));
    socket.on("data", (d: Buffer) => (data += d.toString("latin1")));
    socket.on("end", () => finish("fin"));
    socket.on("error", (e: NodeJS.ErrnoException) => finish(e.code === "ECONNREFUSED" ? "refused" : "reset"));
  });
}

export type Answer = { status: number; body: string; type: string; raw: Buffer };

/**
 * One request with a method, a body and the client's own address (another
 * loopback address stands for another computer). Failures throw.
 */
export function fetchText(
  host: string,
  port: number,
  path: string,
  opts: { method?: string; body?: string; from?: string; timeoutMs?: number } = {},
): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const req = request(
      { host, port, path, method: opts.method ?? "GET", agent: false, ...(opts.from ? { localAddress: opts.from } : {}) },
      (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (c: Buffer) => chunks.push(c));
        res.on("end", () => {
          const raw = Buffer.concat(chunks);
          resolve({ status: res.statusCode ?? 0, body: raw.toString("utf8"), type: String(res.headers["content-type"] ?? ""), raw });
        });
        res.on("error", reject);
      },
    );
    req.setTimeout(opts.timeoutMs ?? 3000, () => req.destroy(new Error("timeout")));
    req.on("error", reject);
    req.end(opts.body);
  });
}

/** Polls until `check` passes or the time is up; the last failure is thrown. */
export async function eventually(check: () => Promise<void> | void, timeoutMs = 3000, stepMs = 50): Promise<void> {
  const until = performance.now() + timeoutMs;
  for (;;) {
    try {
      await check();
      return;
    } catch (e) {
      if (performance.now() > until) throw e;
      await new Promise((r) => setTimeout(r, stepMs));
    }
  }
}
