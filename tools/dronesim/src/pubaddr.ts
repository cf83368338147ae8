// The drone's temporary public address: started with a time to live in
// minutes (0: no limit), "starting" for a moment, then "active" with its host
// and SSH port until it expires or is stopped.
import type { PubConfig } from "./profile.js";

export type PubState = "inactive" | "starting" | "active";

export class PubAddress {
  private startedAt: number | null = null;
  private ttlMin = 0;
  readonly history: Array<{ at_ms: number; action: "start" | "stop"; ttl: string | null; remote: string }> = [];

  constructor(private readonly clock: () => number) {}

  /** Opens the address; an active one takes the new time to live at once. */
  start(ttlMin: number, config: PubConfig, immediately = false): void {
    const wasActive = this.state(config) === "active";
    this.ttlMin = ttlMin;
    this.startedAt = this.clock() - (wasActive || immediately ? config.startMs : 0);
  }

  stop(): void {
    this.startedAt = null;
  }

  note(action: "start" | "stop", ttl: string | null, remote: string, atMs: number): void {
    this.history.push({ at_ms: atMs, action, ttl, remote });
    if (this.history.length > 100) this.history.shift();
  }

  state(config: PubConfig): PubState {
    if (this.startedAt === null) return "inactive";
    const age = this.clock() - this.startedAt;
    if (age < config.startMs) return "starting";
    if (this.ttlMin > 0 && age >= config.startMs + this.ttlMin * 60_000) {
      this.startedAt = null;
      return "inactive";
    }
    return "active";
  }

  /** The /pubaddr/status document. */
  status(config: PubConfig): Record<string, unknown> {
    const state = this.state(config);
    if (state !== "active") return { state };
    const doc: Record<string, unknown> = { state, host: config.host, ssh_port: config.sshPort };
    if (this.ttlMin > 0) {
      const left = config.startMs + this.ttlMin * 60_000 - (this.clock() - this.startedAt!);
      doc.expires_in = Math.max(0, Math.ceil(left / 1000));
    }
    return doc;
  }
}
