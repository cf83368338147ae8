// Command line of vuvi-cloud.
import { defaultDbPath, isPostgresUrl } from "./db.js";
import { DEFAULT_MAIL_FROM, isLoopbackHost } from "./http_server.js";

/** The database when no --db is given: a URL here keeps a password off the command line. */
export const DB_ENV = "VUVI_CLOUD_DB";

/** The SMTP server when no --smtp is given: a URL with a password stays off the command line. */
export const SMTP_ENV = "VUVI_CLOUD_SMTP";

export const USAGE = `usage:
  vuvi-cloud [serve] [--host ADDR] [--port N] [--db PATH|:memory:|postgres://...] [--log FILE]
                     [--portal-base URL] [--allow-origin ORIGIN]... [--seed]
                     [--allow-private-public-drones] [--smtp URL] [--mail-from ADDRESS]
  vuvi-cloud seed [--db PATH|postgres://...] [--log FILE]
  vuvi-cloud copy --from FILE --db postgres://...

  --host         loopback address to listen on (127.0.0.0/8, ::1, localhost); default 127.0.0.1
  --port         TCP port, 0 for any free one; default 8731
  --db           SQLite file, or a PostgreSQL URL (postgres://USER@HOST/DB); default
                 $${DB_ENV} when set, else ${defaultDbPath()}
  --log          also append the log lines (codes, links, requests) to FILE
  --portal-base  base URL of the portal pages in links; default this server's /portal
  --allow-origin one more browser origin allowed besides vuvi://app and http://localhost|127.0.0.1:*
  --seed         put the demo data in before serving (as the seed command)
  --smtp         send codes, reset links and invitations as mail through this SMTP server
                 (smtp://[USER:PASSWORD@]HOST[:PORT] or smtps://...); default $${SMTP_ENV}
                 when set, else none: they are written to the log only
  --mail-from    the sender of that mail; default "${DEFAULT_MAIL_FROM}"
  --from         (copy) the SQLite file whose data goes into the empty PostgreSQL database
  --allow-private-public-drones
                 let public drones have private-range addresses (10/8, 172.16/12,
                 192.168/16, 100.64/10, fc00::/7): for a lab whose drone networks
                 are private; never this machine's or link-local addresses
`;

export class UsageError extends Error {}

export interface Options {
  command: "serve" | "seed" | "copy" | "help";
  smtp: string | null;
  mailFrom: string;
  /** The SQLite file the copy command reads. */
  from: string | null;
  host: string;
  port: number;
  db: string;
  log: string | null;
  portalBase: string | null;
  allowOrigins: string[];
  seed: boolean;
  allowPrivateDrones: boolean;
}

export function parseOptions(argv: readonly string[], env: NodeJS.ProcessEnv = process.env): Options {
  const o: Options = { command: "serve", host: "127.0.0.1", port: 8731, db: env[DB_ENV] || defaultDbPath(env), from: null, smtp: env[SMTP_ENV] || null, mailFrom: DEFAULT_MAIL_FROM, log: null, portalBase: null, allowOrigins: [], seed: false, allowPrivateDrones: false };
  const args = [...argv];
  if (args[0] === "serve" || args[0] === "seed" || args[0] === "copy") o.command = args.shift() as "serve" | "seed" | "copy";
  while (args.length) {
    const flag = args.shift()!;
    const value = () => {
      const v = args.shift();
      if (v === undefined || v.startsWith("--")) throw new UsageError(`${flag} needs a value`);
      return v;
    };
    switch (flag) {
      case "-h":
      case "--help":
        o.command = "help";
        break;
      case "--host": {
        const h = value();
        if (!isLoopbackHost(h)) throw new UsageError(`--host ${h}: only a loopback address (127.0.0.0/8, ::1 or localhost) is allowed`);
        o.host = h;
        break;
      }
      case "--port": {
        const p = value();
        if (!/^\d{1,5}$/.test(p) || Number(p) > 65535) throw new UsageError(`--port ${p}: must be a number from 0 to 65535`);
        o.port = Number(p);
        break;
      }
      case "--db":
        o.db = value();
        break;
      case "--smtp": {
        const u = value();
        if (!/^smtps?:\/\/[^/\s]+\/?$/i.test(u)) throw new UsageError(`--smtp: must be smtp://[user:password@]host[:port] or smtps://...`);
        o.smtp = u;
        break;
      }
      case "--mail-from": {
        const from = value();
        if (/[\r\n]/.test(from) || !/@/.test(from)) throw new UsageError(`--mail-from ${from}: must be a mail address`);
        o.mailFrom = from;
        break;
      }
      case "--from":
        o.from = value();
        break;
      case "--log":
        o.log = value();
        break;
      case "--portal-base": {
        const u = value();
        let url: URL;
        try {
          url = new URL(u);
        } catch {
          throw new UsageError(`--portal-base ${u}: not a URL`);
        }
        if (url.protocol !== "http:" && url.protocol !== "https:") throw new UsageError(`--portal-base ${u}: must be an http or https URL`);
        o.portalBase = u.replace(/\/+$/, "");
        break;
      }
      case "--allow-origin": {
        const origin = value();
        if (!/^[a-z][a-z0-9+.-]*:\/\/[^/\s]+$/i.test(origin)) throw new UsageError(`--allow-origin ${origin}: must be scheme://host[:port]`);
        o.allowOrigins.push(origin);
        break;
      }
      case "--seed":
        o.seed = true;
        break;
      case "--allow-private-public-drones":
        o.allowPrivateDrones = true;
        break;
      default:
        throw new UsageError(`unknown argument ${flag}`);
    }
  }
  if (o.command === "copy" && (o.from === null || !isPostgresUrl(o.db))) throw new UsageError("copy needs --from FILE and --db postgres://... (or $" + DB_ENV + ")");
  if (o.command !== "copy" && o.from !== null) throw new UsageError("--from belongs to the copy command");
  if (o.command === "seed" && o.db === ":memory:") throw new UsageError("seed --db :memory: would seed nothing that lasts; use serve --db :memory: --seed");
  return o;
}
