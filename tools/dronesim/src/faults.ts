// Fault switches: how a drone misbehaves on one path. A fault is looked up per
// request by path (a key ending in "/*" covers every path below it, "*" every
// path); `count` limits it to the first N matching requests, `on` to some of
// the drone's addresses.
import type { IncomingMessage, ServerResponse } from "node:http";
import type { BodyForm } from "./forms.js";

export const FAULT_MODES = ["answer", "hang", "close", "reset", "endless", "truncate"] as const;
export type FaultMode = (typeof FAULT_MODES)[number];
/** Modes that end the exchange without a complete answer. */
export type CutMode = Exclude<FaultMode, "answer" | "truncate">;

export interface Fault {
  /** Wait this long before the mode acts (a slow answer when the mode is "answer"). */
  delayMs: number;
  /**
   * answer: reply (with the overrides below, if any);
   * hang: take the request and never reply;
   * close: close the connection without a reply;
   * reset: abort the connection with a TCP reset;
   * endless: start a body that never ends;
   * truncate: announce the whole answer but close after half of its body.
   */
  mode: FaultMode;
  /**
   * Whether the drone acts on the request (a write is applied, a reboot
   * starts). By default it does when it answers (answer, truncate) and does
   * not when the connection is cut (hang, close, reset, endless). With
   * `effects: false` an answer carries only the fault's status and body.
   */
  effects?: boolean;
  status?: number;
  contentType?: string;
  /** Replaces the body the path would serve. */
  body?: Buffer;
  /** Serves the path's own answer in a malformed form. */
  form?: BodyForm;
  /** The members the form applies to (all when left out). */
  members?: string[];
  /** Sends the body in pieces spread over this long after the header (a slow body rather than a slow start). */
  bodyMs?: number;
  /** Only the first N matching requests; afterwards the path behaves normally. */
  count?: number;
  /** Only requests that arrive on these addresses. */
  on?: string[];
}

/** Upper bound of an endless body, so a client that never stops reading still ends. */
export const ENDLESS_LIMIT_BYTES = 64 * 1024 * 1024;
const ENDLESS_CHUNK = Buffer.from("0123456789abcdef".repeat(64));
const ENDLESS_PERIOD_MS = 20;

export type Outcome = "answered" | "hang" | "closed" | "reset" | "endless" | "truncated" | "streamed" | "gone";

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
export function actOut(mode: CutMode, req: IncomingMessage, res: ServerResponse, contentType?: string): Outcome {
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

/** Whether a fault key is "*", a path, or a path prefix ending in "/*". */
export function isFaultKey(key: string): boolean {
  return key === "*" || (key.startsWith("/") && !key.slice(0, -1).includes("*") && (!key.includes("*") || key.endsWith("/*")));
}

/** The fault keys that cover a path, most specific first: "/a/b", "/a/*", "*". */
export function faultKeysFor(path: string): string[] {
  const keys = [path];
  let cut = path.lastIndexOf("/", path.endsWith("/") ? path.length - 2 : path.length - 1);
  while (cut > 0) {
    keys.push(path.slice(0, cut) + "/*");
    cut = path.lastIndexOf("/", cut - 1);
  }
  keys.push("*");
  return keys;
}

/** Whether the path's own handler runs for a request that meets this fault. */
export function faultActs(fault: Fault | null): boolean {
  if (!fault) return true;
  return fault.effects ?? (fault.mode === "answer" || fault.mode === "truncate");
}
