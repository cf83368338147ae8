// Runner of the live video benchmark: the desktop program signed in to the
// cloud stand-in with a small simulated fleet in the lab, and one drone's
// live video opened by clicks (its row menu, "Camera") for a minute in each
// mode: snapshot mode (the simulator refuses the drone's /quality stream, so
// the page asks for a picture every 200 ms) and stream mode (one long MJPEG
// answer, 10 frames a second). Beside them, a minute of the same page with
// the video closed. For each:
//
// - over the minute, the web process's main-thread CPU time (/proc), its
//   memory every 5 s, start to end, and the pictures the drone served (the
//   simulator's log);
// - then, for 15 s, a busy measure from animation frames: a
//   requestAnimationFrame loop counts frames and the time they came late
//   (WebKitGTK reports no long tasks; frames over 50 ms stand in for them).
//
// Everything runs in a lab of the benchmark's own (vuvi-lab-bench-video, the
// bench24 topology), whose station has no route out; the scenario is
// generated here and the lab is taken down on every way out. Usage: see
// README.md or `run --help`.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { startCloud } from '../../tests/e2e/lib/cloud.mjs';
import { labControl } from '../../tests/e2e/lib/lab.mjs';
import { Deadline, Processes, assertIsolatedNetwork, startXvfb } from '../../tests/e2e/lib/processes.mjs';
import { WebKitDriver } from '../../tests/e2e/lib/webdriver.mjs';
import {
  CLOUD_PORT,
  buildType,
  cpuSince,
  cpuTimes,
  busiestThreads,
  machineFacts,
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
const LAB_NAME = 'vuvi-lab-bench-video';

const DRONES = 3;
const CAMERA_DRONE = 'cam-1';
const SNAPSHOTS_PER_S = 5; // the page's snapshot period is 200 ms
// The drone refuses the stream by resetting its connection. Not with a 503
// in text/plain: WebKitGTK 2.50's web process crashes on an image answered
// as text/plain (README.md).
const REFUSED_STREAM = { mode: 'reset' };
// Targets: memory flat over the minute (within the collections' noise); the
// interface not loaded (this benchmark's reading: the main thread mostly idle
// and animation frames coming as often as with the video closed).
const GROWTH_MB = 5;
const MAIN_THREAD_PCT = 10;
const FRAME_RATE_SHARE = 0.8; // of the closed page's animation frames

const SAMPLE_EVERY_S = 5;
const FRAME_SECONDS = 15;
const SETTLE_MS = 5000;
const FLEET_WITHIN_MS = 90_000;
const POLLED_WITHIN_MS = 60_000;
const PICTURE_WITHIN_MS = 20_000;
const RUN_BACKSTOP_MS = 12 * 60 * 1000; // inside the lab: then it is killed

function usage(exitCode) {
  process.stdout.write(`usage: bench/live_video/run [--build DIR] [--seconds S] [--out FILE | --no-write]
  --build DIR    CMake build directory holding desktop/kalveron-vuvi (default: build in the repository)
  --seconds S    length of each measured minute (default 60)
  --out FILE     results file (default bench/live_video/RESULTS.md)
  --no-write     print the results only
Needs root (the lab), Xvfb, WebKitWebDriver, Node 20 and the built cloud stand-in.
`);
  process.exit(exitCode);
}

function fail(message) {
  process.stderr.write(`live_video run: ${message}\n`);
  process.exit(1);
}

function parseArgs(argv) {
  const opts = { build: path.join(REPO, 'build'), seconds: 60, out: path.join(HERE, 'RESULTS.md'), write: true, inside: false, workdir: null, result: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--help' || arg === '-h') usage(0);
    else if (arg === '--build') opts.build = path.resolve(value());
    else if (arg === '--seconds') {
      const text = value();
      opts.seconds = Number(text);
      if (!/^\d+$/.test(text) || opts.seconds < 15 || opts.seconds > 300) fail('--seconds takes a whole number from 15 to 300');
    } else if (arg === '--out') opts.out = path.resolve(value());
    else if (arg === '--no-write') opts.write = false;
    // Internal: the second stage, in the lab's station.
    else if (arg === '--inside') opts.inside = true;
    else if (arg === '--workdir') opts.workdir = value();
    else if (arg === '--result') opts.result = value();
    else fail(`unknown option ${arg} (see --help)`);
  }
  return opts;
}

const opts = parseArgs(process.argv.slice(2));
const program = path.join(opts.build, 'desktop', 'kalveron-vuvi');

// ---- outside: the lab ------------------------------------------------------------

function outside() {
  const missing = missingForWindowBench(program);
  if (missing?.startsWith('needs root')) {
    console.log(`live_video run: skipped: ${missing}`);
    process.exit(77);
  }
  if (missing !== null) fail(missing);
  const workdir = mkdtempSync(path.join(os.tmpdir(), 'vuvi-bench-video-'));
  const loadStart = os.loadavg();
  let result;
  try {
    const scenario = {
      name: 'bench-video',
      description: 'A small fleet for the live video benchmark (generated by bench/live_video/run).',
      topology: 'bench24',
      drones: Array.from({ length: DRONES }, (_, i) => ({
        id: `cam-${i + 1}`,
        addresses: [{ ip: `10.24.0.${101 + i}`, iface: 'eth0' }],
      })),
    };
    const resultFile = path.join(workdir, 'result.json');
    const status = runInLab({
      labName: LAB_NAME,
      scenarioFile: writeScenario(workdir, scenario),
      script: fileURLToPath(import.meta.url),
      args: ['--inside', '--build', opts.build, '--seconds', String(opts.seconds), '--workdir', workdir, '--result', resultFile],
      backstopMs: RUN_BACKSTOP_MS,
    });
    if (status !== 0) fail(`the run failed (exit ${status})`);
    result = JSON.parse(readFileSync(resultFile, 'utf8'));
  } finally {
    rmSync(workdir, { recursive: true, force: true });
  }
  const text = results(result, loadStart, os.loadavg());
  process.stdout.write(`\n${text}`);
  if (opts.write) {
    writeFileSync(opts.out, text);
    console.log(`\nwritten to ${opts.out}`);
  }
}

// ---- inside the station ------------------------------------------------------------

const processes = new Processes();
let driver = null; // its standard error holds the program's

// A requestAnimationFrame loop: frames, the time they came late past one
// 60 Hz frame, and frames over 50 ms (what would be long tasks).
const BUSY_START = `const state = { frames: 0, lateMs: 0, long: 0, longMs: 0, maxMs: 0, last: null, running: true };
  window.__benchBusy = state;
  const tick = (t) => {
    if (!state.running) return;
    if (state.last !== null) {
      const dt = t - state.last;
      state.frames += 1;
      state.lateMs += Math.max(0, dt - 1000 / 60);
      state.maxMs = Math.max(state.maxMs, dt);
      if (dt > 50) { state.long += 1; state.longMs += dt; }
    }
    state.last = t;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;
const BUSY_STOP = `const state = window.__benchBusy;
  state.running = false;
  delete window.__benchBusy;
  return { frames: state.frames, lateMs: state.lateMs, long: state.long, longMs: state.longMs, maxMs: state.maxMs };`;

/**
 * One measured stretch of the page as it stands: the minute (CPU, memory
 * every few seconds, pictures served), then the frames. The frame loop runs
 * on its own afterwards: it makes the engine draw every frame, which would
 * weigh on the minute's CPU and memory.
 */
async function measureMinute(session, web, label, seqBefore) {
  const seqMinute = (await labControl('GET', '/status')).last_seq;
  const before = cpuTimes(web);
  const threadsBefore = threadTimes(web);
  const t0 = performance.now();
  const samples = [{ at: 0, ...memoryOf(web) }];
  for (let i = 1; i * SAMPLE_EVERY_S <= opts.seconds; i++) {
    await sleep(t0 + i * SAMPLE_EVERY_S * 1000 - performance.now());
    samples.push({ at: i * SAMPLE_EVERY_S, ...memoryOf(web) });
  }
  const seconds = (performance.now() - t0) / 1000;
  const cpu = cpuSince(web, before, seconds);
  const threads = busiestThreads(web, threadsBefore);
  const log = await labControl('GET', `/requests?since=${seqBefore}&drone=${CAMERA_DRONE}&event=request`);
  // Pictures of the minute: snapshots asked during it; streams opened since the video opened.
  const snapshots = log.entries.filter((e) => e.path === '/camera' && e.seq > seqMinute && e.seq <= log.last_seq).length;
  const streams = log.entries.filter((e) => e.path === '/quality').length;

  await session.execute(BUSY_START);
  const f0 = performance.now();
  await sleep(FRAME_SECONDS * 1000);
  const busy = await session.execute(BUSY_STOP);
  const frameSeconds = (performance.now() - f0) / 1000;

  const result = { label, seconds, mainMs: cpu.mainMs, mainPct: cpu.mainPct, webPct: cpu.processPct, threads, busy, frameSeconds, samples, snapshots, streams };
  console.log(
    `${label}: main thread ${cpu.mainPct.toFixed(1)} % (web process ${cpu.processPct.toFixed(1)} %), ` +
      `RSS ${samples[0].rss.toFixed(1)} → ${samples.at(-1).rss.toFixed(1)} MB; ${snapshots} snapshots, ${streams} streams served; ` +
      `busiest threads ${threads.map(([name, ms]) => `${name} ${(ms / 10 / seconds).toFixed(1)} %`).join(', ')}; ` +
      `then ${(busy.frames / frameSeconds).toFixed(1)} frames/s, ${busy.long} over 50 ms`,
  );
  return result;
}

const row = (hkey) => `tr.fleet-row[data-uuid="${hkey}"]`;

/**
 * Opens the drone's live video from its row menu and waits for its first
 * picture in `mode`. The menu offers "Camera" once a poll said the drone has one.
 */
async function openVideo(session, hkey, mode) {
  const trigger = `${row(hkey)} .action-menu__trigger`;
  // The menu closes when anything on the page scrolls (opened again when
  // gone) and is drawn afresh with every poll of the fleet, so a click may
  // miss the button it found: found and clicked again until the video opens.
  await session.waitFor(
    'the row menu\'s "Camera" opening the live video',
    async (s) => {
      if ((await s.find('.live-video')) !== null) return true;
      const items = await s.findAll('.action-menu .action-menu__item');
      if (items.length === 0) {
        await s.click(trigger);
        return null;
      }
      for (const button of items) {
        if ((await s.shownText(button).catch(() => null))?.trim() === 'Camera' && (await s.attribute(button, 'disabled')) === null) {
          await s.click(button);
          return (await s.find('.live-video')) !== null ? true : null;
        }
      }
      return null;
    },
    { timeoutMs: POLLED_WITHIN_MS, intervalMs: 500 },
  ).catch(async (error) => {
    const shown = await session
      .execute(`return [...document.querySelectorAll('.action-menu .action-menu__item')].map((b) => b.innerText.trim() + (b.disabled ? ' (disabled)' : ''));`)
      .catch(() => null);
    throw new Error(`${error.message}; the menu shows ${JSON.stringify(shown)}`);
  });
  await session.waitForElement(`.live-video .camera-picture[data-mode="${mode}"] .camera-picture__image:not([hidden])`, { timeoutMs: PICTURE_WITHIN_MS });
}

async function closeVideo(session) {
  await session.click('.modal__close');
  await session.waitFor('the live video to close', async (s) => ((await s.find('.live-video')) === null ? true : null), { timeoutMs: 10_000 });
}

async function inside() {
  assertIsolatedNetwork();
  const deadline = new Deadline(RUN_BACKSTOP_MS - 30_000, 'the live video benchmark');
  const drone = (await labControl('GET', '/drones')).find((d) => d.id === CAMERA_DRONE);
  await startCloud(processes, { port: CLOUD_PORT, logFile: path.join(opts.workdir, 'cloud.log') });
  const display = await startXvfb(processes);
  driver = await WebKitDriver.start(processes, { env: programEnv(opts.workdir, display), deadline });
  const session = await driver.newSession({ binary: program });
  if (session.pid === null) throw new Error('the program started by the driver could not be told');
  try {
    const web = await webProcessOf(session.pid);
    await signIn(session);
    await waitForFleet(session, DRONES, FLEET_WITHIN_MS);
    await session.waitForElement(row(drone.hkey), { timeoutMs: 10_000 });
    // The page's memory is still rising from the sign-in for a few seconds.
    await sleep(3 * SETTLE_MS);

    const closed = await measureMinute(session, web, 'video closed', (await labControl('GET', '/status')).last_seq);

    await labControl('PATCH', `/drones/${CAMERA_DRONE}`, { faults: { '/quality': REFUSED_STREAM } });
    let opened = (await labControl('GET', '/status')).last_seq;
    await openVideo(session, drone.hkey, 'snapshot');
    await sleep(SETTLE_MS);
    const snapshot = await measureMinute(session, web, 'snapshot mode', opened);
    await closeVideo(session);
    await labControl('PATCH', `/drones/${CAMERA_DRONE}`, { faults: { '/quality': null } });
    await sleep(SETTLE_MS);

    opened = (await labControl('GET', '/status')).last_seq;
    await openVideo(session, drone.hkey, 'stream');
    await sleep(SETTLE_MS);
    const stream = await measureMinute(session, web, 'stream mode', opened);
    await closeVideo(session);

    writeFileSync(opts.result, JSON.stringify({ closed, snapshot, stream }));
  } finally {
    await session.close();
  }
}

// ---- the results file ----------------------------------------------------------------

function results({ closed, snapshot, stream }, loadStart, loadEnd) {
  const m = machineFacts();
  const f = (x, d = 1) => (Number.isFinite(x) ? x.toFixed(d) : '—');
  const verdict = (ok) => (ok ? '**met**' : '**not met**');
  const minutes = [closed, snapshot, stream];
  // Start and end as the median of the first and of the last three samples: one sample can catch a collection.
  const ends = (run, field) => {
    const values = run.samples.map((s) => s[field]);
    return { start: percentile(values.slice(0, 3), 50), end: percentile(values.slice(-3), 50), min: Math.min(...values), max: Math.max(...values) };
  };
  const growth = (run, field) => {
    const e = ends(run, field);
    return e.end - e.start;
  };
  const fps = (run) => run.busy.frames / run.frameSeconds;
  const line = (label, get, d = 1) => `| ${label} | ${minutes.map((r) => f(get(r), d)).join(' | ')} |`;
  const samples = (run) => run.samples.map((s) => f(s.rss)).join(', ');
  const threadList = (run) => run.threads.map(([name, ms]) => `${name} ${f(ms / 10 / run.seconds)}`).join(', ');

  return `# Live video benchmark: results

Recorded ${m.date} by \`bench/live_video/run\`: the desktop program (build type ${buildType(opts.build)}) signed in to the cloud
stand-in, ${DRONES} simulated drones in the lab, the overview open. The live video of ${CAMERA_DRONE} is opened by clicks (its row
menu, "Camera") and left open ${opts.seconds} s in each mode: **snapshot** (the simulator answers the drone's \`/quality\` stream
with a connection reset, so the page falls back to a fresh picture every 200 ms) and **stream** (one MJPEG answer, 10 frames a second),
beside ${opts.seconds} s of the same page with the **video closed**. The drone's picture is 192×108 JPEG.

Machine: ${m.cpu}, ${m.memory}, ${m.kernel}; WebKitGTK ${m.webkit}; Node ${m.node}; Xvfb at 1600x1000x24, no GPU.
Load average at start ${loadStart.map((x) => x.toFixed(2)).join(' ')}, at end ${loadEnd.map((x) => x.toFixed(2)).join(' ')}
(the machine's 2 cores were shared with other work: the figures move with it).

| figure | video closed | snapshot mode | stream mode |
|---|---:|---:|---:|
${line('web process main thread, % of one core', (r) => r.mainPct)}
${line('web process main thread, ms per s', (r) => r.mainMs / r.seconds)}
${line('whole web process, % of one core', (r) => r.webPct)}
| busiest threads of the web process, % of one core | ${minutes.map(threadList).join(' | ')} |
${line('animation frames per s', fps)}
${line('late frame time, ms per s (past 16.7 ms a frame)', (r) => r.busy.lateMs / r.frameSeconds)}
| frames over 50 ms in ${FRAME_SECONDS} s (long-task stand-in) | ${minutes.map((r) => r.busy.long).join(' | ')} |
${line('longest frame, ms', (r) => r.busy.maxMs, 0)}
| pictures served (snapshots / streams opened) | ${minutes.map((r) => `${r.snapshots} / ${r.streams}`).join(' | ')} |
${line('snapshots per s', (r) => r.snapshots / r.seconds)}
${line('web process RSS at start, MB', (r) => ends(r, 'rss').start)}
${line('web process RSS at end, MB', (r) => ends(r, 'rss').end)}
${line('RSS growth over the minute, MB', (r) => growth(r, 'rss'))}
${line('USS (private) growth, MB', (r) => growth(r, 'uss'))}
${line('anonymous memory growth, MB', (r) => growth(r, 'anon'))}
${line('RSS range over the minute, MB', (r) => ends(r, 'rss').max - ends(r, 'rss').min)}

- Main thread: user + system time of the web process's main thread (\`/proc/PID/task/PID/stat\`), where the page's
  script, style and layout run; the whole process adds WebKit's other threads: the compositor and, with no GPU under
  Xvfb, Mesa's software rasteriser (\`llvmpipe-N\`), which draws every composited frame.
- Frames: a \`requestAnimationFrame\` loop in the page for ${FRAME_SECONDS} s right after the minute (on its own: it makes the engine draw
  every frame, which would weigh on the minute's CPU and memory). WebKitGTK has no long-task entries, so a frame that
  came over 50 ms after the one before stands in for one, and the time frames came late past one 60 Hz frame is the
  busy measure.
- Memory: the WebKitWebProcess below the program, from \`/proc/PID/smaps_rollup\`, every ${SAMPLE_EVERY_S} s; start and end are the
  medians of the first three and of the last three samples (one sample can catch a garbage collection).
  RSS samples, MB: video closed ${samples(closed)}; snapshot ${samples(snapshot)}; stream ${samples(stream)}.
- Pictures served: \`/camera\` and \`/quality\` requests of ${CAMERA_DRONE} in the simulator's log during the minute.

## Targets

- The page's memory does not grow over the minute (RSS end − start within ${GROWTH_MB} MB, the collections' noise):
  snapshot ${f(growth(snapshot, 'rss'))} MB — ${verdict(growth(snapshot, 'rss') <= GROWTH_MB)}; stream ${f(growth(stream, 'rss'))} MB — ${verdict(growth(stream, 'rss') <= GROWTH_MB)}.
- Snapshot mode shows ${SNAPSHOTS_PER_S} pictures a second: ${f(snapshot.snapshots / snapshot.seconds, 2)} served per s — ${verdict(snapshot.snapshots / snapshot.seconds >= SNAPSHOTS_PER_S * 0.9)}.
- The live video does not load the interface (this benchmark's reading: the web process's main thread under ${MAIN_THREAD_PCT} % of
  one core, and at least ${FRAME_RATE_SHARE * 100} % of the closed page's animation frames, ${f(fps(closed))} per s):
  snapshot ${f(snapshot.mainPct)} %, ${f(fps(snapshot))} frames per s — ${verdict(snapshot.mainPct < MAIN_THREAD_PCT && fps(snapshot) >= FRAME_RATE_SHARE * fps(closed))};
  stream ${f(stream.mainPct)} %, ${f(fps(stream))} frames per s — ${verdict(stream.mainPct < MAIN_THREAD_PCT && fps(stream) >= FRAME_RATE_SHARE * fps(closed))}.
`;
}

if (!opts.inside) outside();
else {
  try {
    await inside();
  } catch (error) {
    process.stderr.write(`live_video run: ${error.stack ?? error}\n`);
    if (driver?.child.stderrText) process.stderr.write(`the driver and the program said:\n${driver.child.stderrText}\n`);
    process.exitCode = 1;
  } finally {
    await processes.stopAll();
  }
}
