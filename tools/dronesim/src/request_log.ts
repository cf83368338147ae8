// What arrived at the fleet, in order: requests, connections and lifecycle
// events. Each entry is one JSON line on the log sink and is also kept in a
// bounded ring that the control interface reads from.
export interface LogEntry {
  seq: number;
  /** Milliseconds since the simulator started. */
  t_ms: number;
  event: string;
  drone?: string;
  [member: string]: unknown;
}

export interface LogFilter {
  since?: number;
  drone?: string;
  event?: string;
  path?: string;
}

export class RequestLog {
  private ring: LogEntry[] = [];
  private nextSeq = 1;

  constructor(
    private readonly sink: ((line: string) => void) | null,
    private readonly capacity = 20_000,
    private readonly clock: () => number = () => performance.now(),
    private readonly origin = clock(),
  ) {}

  write(event: string, fields: Record<string, unknown> = {}): LogEntry {
    const entry: LogEntry = { seq: this.nextSeq++, t_ms: Math.round((this.clock() - this.origin) * 10) / 10, event, ...fields };
    this.ring.push(entry);
    if (this.ring.length > this.capacity) this.ring.splice(0, this.ring.length - this.capacity);
    this.sink?.(JSON.stringify(entry) + "\n");
    return entry;
  }

  entries(filter: LogFilter = {}): LogEntry[] {
    return this.ring.filter(
      (e) =>
        (filter.since === undefined || e.seq > filter.since) &&
        (filter.drone === undefined || e.drone === filter.drone) &&
        (filter.event === undefined || e.event === filter.event) &&
        (filter.path === undefined || e.path === filter.path),
    );
  }

  /** The sequence number the next entry will get, less one. */
  lastSeq(): number {
    return this.nextSeq - 1;
  }

  clear(): void {
    this.ring = [];
  }
}
