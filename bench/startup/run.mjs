// Runner of the start-up benchmark: the desktop program beside the floor of
// its engine (empty_window: a bare WebKitGTK window of the same size with an
// empty page, the web process sandbox on like the program's), measured the
// same way in the same run under Xvfb:
//
// - start to interactive: from asking WebKitWebDriver for a session (it
//   starts the program at once) until the page is usable, polled through
//   the driver: for the program the sign-in page's heading is there and an
//   app_info call through the bridge has answered; for the floor the empty
//   page is complete. Programs alternate which goes first.
// - idle CPU: the program started plainly (no driver), left 10 s to settle
//   on its sign-in page, then user + system time of it and every process
//   below it (WebKit's web and network processes, the sandbox) over 60 s.
// - memory: at the end of that minute, the proportional set size (PSS) and
//   resident set size (RSS) summed over the same process tree.
//
// Everything runs in a network namespace of its own with only loopback up.
// Usage: see `run --help`. Writes RESULTS.md beside this file.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import {
  Deadline,
  Processes,
  assertIsolatedNetwork,
  commandName,
  descendants,
  procStat,
  startXvfb,
  withoutProxies,
} from '../../tests/e2e/lib/processes.mjs';
import { READ_REPLY, WebKitDriver } from '../../tests/e2e/lib/webdriver.mjs';
import { BenchRunner, loadAverage, machineFacts, median, webkitVersion, wholeNumber } from '../lib/runner.mjs';

const runner = new BenchRunner('startup', import.meta.url);

// Targets.
const START_RATIO = 1.5;
const IDLE_CPU_PCT = 1;
const MEMORY_RATIO = 1.3;

const SETTLE_S = 10;
const MEMORY_SAMPLES = 6;
const WHOLE_RUN_BOUND_MS = 10 * 60 * 1000;
const INTERACTIVE_WITHIN_MS = 30_000;
const POLL_MS = 10;
const CLOCK_TICKS = 100; // USER_HZ on Linux

const USAGE = `usage: bench/startup/run [--build DIR] [--repeats R] [--idle-seconds S] [--out FILE | --no-write]
  --build DIR         CMake build directory holding desktop/kalveron-vuvi and bench/startup/empty_window
                      (default: build in the repository)
  --repeats R         measured starts per program (default 7, after one unmeasured start each)
  --idle-seconds S    length of the idle CPU window (default 60)
  --out FILE          results file (default bench/startup/RESULTS.md)
  --no-write          print the results only
Needs Xvfb, WebKitWebDriver (webkit2gtk-driver), iproute2, and root or unprivileged user namespaces.
`;

const opts = runner.parseArgs(process.argv.slice(2), {
  usage: USAGE,
  build: 'build',
  options: {
    '--repeats': ['repeats', wholeNumber(1, 50), 7],
    '--idle-seconds': ['idleSeconds', wholeNumber(5, 300), 60],
    '--inside': ['inside'], // internal: the second stage
  },
});
const PROGRAMS = {
  program: { label: 'kalveron-vuvi', binary: path.join(opts.build, 'desktop', 'kalveron-vuvi') },
  floor: { label: 'empty_window (floor)', binary: path.join(opts.build, 'bench', 'startup', 'empty_window') },
};

// ---- first stage: a network namespace of our own ---------------------------

function outside() {
  runner.built(opts.build, { program: 'desktop/kalveron-vuvi', floor: 'bench/startup/empty_window' });
  runner.requireTools({ Xvfb: 'xvfb', WebKitWebDriver: 'webkit2gtk-driver', ip: 'iproute2' });
  const args = [fileURLToPath(import.meta.url), ...process.argv.slice(2), '--inside'];
  const bound = { stdio: 'inherit', timeout: WHOLE_RUN_BOUND_MS, killSignal: 'SIGKILL' };
  if (process.getuid() === 0) {
    const ns = `vuvi-bench-start-${process.pid}`;
    const remove = () => {
      const pids = spawnSync('ip', ['netns', 'pids', ns], { encoding: 'utf8' }).stdout?.split(/\s+/).filter(Boolean) ?? [];
      for (const pid of pids) {
        try {
          process.kill(Number(pid), 'SIGKILL');
        } catch {
          // gone
        }
      }
      spawnSync('ip', ['netns', 'del', ns]);
    };
    for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => { remove(); process.exit(130); });
    try {
      execFileSync('ip', ['netns', 'add', ns]);
      execFileSync('ip', ['-n', ns, 'link', 'set', 'lo', 'up']);
      const r = spawnSync('ip', ['netns', 'exec', ns, process.execPath, ...args], bound);
      process.exitCode = r.status ?? 1;
    } finally {
      remove();
    }
    return;
  }
  // An ordinary user: a user and network namespace; it ends with its last process.
  if (spawnSync('unshare', ['-rn', 'true']).status !== 0) runner.fail('needs root or unprivileged user namespaces (unshare -rn)');
  const r = spawnSync('unshare', ['-rn', 'sh', '-c', 'ip link set lo up && exec "$0" "$@"', process.execPath, ...args], bound);
  process.exitCode = r.status ?? 1;
}

// ---- second stage: the measurements --------------------------------------

const deadline = new Deadline(WHOLE_RUN_BOUND_MS - 30_000, 'the start-up benchmark');
const processes = new Processes();

function environment(workdir, display) {
  const env = {
    ...withoutProxies(process.env),
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    HOME: path.join(workdir, 'home'),
    XDG_DATA_HOME: path.join(workdir, 'data'),
    XDG_CONFIG_HOME: path.join(workdir, 'config'),
    XDG_CACHE_HOME: path.join(workdir, 'cache'),
    XDG_RUNTIME_DIR: path.join(workdir, 'run'),
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(workdir, 'no-bus')}`,
  };
  delete env.WAYLAND_DISPLAY;
  delete env.KALVERON_LINK_TRACE;
  for (const dir of ['home', 'data', 'config', 'cache', 'run']) mkdirSync(path.join(workdir, dir), { recursive: true, mode: 0o700 });
  return env;
}

// The page is usable: for the program the sign-in heading is there and the
// bridge has answered app_info; for the floor the empty page is complete.
const READY_SCRIPTS = {
  program: `const done = arguments[0];
    if (!document.querySelector('h1.sign-in__title')) { done(false); return; }
    ${READ_REPLY}
    window.webkit.messageHandlers.vuvi.postMessage({ cmd: 'app_info', args: {} }).then(() => done(true), (e) => done('ok' in readReply(e)));`,
  floor: `const done = arguments[0]; done(document.readyState === 'complete' && document.title === 'empty');`,
};

async function timeStart(driver, kind) {
  const started = performance.now();
  const session = await driver.newSession({ binary: PROGRAMS[kind].binary, scriptTimeoutMs: 5000 });
  try {
    for (;;) {
      if (await session.executeAsync(READY_SCRIPTS[kind]).catch(() => false)) return performance.now() - started;
      if (performance.now() - started > INTERACTIVE_WITHIN_MS) throw new Error(`${kind} not interactive within ${INTERACTIVE_WITHIN_MS} ms`);
      await sleep(POLL_MS);
    }
  } finally {
    await session.close();
    // The driver closes the program; let it go before the next start.
    await sleep(500);
  }
}

// utime + stime (clock ticks) of each process of the tree rooted at `pid`.
function cpuTicks(pid) {
  const ticks = new Map();
  for (const p of [pid, ...descendants(pid)]) {
    const stat = procStat(p);
    if (stat !== null) ticks.set(p, Number(stat[11]) + Number(stat[12]));
  }
  return ticks;
}

function memoryOf(pid) {
  const rows = [];
  for (const p of [pid, ...descendants(pid)]) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
      rows.push({ pid: p, name: commandName(p), pssKb: kb('Pss'), rssKb: kb('Rss'), ussKb: kb('Private_Clean') + kb('Private_Dirty') });
    } catch {
      // gone meanwhile, or a process we may not read
    }
  }
  return rows;
}

async function idleAndMemory(kind, env) {
  const child = processes.start(PROGRAMS[kind].binary, [], { env });
  try {
    await sleep(SETTLE_S * 1000);
    if (!Processes.running(child)) throw new Error(`${kind} ended early: ${child.stderrText}`);
    const before = cpuTicks(child.pid);
    const t0 = performance.now();
    // Memory moves with the script engine's collections: sampled through the minute.
    const samples = [];
    for (let i = 1; i <= MEMORY_SAMPLES; i++) {
      await sleep(t0 + (i * opts.idleSeconds * 1000) / MEMORY_SAMPLES - performance.now());
      const rows = memoryOf(child.pid);
      samples.push({ pss: rows.reduce((s, r) => s + r.pssKb, 0) / 1024, uss: rows.reduce((s, r) => s + r.ussKb, 0) / 1024 });
    }
    const after = cpuTicks(child.pid);
    const seconds = (performance.now() - t0) / 1000;
    let ticks = 0;
    for (const [pid, now] of after) ticks += now - (before.get(pid) ?? 0);
    const memory = memoryOf(child.pid);
    const pss = samples.map((x) => x.pss);
    const uss = samples.map((x) => x.uss);
    return {
      root: child.pid,
      pssMedianMb: median(pss),
      pssRangeMb: [Math.min(...pss), Math.max(...pss)],
      ussMedianMb: median(uss),
      ussRangeMb: [Math.min(...uss), Math.max(...uss)],
      cpuPct: (100 * ticks) / CLOCK_TICKS / seconds,
      cpuMs: (ticks * 1000) / CLOCK_TICKS,
      seconds,
      processes: after.size,
      memory,
      pssMb: memory.reduce((s, r) => s + r.pssKb, 0) / 1024,
      rssMb: memory.reduce((s, r) => s + r.rssKb, 0) / 1024,
      ussMb: memory.reduce((s, r) => s + r.ussKb, 0) / 1024,
    };
  } finally {
    await processes.stop(child);
    await sleep(500);
  }
}

async function inside() {
  assertIsolatedNetwork();
  const workdir = mkdtempSync(path.join(os.tmpdir(), 'vuvi-bench-startup-'));
  const loadStart = loadAverage();
  try {
    const display = await startXvfb(processes);
    const env = environment(workdir, display);
    const driver = await WebKitDriver.start(processes, { env, deadline });

    const starts = { program: [], floor: [] };
    // One unmeasured start each warms the page cache; then they alternate.
    for (const kind of ['program', 'floor']) await timeStart(driver, kind);
    for (let round = 0; round < opts.repeats; round++) {
      const order = round % 2 === 0 ? ['program', 'floor'] : ['floor', 'program'];
      for (const kind of order) {
        deadline.left();
        const ms = await timeStart(driver, kind);
        starts[kind].push(ms);
        console.log(`start ${kind.padEnd(7)} round ${round + 1}: ${ms.toFixed(0)} ms`);
      }
    }
    await processes.stop(driver.child);

    const idle = {};
    for (const kind of ['program', 'floor']) {
      console.log(`idle ${kind}: ${SETTLE_S} s to settle, then ${opts.idleSeconds} s measured`);
      idle[kind] = await idleAndMemory(kind, env);
      console.log(`idle ${kind}: CPU ${idle[kind].cpuPct.toFixed(2)} % of one core, PSS ${idle[kind].pssMedianMb.toFixed(1)} MB, USS ${idle[kind].ussMedianMb.toFixed(1)} MB (medians)`);
    }
    runner.writeResults(opts, results(starts, idle, loadStart, loadAverage()));
  } finally {
    await processes.stopAll();
    rmSync(workdir, { recursive: true, force: true });
  }
}

function results(starts, idle, loadStart, loadEnd) {
  const m = { ...machineFacts(), webkit: webkitVersion() };
  const fmt = (x, d = 1) => x.toFixed(d);
  const startMedian = { program: median(starts.program), floor: median(starts.floor) };
  const startRatio = startMedian.program / startMedian.floor;
  const pssRatio = idle.program.pssMedianMb / idle.floor.pssMedianMb;
  const rssRatio = idle.program.rssMb / idle.floor.rssMb;
  const ussRatio = idle.program.ussMedianMb / idle.floor.ussMedianMb;
  const range = ([low, high]) => `${fmt(low)}–${fmt(high)}`;
  const verdict = (ok) => (ok ? '**met**' : '**missed**');
  // Per kind of process (the program's own process and the floor's are one kind).
  const byKind = (kind) => {
    const sums = new Map();
    for (const r of idle[kind].memory) {
      const name = r.pid === idle[kind].root ? 'the window process itself' : r.name;
      const sum = sums.get(name) ?? { pss: 0, uss: 0 };
      sums.set(name, { pss: sum.pss + r.pssKb / 1024, uss: sum.uss + r.ussKb / 1024 });
    }
    return sums;
  };
  const programKinds = byKind('program');
  const floorKinds = byKind('floor');
  const differences = [...new Set([...programKinds.keys(), ...floorKinds.keys()])]
    .map((name) => {
      const p = programKinds.get(name) ?? { pss: 0, uss: 0 };
      const f = floorKinds.get(name) ?? { pss: 0, uss: 0 };
      return { name, pss: p.pss - f.pss, uss: p.uss - f.uss };
    })
    .filter((d) => Math.abs(d.pss) >= 0.5 || Math.abs(d.uss) >= 0.5)
    .map((d) => `- ${d.name}: PSS ${d.pss >= 0 ? '+' : ''}${fmt(d.pss)} MB, USS ${d.uss >= 0 ? '+' : ''}${fmt(d.uss)} MB over the floor`)
    .join('\n');
  const processRows = (kind) =>
    idle[kind].memory.map((r) => `| ${PROGRAMS[kind].label} | ${r.name} | ${fmt(r.pssKb / 1024)} | ${fmt(r.ussKb / 1024)} | ${fmt(r.rssKb / 1024)} |`).join('\n');
  return `# Start-up benchmark: results

Recorded ${m.date} by \`bench/startup/run\` (${opts.repeats} measured starts per program after one
unmeasured start each, alternating which goes first; idle window ${opts.idleSeconds} s after ${SETTLE_S} s to settle).

Machine: ${m.cpu} (${m.logicalCpus} logical CPUs), ${m.memoryGb} GiB, ${m.kernel}; WebKitGTK ${m.webkit}; Xvfb at 1600x1000x24, no window manager.
Load average at start ${loadStart}, at end ${loadEnd}
(the machine's 2 cores were shared with other work).

**kalveron-vuvi** is the program from the build, with fresh data directories (no session: it opens on the
sign-in page). **empty_window** (\`bench/startup/empty_window.c\`) is the floor: a GTK window of the same size with
one web view loading an empty page, the web process sandbox on as in the program.

| program | start to interactive, median ms | min ms | max ms | idle CPU, % of one core | PSS MB, median | PSS range | USS MB, median | USS range | processes |
|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|
| kalveron-vuvi | ${fmt(startMedian.program, 0)} | ${fmt(Math.min(...starts.program), 0)} | ${fmt(Math.max(...starts.program), 0)} | ${fmt(idle.program.cpuPct, 2)} | ${fmt(idle.program.pssMedianMb)} | ${range(idle.program.pssRangeMb)} | ${fmt(idle.program.ussMedianMb)} | ${range(idle.program.ussRangeMb)} | ${idle.program.processes} |
| empty_window (floor) | ${fmt(startMedian.floor, 0)} | ${fmt(Math.min(...starts.floor), 0)} | ${fmt(Math.max(...starts.floor), 0)} | ${fmt(idle.floor.cpuPct, 2)} | ${fmt(idle.floor.pssMedianMb)} | ${range(idle.floor.pssRangeMb)} | ${fmt(idle.floor.ussMedianMb)} | ${range(idle.floor.ussRangeMb)} | ${idle.floor.processes} |

- Start to interactive runs from the request that makes WebKitWebDriver start the program (started with
  \`--automation\`, the only difference from a plain start) to the first poll (every ${POLL_MS} ms, through the driver)
  that finds the page usable: for the program the sign-in heading is shown and \`app_info\` has answered through
  the bridge; for the floor the empty page is complete. The driver's own session set-up is in both figures.
  Starts, in order: program ${starts.program.map((x) => fmt(x, 0)).join(', ')} ms; floor ${starts.floor.map((x) => fmt(x, 0)).join(', ')} ms.
- Idle CPU: user + system time of the process and every process below it, from /proc, over
  ${fmt(idle.program.seconds)} s (program: ${fmt(idle.program.cpuMs, 0)} ms of CPU) and ${fmt(idle.floor.seconds)} s (floor: ${fmt(idle.floor.cpuMs, 0)} ms), started
  without the driver.
- Memory: the process tree summed ${MEMORY_SAMPLES} times through the idle window (every ${fmt(opts.idleSeconds / MEMORY_SAMPLES, 0)} s); the script
  engine's collections move the web process by several MB between samples and between runs. Below, the last
  sample per process (tree RSS: program ${fmt(idle.program.rssMb)} MB, floor ${fmt(idle.floor.rssMb)} MB). PSS shares each page among every process mapping it,
  on the whole machine: libraries mapped by unrelated WebKit processes running at the same time (other
  work on this machine) lower both trees' PSS a little. USS (pages of the process alone) does not depend on
  other processes; RSS counts shared pages once per process, so it overstates a tree.

| program | process | PSS MB | USS MB | RSS MB |
|---|---|---:|---:|---:|
${processRows('program')}
${processRows('floor')}

## Targets

- Start to interactive within ${START_RATIO}× the floor: ${fmt(startMedian.program, 0)} / ${fmt(startMedian.floor, 0)} ms = ${fmt(startRatio, 2)}× — ${verdict(startRatio <= START_RATIO)}.
- Idle CPU under ${IDLE_CPU_PCT} % of one core on the sign-in page: ${fmt(idle.program.cpuPct, 2)} % — ${verdict(idle.program.cpuPct < IDLE_CPU_PCT)}.
- Memory within ${MEMORY_RATIO}× the floor (medians): PSS ${fmt(idle.program.pssMedianMb)} / ${fmt(idle.floor.pssMedianMb)} MB = ${fmt(pssRatio, 2)}× — ${verdict(pssRatio <= MEMORY_RATIO)}
  (USS ${fmt(idle.program.ussMedianMb)} / ${fmt(idle.floor.ussMedianMb)} MB = ${fmt(ussRatio, 2)}×, ${ussRatio <= MEMORY_RATIO ? 'also within' : 'over'} the target; RSS of the last samples
  ${fmt(idle.program.rssMb)} / ${fmt(idle.floor.rssMb)} MB = ${fmt(rssRatio, 2)}×).

## Where the difference is

${differences}

The floor is what any page in this engine costs; the program's web process adds the interface itself (its
script heap, the document, styles, fonts and pictures of the sign-in page), and the program's own process adds
the core (task runtime, HTTP client) and the bridge to the window process. Start to interactive adds loading and running the
interface's script and one round trip through the bridge.
`;
}

if (!opts.inside) outside();
else {
  try {
    await inside();
  } catch (error) {
    process.stderr.write(`startup run: ${error.stack ?? error}\n`);
    await processes.stopAll();
    process.exitCode = 1;
  }
}
