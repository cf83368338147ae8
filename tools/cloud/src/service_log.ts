// The service's log: one line per event, "TIME WHAT k=v k=v". Without a mail
// server, messages to people (codes, links, invitations) are log lines; with
// one they go as mail, and the line says only that one went.
import { closeSync, openSync, writeSync } from "node:fs";
import type { Mailer } from "./mailer.js";

export type Fields = Record<string, string | number | boolean | null | undefined>;
export type Sink = (line: string) => void;

function value(v: string | number | boolean | null): string {
  const text = String(v);
  // Quoted only when needed: a key ends at the first "=", so links stay as they are.
  return text === "" || /[\s"]/.test(text) ? JSON.stringify(text) : text;
}

export function formatLine(at: Date, what: string, fields: Fields): string {
  const parts = [at.toISOString(), what];
  for (const [k, v] of Object.entries(fields)) if (v !== undefined) parts.push(`${k}=${value(v)}`);
  return parts.join(" ") + "\n";
}

export class ServiceLog {
  private fd: number | null = null;

  constructor(
    private readonly now: () => number,
    private readonly sinks: { stdout?: Sink | null; file?: string | null } = {},
    private readonly mailer: Mailer | null = null,
  ) {
    // Written synchronously: a test or a person reading the file right after an answer finds the line.
    if (sinks.file) this.fd = openSync(sinks.file, "a");
  }

  /** Writes the line everywhere; throws when the log file cannot take it. */
  write(what: string, fields: Fields = {}): void {
    const line = formatLine(new Date(this.now()), what, fields);
    this.sinks.stdout?.(line);
    if (this.fd !== null) writeSync(this.fd, line);
  }

  /** A message to a person: "sent" when it went (as mail, or to every sink), else the reason. */
  async mail(kind: string, to: string, fields: Fields): Promise<{ sent: true } | { sent: false; error: string }> {
    try {
      if (this.mailer) {
        await this.mailer.send(kind, to, fields);
        // Codes and links are the reader's keys: they stay out of the log once mail carries them.
        this.write(`mail ${kind}`, { to, via: "smtp" });
      } else this.write(`mail ${kind}`, { to, ...fields });
      return { sent: true };
    } catch (e) {
      return { sent: false, error: (e as Error).message };
    }
  }

  close(): void {
    this.mailer?.close();
    if (this.fd !== null) closeSync(this.fd);
    this.fd = null;
  }
}
