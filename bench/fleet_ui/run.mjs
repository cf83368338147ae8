// Runner of the fleet interface benchmark: the desktop program signed in to
// the cloud stand-in with 500 simulated drones in the lab, and again with 50,
// so that the cost per drone shows. For each fleet, in one run of the program:
//
// - the sweep's and the regular poll cycle's wall time, from the fleet
//   store's own measures ("fleet:sweep", "fleet:poll-cycle");
// - the interface's time per fleet update, from the overview's own measure
//   ("overview:fleet-update": the render that takes a new fleet list up to
//   its commit), with the table collapsed and then expanded ("Show all");
// - the web process's main-thread CPU over those windows, from /proc;
// - frames per second while the expanded table's scroller is scrolled, one
//   step per animation frame;
// - the web process's memory (RSS, PSS, USS) on the sign-in page and after.
//
// Everything runs in a lab of the benchmark's own (vuvi-lab-bench-ui, the
// bench21 topology: the station and the drones on 10.21.0.0/21), whose
// station has no route out; the scenario is generated here. The lab is taken
// down on every way out. Usage: see README.md or `run --help`.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { startCloud } from '../../tests/e2e/lib/cloud.mjs';
import { Deadline, Processes, assertIsolatedNetwork, startXvfb } from '../../tests/e2e/lib/processes.mjs';
import { WebKitDriver } from '../../tests/e2e/lib/webdriver.mjs';
import {
  CLOUD_PORT,
  buildType,
  clearMeasures,
  cpuSince,
  cpuTimes,
  busiestThreads,
  machineFacts,
  measures,
  memoryByMapping,
  memoryOf,
  missingForWindowBench,
  percentile,
  programEnv,
  runInLab,
  signIn,
  threadTimes,
  waitForFleet,
  webProcessOf,
  writeScenario,
} from '../../tests/e2e/lib/window_bench.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, '..', '..');
const LAB_NAME = 'vuvi-lab-bench-ui';

// The fleet store's periods and the page's measures.
const SWEEP_PERIOD_MS = 10_000;
const POLL_PERIOD_MS = 2_500;
const SWEEP = 'fleet:sweep';
const POLL = 'fleet:poll-cycle';
const UPDATE = 'overview:fleet-update';
// Targets.
const POLL_TARGET_MS = POLL_PERIOD_MS;
const UPDATE_P99_MS = 16;
const MEMORY_MB = 200;

const SCROLL_PX_PER_S = 3000; // a brisk wheel scroll
const SCROLL_SECONDS = 10;
const SETTLE_MS = 5000;
const MEMORY_EVERY_S = 10;
const FLEET_WITHIN_MS = 240_000;
const POLLED_WITHIN_MS = 120_000;
const RUN_BACKSTOP_MS = 12 * 60 * 1000; // one fleet size, inside the lab: then it is killed

function usage(exitCode) {
  process.stdout.write(`usage: bench/fleet_ui/run [--build DIR] [--sizes 50,500] [--window-seconds S] [--out FILE | --no-write]
  --build DIR          CMake build directory holding desktop/kalveron-vuvi (default: build in the repository)
  --sizes A,B          fleet sizes, the first the small one (default 50,500; 6 to 2000 each)
  --window-seconds S   length of each measured window, collapsed and expanded (default 60)
  --out FILE           results file (default bench/fleet_ui/RESULTS.md)
  --no-write           print the results only
Needs root (the lab), Xvfb, WebKitWebDriver, Node 20 and the built cloud stand-in.
`);
  process.exit(exitCode);
}

function fail(message) {
  process.stderr.write(`fleet_ui run: ${message}\n`);
  process.exit(1);
}

function parseArgs(argv) {
  const opts = {
    build: path.join(REPO, 'build'),
    sizes: [50, 500],
    windowSeconds: 60,
    out: path.join(HERE, 'RESULTS.md'),
    write: true,
    inside: false,
    drones: 0,
    workdir: null,
    result: null,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      return argv[++i];
    };
    const count = (text, min, max) => {
      const n = Number(text);
      if (!/^\d+$/.test(text) || n < min || n > max) fail(`${arg} takes whole numbers from ${min} to ${max}`);
      return n;
    };
    if (arg === '--help' || arg === '-h') usage(0);
    else if (arg === '--build') opts.build = path.resolve(value());
    else if (arg === '--sizes') {
      // More drones than the collapsed table's 5 rows, or there is no "Show all".
      opts.sizes = value().split(',').map((s) => count(s, 6, 2000));
      if (opts.sizes.length !== 2) fail('--sizes takes two sizes, such as 50,500');
    } else if (arg === '--window-seconds') opts.windowSeconds = count(value(), 10, 300);
    else if (arg === '--out') opts.out = path.resolve(value());
    else if (arg === '--no-write') opts.write = false;
    // Internal: the second stage, in the lab's station.
    else if (arg === '--inside') opts.inside = true;
    else if (arg === '--drones') opts.drones = count(value(), 1, 2000);
    else if (arg === '--workdir') opts.workdir = value();
    else if (arg === '--result') opts.result = value();
    else fail(`unknown option ${arg} (see --help)`);
  }
  return opts;
}

const opts = parseArgs(process.argv.slice(2));
const program = path.join(opts.build, 'desktop', 'kalveron-vuvi');

// ---- outside: one lab per fleet size ----------------------------------------

/** N drones on the bench21 network, agent and web service each, the simulator's defaults otherwise. */
function scenario(drones) {
  return {
    name: `bench-ui-${drones}`,
    description: `${drones} drones on one /21 for the fleet interface benchmark (generated by bench/fleet_ui/run).`,
    topology: 'bench21',
    drones: Array.from({ length: drones }, (_, i) => ({
      id: `ui-${String(i + 1).padStart(4, '0')}`,
      // 10.21.1.1 onwards, 250 to a /24 row of the /21 (the station is 10.21.0.10).
      addresses: [{ ip: `10.21.${1 + Math.floor(i / 250)}.${1 + (i % 250)}`, iface: 'eth0' }],
    })),
  };
}

function outside() {
  const missing = missingForWindowBench(program);
  if (missing?.startsWith('needs root')) {
    console.log(`fleet_ui run: skipped: ${missing}`);
    process.exit(77);
  }
  if (missing !== null) fail(missing);
  const workdir = mkdtempSync(path.join(os.tmpdir(), 'vuvi-bench-ui-'));
  const loadStart = os.loadavg();
  const runs = [];
  try {
    for (const drones of opts.sizes) {
      const dir = mkdtempSync(path.join(workdir, `n${drones}-`));
      const result = path.join(dir, 'result.json');
      console.log(`# ${drones} drones: building the lab`);
      const status = runInLab({
        labName: LAB_NAME,
        scenarioFile: writeScenario(dir, scenario(drones)),
        script: fileURLToPath(import.meta.url),
        args: ['--inside', '--build', opts.build, '--drones', String(drones), '--workdir', dir, '--result', result, '--window-seconds', String(opts.windowSeconds)],
        backstopMs: RUN_BACKSTOP_MS,
      });
      if (status !== 0) fail(`the run with ${drones} drones failed (exit ${status})`);
      runs.push(JSON.parse(readFileSync(result, 'utf8')));
    }
  } finally {
    rmSync(workdir, { recursive: true, force: true });
  }
  const text = results(runs, loadStart, os.loadavg());
  process.stdout.write(`\n${text}`);
  if (opts.write) {
    writeFileSync(opts.out, text);
    console.log(`\nwritten to ${opts.out}`);
  }
}

// ---- inside the station: one program, one fleet ------------------------------

const processes = new Processes();
let driver = null; // its standard error holds the program's

// Scrolls the expanded table's scroller at a steady speed, one step per
// animation frame, down and back up, for the given time; answers the frame
// intervals and how many rows were in the document on the way.
const SCROLL_SCRIPT = `const [pxPerS, seconds, done] = arguments;
  const box = document.querySelector('.fleet-table--expanded');
  if (!box) { done({ error: 'no expanded table' }); return; }
  const range = box.scrollHeight - box.clientHeight;
  box.scrollTop = 0;
  const intervals = [];
  let start = null;
  let last = 0;
  let rows = 0;
  const step = (t) => {
    if (start === null) start = t; else intervals.push(t - last);
    last = t;
    rows = Math.max(rows, box.querySelectorAll('tr.fleet-row').length);
    const travelled = ((t - start) / 1000) * pxPerS;
    const lap = range > 0 ? travelled % (2 * range) : 0;
    box.scrollTop = lap <= range ? lap : 2 * range - lap;
    if (t - start >= seconds * 1000) done({ intervals, ms: t - start, range, rows });
    else requestAnimationFrame(step);
  };
  requestAnimationFrame(step);`;

async function measureWindow(session, web, seconds, label) {
  await clearMeasures(session, [UPDATE]);
  const before = cpuTimes(web);
  const threadsBefore = threadTimes(web);
  const programBefore = cpuTimes(session.pid);
  const t0 = performance.now();
  const rss = [];
  for (let i = 1; i * MEMORY_EVERY_S <= seconds; i++) {
    await sleep(t0 + i * MEMORY_EVERY_S * 1000 - performance.now());
    rss.push(memoryOf(web).rss);
  }
  await sleep(t0 + seconds * 1000 - performance.now());
  const elapsed = (performance.now() - t0) / 1000;
  const cpu = cpuSince(web, before, elapsed);
  const programCpu = cpuSince(session.pid, programBefore, elapsed);
  const threads = busiestThreads(web, threadsBefore).map(([name, ms]) => [name, ms / 10 / elapsed]);
  const updates = await measures(session, UPDATE);
  console.log(`${label}: ${updates.length} updates, p50 ${percentile(updates, 50).toFixed(2)} ms, p99 ${percentile(updates, 99).toFixed(2)} ms; main thread ${cpu.mainPct.toFixed(1)} %`);
  return { seconds: elapsed, updates, mainMs: cpu.mainMs, mainPct: cpu.mainPct, webPct: cpu.processPct, threads, programPct: programCpu.processPct, rss };
}

async function inside() {
  assertIsolatedNetwork();
  const deadline = new Deadline(RUN_BACKSTOP_MS - 30_000, `the run with ${opts.drones} drones`);
  await startCloud(processes, { port: CLOUD_PORT, logFile: path.join(opts.workdir, 'cloud.log') });
  const display = await startXvfb(processes);
  driver = await WebKitDriver.start(processes, { env: programEnv(opts.workdir, display), deadline });
  const session = await driver.newSession({ binary: program, scriptTimeoutMs: (SCROLL_SECONDS + 20) * 1000 });
  if (session.pid === null) throw new Error('the program started by the driver could not be told');
  try {
    const web = await webProcessOf(session.pid);
    await session.waitForElement('h1.sign-in__title', { timeoutMs: 30_000 });
    await sleep(SETTLE_MS);
    const signInMemory = memoryOf(web);
    const signInMappings = memoryByMapping(web, 12);

    await signIn(session);
    const signedIn = performance.now();
    await waitForFleet(session, opts.drones, FLEET_WITHIN_MS);
    const fleetAfterS = (performance.now() - signedIn) / 1000;
    console.log(`${opts.drones} drones listed ${fleetAfterS.toFixed(1)} s after signing in`);
    // Cycles from now on poll the whole fleet; two of them first, so every drone has answered.
    const pollsBefore = (await measures(session, POLL)).length;
    await session.waitFor('two poll cycles of the whole fleet', async (s) => ((await measures(s, POLL)).length >= pollsBefore + 2 ? true : null), {
      timeoutMs: POLLED_WITHIN_MS,
      intervalMs: 1000,
    });
    await sleep(SETTLE_MS);

    const collapsed = await measureWindow(session, web, opts.windowSeconds, `${opts.drones} drones, collapsed table`);
    await session.waitForElement('.fleet-panel__more', { text: `Show all ${opts.drones}` });
    // A click that lands while the panel redraws may be lost: clicked again until the table is expanded.
    await session.waitFor(
      'the expanded table',
      async (s) => {
        if ((await s.find('.fleet-table--expanded')) !== null) return true;
        await s.click('.fleet-panel__more');
        await sleep(1000);
        return (await s.find('.fleet-table--expanded')) !== null ? true : null;
      },
      { timeoutMs: 30_000, intervalMs: 500 },
    );
    await sleep(SETTLE_MS);
    const expanded = await measureWindow(session, web, opts.windowSeconds, `${opts.drones} drones, expanded table`);

    const scrollCpu = cpuTimes(web);
    const scrollThreads = threadTimes(web);
    const scroll = await session.executeAsync(SCROLL_SCRIPT, SCROLL_PX_PER_S, SCROLL_SECONDS);
    if (scroll.error) throw new Error(scroll.error);
    const scrollMain = cpuSince(web, scrollCpu, scroll.ms / 1000);
    const scrollBusiest = busiestThreads(web, scrollThreads).map(([name, ms]) => [name, ms / 10 / (scroll.ms / 1000)]);
    const fps = (scroll.intervals.length * 1000) / scroll.ms;
    console.log(`scrolling: ${fps.toFixed(1)} frames/s over ${(scroll.ms / 1000).toFixed(1)} s, at most ${scroll.rows} rows in the document`);

    const sweeps = await measures(session, SWEEP);
    const polls = (await measures(session, POLL)).slice(pollsBefore);
    const result = {
      drones: opts.drones,
      fleetAfterS,
      sweeps,
      polls,
      collapsed,
      expanded,
      scroll: {
        fps,
        seconds: scroll.ms / 1000,
        frames: scroll.intervals.length,
        p50: percentile(scroll.intervals, 50),
        p95: percentile(scroll.intervals, 95),
        max: Math.max(...scroll.intervals),
        over33: scroll.intervals.filter((x) => x > 1000 / 30).length,
        rangePx: scroll.range,
        rows: scroll.rows,
        mainPct: scrollMain.mainPct,
        threads: scrollBusiest,
      },
      memory: { signIn: signInMemory, end: memoryOf(web), mappings: { signIn: signInMappings, end: memoryByMapping(web, 12) } },
    };
    writeFileSync(opts.result, JSON.stringify(result));
  } finally {
    await session.close();
  }
}

// ---- the results file ----------------------------------------------------------

function results(runs, loadStart, loadEnd) {
  const m = machineFacts();
  const [small, large] = runs;
  const f = (x, d = 1) => (Number.isFinite(x) ? x.toFixed(d) : '—');
  const verdict = (ok) => (ok ? '**met**' : '**not met**');
  const median = (xs) => percentile(xs, 50);
  const allUpdates = (r) => [...r.collapsed.updates, ...r.expanded.updates];
  // The first sweep runs before the fleet is known; later ones refresh it.
  const steadySweeps = (r) => (r.sweeps.length > 1 ? r.sweeps.slice(1) : r.sweeps);
  const row = (label, get, d = 1) => `| ${label} | ${runs.map((r) => f(get(r), d)).join(' | ')} | ${f(get(large) / get(small), 2)}× |`;
  const updateRatio = median(allUpdates(large)) / median(allUpdates(small));
  const sizeRatio = large.drones / small.drones;
  const worstP99 = Math.max(percentile(large.collapsed.updates, 99), percentile(large.expanded.updates, 99));
  const pollMedian = median(large.polls);
  const perUpdate = (w) => w.mainMs / Math.max(1, w.updates.length);
  const mappingRows = (r) => {
    const before = new Map(r.memory.mappings.signIn);
    return r.memory.mappings.end.map(([name, mb]) => `| ${name} | ${before.has(name) ? f(before.get(name)) : '—'} | ${f(mb)} |`).join('\n');
  };
  const threadList = (threads) => threads.map(([name, pct]) => `${name} ${f(pct)}`).join(', ');

  return `# Fleet interface benchmark: results

Recorded ${m.date} by \`bench/fleet_ui/run\`: the desktop program (build type ${buildType(opts.build)}) signed in to the cloud
stand-in, ${small.drones} and then ${large.drones} simulated drones in the lab (one simulator process, one address each on
10.21.0.0/21, agent and web service, the simulator's default flight, camera and battery), a fresh program and lab for
each fleet. Windows of ${opts.windowSeconds} s with the table collapsed (the page as it opens) and expanded ("Show all").

Machine: ${m.cpu}, ${m.memory}, ${m.kernel}; WebKitGTK ${m.webkit}; Node ${m.node}; Xvfb at 1600x1000x24, no GPU.
Load average at start ${loadStart.map((x) => x.toFixed(2)).join(' ')}, at end ${loadEnd.map((x) => x.toFixed(2)).join(' ')}
(the machine's 2 cores were shared with other work: the figures move with it).

| figure | ${small.drones} drones | ${large.drones} drones | ${large.drones} / ${small.drones} |
|---|---:|---:|---:|
| fleet listed after signing in, s | ${f(small.fleetAfterS)} | ${f(large.fleetAfterS)} | |
${row('sweep wall time, median ms (later sweeps)', (r) => median(steadySweeps(r)), 0)}
${row('first sweep, ms', (r) => r.sweeps[0], 0)}
${row('poll cycle wall time, median ms', (r) => median(r.polls), 0)}
${row('poll cycle, max ms', (r) => Math.max(...r.polls), 0)}
${row('poll cycle per drone, ms (median / drones)', (r) => median(r.polls) / r.drones, 2)}
| poll cycles measured | ${runs.map((r) => r.polls.length).join(' | ')} | |
${row('update, collapsed table: p50 ms', (r) => percentile(r.collapsed.updates, 50), 2)}
${row('update, collapsed table: p99 ms', (r) => percentile(r.collapsed.updates, 99), 2)}
${row('update, expanded table: p50 ms', (r) => percentile(r.expanded.updates, 50), 2)}
${row('update, expanded table: p99 ms', (r) => percentile(r.expanded.updates, 99), 2)}
| updates measured (collapsed / expanded) | ${runs.map((r) => `${r.collapsed.updates.length} / ${r.expanded.updates.length}`).join(' | ')} | |
${row('web process main thread, collapsed, % of one core', (r) => r.collapsed.mainPct)}
${row('web process main thread, expanded, % of one core', (r) => r.expanded.mainPct)}
${row('main-thread CPU per update, expanded, ms (window CPU / updates)', (r) => perUpdate(r.expanded))}
${row('whole web process, expanded, % of one core', (r) => r.expanded.webPct)}
${row('program process (window, bridge, core), expanded, % of one core', (r) => r.expanded.programPct)}
| busiest threads of the web process, expanded window, % of one core | ${runs.map((r) => threadList(r.expanded.threads)).join(' | ')} | |
${row('scrolling the expanded table, frames/s', (r) => r.scroll.fps)}
${row('scrolling: frame interval p95, ms', (r) => r.scroll.p95)}
${row('scrolling: longest frame, ms', (r) => r.scroll.max, 0)}
| scrolling: frames over 33 ms / frames | ${runs.map((r) => `${r.scroll.over33} / ${r.scroll.frames}`).join(' | ')} | |
| scrolling: rows in the document at most | ${runs.map((r) => r.scroll.rows).join(' | ')} | |
${row('scrolling: main thread, % of one core', (r) => r.scroll.mainPct)}
| scrolling: busiest threads, % of one core | ${runs.map((r) => threadList(r.scroll.threads)).join(' | ')} | |
${row('web process RSS on the sign-in page, MB', (r) => r.memory.signIn.rss)}
| web process RSS every ${MEMORY_EVERY_S} s through the two windows, MB | ${runs.map((r) => [...r.collapsed.rss, ...r.expanded.rss].map((x) => f(x, 0)).join(', ')).join(' | ')} | |
${row('web process RSS at the end, MB', (r) => r.memory.end.rss)}
${row('web process PSS at the end, MB', (r) => r.memory.end.pss)}
${row('web process USS (private) at the end, MB', (r) => r.memory.end.uss)}
${row('web process growth over the sign-in page (RSS), MB', (r) => r.memory.end.rss - r.memory.signIn.rss)}

- Sweep and poll cycle: the fleet store's own measures (\`${SWEEP}\`, \`${POLL}\`) of the whole run, read through
  WebDriver; the periods are ${SWEEP_PERIOD_MS / 1000} s and ${POLL_PERIOD_MS / 1000} s. A sweep or cycle never overlaps the one before: one that runs past
  its period delays the next. Poll cycles count from the first one after the whole fleet was listed.
  Sweeps, ms: ${small.drones} drones ${small.sweeps.map((x) => f(x, 0)).join(', ')}; ${large.drones} drones ${large.sweeps.map((x) => f(x, 0)).join(', ')}.
- Update: the overview's own measure \`${UPDATE}\`, from the render that takes a new fleet list to its commit (React's
  work for the page, the table and the small map). The browser's style, layout and painting that follow are not in
  it; the web process's main-thread CPU (from \`/proc/PID/task/PID/stat\`) over the window holds everything, and per
  update it is an upper bound (it also holds timers, the map and idle work). WebKit gives the page a 1 ms clock, and
  with a few dozen updates per window the p99 is the slowest one: on a shared machine, the update that waited longest
  for a core.
- Scrolling: the expanded table's scroller moved ${SCROLL_PX_PER_S} px/s, one step per animation frame, down and back up, for
  ${SCROLL_SECONDS} s; frames per second = animation frames / time. Poll updates arrive meanwhile, as they would for an operator.
- Memory: the WebKitWebProcess below the program, from \`/proc/PID/smaps_rollup\` (WebKitGTK has no
  \`performance.memory\`). RSS counts the engine's shared libraries in full; \`bench/startup\` records an empty page in
  this engine at about 220 MB RSS (110 MB USS), so RSS cannot fall under 200 MB whatever the page does; the growth over
  the program's own sign-in page is what the fleet costs.

## Where the web process's memory is (${large.drones} drones)

Resident memory by what is mapped, from \`/proc/PID/smaps\`, the largest at the end beside the same on the sign-in page
(\`[anon]\`: unnamed memory — the script heap, the engine's caches and buffers; memfd and \`/dev/dri\` mappings: graphics buffers).

| mapping | sign-in page, MB | end, MB |
|---|---:|---:|
${mappingRows(large)}

## Targets

- Poll cycle for ${large.drones} drones under its ${POLL_TARGET_MS / 1000} s period: median ${f(pollMedian, 0)} ms, max ${f(Math.max(...large.polls), 0)} ms — ${verdict(pollMedian < POLL_TARGET_MS)}${Math.max(...large.polls) >= POLL_TARGET_MS && pollMedian < POLL_TARGET_MS ? ' (the median; some cycles ran past the period)' : ''}.
- p99 main-thread time per update under ${UPDATE_P99_MS} ms at ${large.drones} drones: collapsed ${f(percentile(large.collapsed.updates, 99), 2)} ms, expanded ${f(percentile(large.expanded.updates, 99), 2)} ms — ${verdict(worstP99 < UPDATE_P99_MS)}.
- Cost per update growing no faster than linearly from ${small.drones} to ${large.drones} drones (${sizeRatio}× the drones): median update
  ${f(median(allUpdates(small)), 2)} → ${f(median(allUpdates(large)), 2)} ms, ${f(updateRatio, 2)}× — ${verdict(updateRatio <= sizeRatio)}.
- Page memory under ${MEMORY_MB} MB at ${large.drones} drones: web process RSS ${f(large.memory.end.rss)} MB — ${verdict(large.memory.end.rss < MEMORY_MB)};
  USS ${f(large.memory.end.uss)} MB; ${f(large.memory.end.rss - large.memory.signIn.rss)} MB over the sign-in page.
- Not a target: the sweep, median ${f(median(steadySweeps(large)), 0)} ms at ${large.drones} drones against its ${SWEEP_PERIOD_MS / 1000} s period — ${
    median(steadySweeps(large)) <= SWEEP_PERIOD_MS ? 'within it' : 'past it: sweeps then follow one another instead of coming every 10 s'
  }. Most of a sweep is the scan of the /21 waiting out its silent addresses (\`bench/scan\`), whatever the fleet's size.
`;
}

if (!opts.inside) outside();
else {
  try {
    await inside();
  } catch (error) {
    process.stderr.write(`fleet_ui run: ${error.stack ?? error}\n`);
    if (driver?.child.stderrText) process.stderr.write(`the driver and the program said:\n${driver.child.stderrText}\n`);
    process.exitCode = 1;
  } finally {
    await processes.stopAll();
  }
}
