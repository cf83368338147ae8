#!/usr/bin/env node
// vuvi-cloud: the cloud service stand-in, on loopback, for development and tests.
import { CopyError, copySqliteToPostgres } from "./copy.js";
import { redactUrl } from "./db.js";
import { CloudServer } from "./http_server.js";
import { parseOptions, UsageError, USAGE } from "./options.js";
import { seed } from "./seed.js";

async function main(): Promise<number> {
  const opts = parseOptions(process.argv.slice(2));
  if (opts.command === "help") {
    process.stdout.write(USAGE);
    return 0;
  }
  if (opts.command === "copy") {
    const counts = await copySqliteToPostgres(opts.from!, opts.db);
    process.stderr.write(`vuvi-cloud: copied ${opts.from} into ${redactUrl(opts.db)}: ${Object.entries(counts).map(([t, n]) => `${t} ${n}`).join(", ")}\n`);
    return 0;
  }
  const cloud = new CloudServer({
    db: opts.db,
    logFile: opts.log,
    portalBase: opts.portalBase,
    extraOrigins: opts.allowOrigins,
    allowPrivateDrones: opts.allowPrivateDrones,
    smtp: opts.smtp,
    mailFrom: opts.mailFrom,
  });

  await cloud.service.db.ready;
  if (opts.command === "seed" || opts.seed) {
    const r = await seed(cloud.service);
    process.stderr.write(
      r.seeded
        ? `vuvi-cloud: seeded ${redactUrl(opts.db)}: sign in as ${r.email} with password ${r.password} (team workspace ${r.team})\n`
        : `vuvi-cloud: ${redactUrl(opts.db)} is already seeded (${r.email} exists); nothing changed. Password: ${r.password}\n`,
    );
    if (opts.command === "seed") {
      await cloud.close();
      return 0;
    }
  }

  const { url } = await cloud.listen(opts.host, opts.port);
  cloud.log.write("listening", { url, db: redactUrl(opts.db), portal: cloud.service.portalBase });
  const stop = () => {
    setTimeout(() => process.exit(0), 2000).unref();
    void cloud.close().then(() => process.exit(0));
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  return -1;
}

main().then(
  (code) => {
    if (code >= 0) process.exit(code);
  },
  (e: unknown) => {
    if (e instanceof CopyError) {
      process.stderr.write(`vuvi-cloud: ${e.message}\n`);
      process.exit(1);
    }
    if (e instanceof UsageError) {
      process.stderr.write(`vuvi-cloud: ${e.message}\n${USAGE}`);
      process.exit(2);
    }
    const err = e as NodeJS.ErrnoException;
    process.stderr.write(`vuvi-cloud: ${err.code === "EADDRINUSE" ? `the address is already in use (${err.message})` : (err.stack ?? String(e))}\n`);
    process.exit(1);
  },
);
