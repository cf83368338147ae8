// Fault switches: how a drone misbehaves on one path. A fault is looked up per
// request by path; `count` limits it to the first N matching requests, `on`
// to some of the drone's addresses.
import type { IncomingMessage, ServerResponse } from "node:http";

export const FAULT_MODES = ["answer", "hang", "close", "reset", "endless"] as const;
export type FaultMode = (typeof FAULT_MODES)[number];

export interface Fault {
  /** Wait this long before the mode acts (a slow answer when the mode is "answer"). */
  delayMs: number;
  /**
   * answer: reply (with the overrides below, if any);
   * hang: take the request and never reply;
   * close: close the connection without a reply;
   * reset: abort the connection with a TCP reset;
   * endless: start a body that never ends.
   */
  mode: FaultMode;
  status?: number;
  contentType?: string;
  /** Replaces the body the path would serve. */
  body?: Buffer;
  /** Only the first N matching requests; afterwards the path behaves normally. */
  count?: number;
  /** Only requests that arrive on these addresses. */
  on?: string[];
}

/** Upper bound of an endless body, so a client that never stops reading still ends. */
export const ENDLESS_LIMIT_BYTES = 64 * 1024 * 1024;
const ENDLESS_CHUNK = Buffer.from("0123456789abcdef".repeat(64));
const ENDLESS_PERIOD_MS = 20;

export type Outcome = "answered" | "hang" | "closed" | "reset" | "endless" | "gone";

export function sleep(ms: number, signal: AbortSignal): Promise<boolean> {
  return new Promise((resolve) => {
    if (ms <= 0) return resolve(!signal.aborted);
    const timer = setTimeout(() => {
      signal.removeEventListener("abort", onAbort);
      resolve(true);
    }, ms);
    const onAbort = () => {
      clearTimeout(timer);
      resolve(false);
    };
    signal.addEventListener("abort", onAbort, { once: true });
  });
}

/** Acts out a fault mode other than "answer" on an open request. */
export function actOut(mode: Exclude<FaultMode, "answer">, req: IncomingMessage, res: ServerResponse, contentType?: string): Outcome {
  switch (mode) {
    case "hang":
      // Keep the socket open; it ends when the client gives up or the drone vanishes.
      return "hang";
    case "close":
      req.socket.destroy();
      return "closed";
    case "reset":
      req.socket.resetAndDestroy();
      return "reset";
    case "endless": {
      res.writeHead(200, { "content-type": contentType ?? "text/plain" });
      let sent = 0;
      const timer = setInterval(() => {
        if (res.destroyed || sent >= ENDLESS_LIMIT_BYTES) {
          clearInterval(timer);
          if (!res.destroyed) res.end();
          return;
        }
        res.write(ENDLESS_CHUNK);
        sent += ENDLESS_CHUNK.length;
      }, ENDLESS_PERIOD_MS);
      res.on("close", () => clearInterval(timer));
      return "endless";
    }
  }
}
