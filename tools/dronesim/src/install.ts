// A build installation on the drone agent: waiting for a slot, downloading
// N %, decrypting, unzipping, installing, restarting (the drone reboots) and
// done, or a failure text. The phases follow from the start time, so a
// progress request reads the state at that moment; only the final reboot
// needs a timer, which the drone owns.
import type { InstallConfig } from "./profile.js";

export type InstallStage = "idle" | "queued" | "downloading" | "installing" | "restarting" | "done" | "failed";

export interface InstallRequest {
  key: string;
  device: string;
  /** The query exactly as it arrived, to see how it was encoded. */
  rawQuery: string;
  remote: string;
}

interface Plan {
  queueEnd: number;
  downloadEnd: number;
  installEnd: number;
  restartEnd: number;
  failAt: number | null;
  failText: string;
}

type State =
  | { kind: "idle" }
  | { kind: "running"; req: InstallRequest; startedAt: number; plan: Plan; config: InstallConfig }
  | { kind: "done"; req: InstallRequest; build: string }
  | { kind: "failed"; req: InstallRequest; text: string };

export interface InstallView {
  stage: InstallStage;
  pct: number | null;
  progress: string;
  key: string | null;
  device: string | null;
  rawQuery: string | null;
  build: string | null;
}

export type StartResult = { status: number; body: string; restartInMs?: number };

export function planFor(c: InstallConfig, device: string): Plan {
  const queueEnd = c.queueMs;
  const downloadEnd = queueEnd + c.downloadMs;
  const installEnd = downloadEnd + c.installMs;
  const plan: Plan = { queueEnd, downloadEnd, installEnd, restartEnd: installEnd + c.restartMs, failAt: null, failText: "" };
  if (!c.devices.includes(device)) {
    plan.failAt = 0;
    plan.failText = `Install failed: unknown device ${device}`;
  } else if (c.fail) {
    plan.failAt = c.fail.stage === "download" ? queueEnd + (c.downloadMs * c.fail.atPct) / 100 : downloadEnd + c.installMs / 2;
    plan.failText = c.fail.text;
  }
  return plan;
}

/** Stage, percentage and text of a running install `elapsed` ms after its start. */
export function phaseAt(plan: Plan, c: InstallConfig, elapsed: number): { stage: InstallStage; pct: number | null; text: string } {
  if (plan.failAt !== null && elapsed >= plan.failAt) return { stage: "failed", pct: null, text: plan.failText };
  if (elapsed < plan.queueEnd) return { stage: "queued", pct: null, text: "Waiting for slot" };
  if (elapsed < plan.downloadEnd) {
    const pct = Math.min(99, Math.floor((100 * (elapsed - plan.queueEnd)) / c.downloadMs));
    return { stage: "downloading", pct, text: `Downloading ${pct}%` };
  }
  if (elapsed < plan.installEnd) {
    const third = (elapsed - plan.downloadEnd) / c.installMs;
    const text = third < 1 / 3 ? "Decrypting package" : third < 2 / 3 ? "Unzipping package" : "Installing";
    return { stage: "installing", pct: null, text };
  }
  return { stage: "restarting", pct: null, text: "Restarting" };
}

export class Install {
  private state: State = { kind: "idle" };
  readonly history: Array<InstallRequest & { at_ms: number; status: number }> = [];

  constructor(private readonly clock: () => number) {}

  /** Answers /download/; on a start, tells when the restart is due. */
  start(req: InstallRequest, config: InstallConfig, atMs: number): StartResult {
    const result = this.tryStart(req, config);
    this.history.push({ ...req, at_ms: atMs, status: result.status });
    if (this.history.length > 100) this.history.shift();
    return result;
  }

  private tryStart(req: InstallRequest, config: InstallConfig): StartResult {
    if (req.key === "") return { status: 400, body: "missing KEY\n" };
    this.settle();
    if (this.state.kind === "running") return { status: 409, body: "install already running\n" };
    const plan = planFor(config, req.device);
    this.state = { kind: "running", req, startedAt: this.clock(), plan, config };
    this.settle();
    return this.state.kind === "running" ? { status: 200, body: "ok\n", restartInMs: plan.restartEnd } : { status: 200, body: "ok\n" };
  }

  /** Turns a running install whose failure time has come into a failed one. */
  private settle(): void {
    if (this.state.kind !== "running") return;
    const s = this.state;
    const phase = phaseAt(s.plan, s.config, this.clock() - s.startedAt);
    if (phase.stage === "failed") this.state = { kind: "failed", req: s.req, text: phase.text };
  }

  running(): boolean {
    this.settle();
    return this.state.kind === "running";
  }

  /** The restart is due: the install is complete and the drone comes back with this build. */
  finish(): string | null {
    this.settle();
    if (this.state.kind !== "running") return null;
    const { req, config } = this.state;
    const build = config.build ?? `${new Date().toISOString().slice(0, 10)} - ${req.key}`;
    this.state = { kind: "done", req, build };
    return build;
  }

  /** A reboot that was not the install's own drops a running install. */
  abort(): void {
    this.settle();
    if (this.state.kind === "running") this.state = { kind: "idle" };
  }

  /** The /progress text. */
  progress(): string {
    return this.view().progress;
  }

  view(): InstallView {
    this.settle();
    const s = this.state;
    const req = s.kind === "idle" ? null : s.req;
    const base = { key: req?.key ?? null, device: req?.device ?? null, rawQuery: req?.rawQuery ?? null, build: null as string | null };
    switch (s.kind) {
      case "idle":
        return { ...base, stage: "idle", pct: null, progress: "" };
      case "running": {
        const p = phaseAt(s.plan, s.config, this.clock() - s.startedAt);
        return { ...base, stage: p.stage, pct: p.pct, progress: p.text };
      }
      case "done":
        return { ...base, stage: "done", pct: null, progress: "Install complete", build: s.build };
      case "failed":
        return { ...base, stage: "failed", pct: null, progress: s.text };
    }
  }
}
