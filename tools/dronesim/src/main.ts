#!/usr/bin/env node
// dronesim: one process serving a whole simulated fleet.
import { openSync, writeSync } from "node:fs";
import { Control } from "./control.js";
import { Fleet, FleetError } from "./fleet.js";
import { parseOptions, UsageError, USAGE } from "./options.js";
import { IpProvisioner, NoProvisioner } from "./provision.js";
import { RequestLog } from "./request_log.js";
import { loadScenario, ScenarioError, type Scenario } from "./scenario.js";

function summary(s: Scenario): string {
  const lines = [`scenario ${s.name} (topology ${s.topology}): ${s.drones.length} drones`];
  for (const d of s.drones) {
    const addrs = d.addresses.map((a) => `${a.ip}@${a.iface}`).join(" ");
    const p = d.profile;
    const extra = [
      d.keyForm !== "plain" ? `key ${d.keyForm}` : "",
      d.services.join("+") !== "agent+web" ? `services ${d.services.join("+") || "none"}` : "",
      p.passwordHash ? "password" : "",
      p.sdLocked ? "SD locked" : "",
      p.pubaddr.activeTtlMin !== null ? "public address" : "",
      p.install.fail ? `install fails (${p.install.fail.stage})` : "",
      Object.keys(d.faults).length ? `faults ${Object.keys(d.faults).join(",")}` : "",
    ]
      .filter(Boolean)
      .join("; ");
    lines.push(`  ${d.id.padEnd(14)} ${d.hkey}  ${addrs}${extra ? `  (${extra})` : ""}`);
  }
  return lines.join("\n");
}

async function main(): Promise<number> {
  const opts = parseOptions(process.argv.slice(2));
  const scenario = loadScenario(opts.scenario);
  if (opts.print === "topology") {
    process.stdout.write(scenario.topology + "\n");
    return 0;
  }
  if (opts.print === "addresses") {
    for (const d of scenario.drones) for (const a of d.addresses) process.stdout.write(`${d.id}\t${a.ip}\t${a.iface}\n`);
    return 0;
  }
  if (opts.check) {
    process.stdout.write(summary(scenario) + "\n");
    return 0;
  }

  // A log file is written synchronously so that no line is lost when the lab stops the process.
  let sink: (line: string) => void;
  if (opts.log === "-") sink = (line) => void process.stdout.write(line);
  else {
    const fd = openSync(opts.log, "a");
    sink = (line) => void writeSync(fd, line);
  }
  const log = new RequestLog(sink);
  const provisioner = opts.provision === "ip" ? new IpProvisioner(opts.links) : new NoProvisioner();
  const fleet = new Fleet(scenario, { ports: opts.ports, provisioner, log });
  const control = new Control(fleet, log);

  let stopping = false;
  const stop = async (signal: string) => {
    if (stopping) return;
    stopping = true;
    log.write("stop", { signal });
    // Never hang on the way out: the lab removes what is left anyway.
    setTimeout(() => process.exit(0), 2000).unref();
    await Promise.allSettled([fleet.stop(), control.close()]);
    process.exit(0);
  };
  process.on("SIGTERM", () => void stop("SIGTERM"));
  process.on("SIGINT", () => void stop("SIGINT"));

  if (opts.control) await control.listen(opts.control);
  await fleet.start();
  process.stderr.write(`dronesim: ${scenario.name}: ${fleet.drones.size} drones, ${fleet.listeningCount()} listening sockets\n`);
  return -1;
}

main().then(
  (code) => {
    if (code >= 0) process.exit(code);
  },
  (e: Error) => {
    if (e instanceof UsageError) {
      process.stderr.write(`dronesim: ${e.message}${e.message === USAGE ? "" : "\n" + USAGE.split("\n")[0]}\n`);
      process.exit(2);
    }
    const known = e instanceof ScenarioError || e instanceof FleetError;
    process.stderr.write(`dronesim: ${known ? e.message : e.stack}\n`);
    process.exit(1);
  },
);
