// What the benchmarks of the desktop window share: a lab of the benchmark's
// own with the runner run again inside its station, the program's
// environment, signing in to the cloud stand-in, the page's own performance
// entries, and the web process's figures from /proc (its memory and the CPU
// time of its main thread, where the page's script, layout and painting run).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { DEMO_ACCOUNT } from './cloud.mjs';
import { LAB_DIR, Lab, REPO } from './lab.mjs';
import { commandName, descendants, procStat, withoutProxies } from './processes.mjs';

export const PAGE = 'vuvi://app/index.html#';
export const CLOUD_PORT = 8731; // the development builds' cloud base URL
export const CLOCK_TICKS = 100; // USER_HZ on Linux

/**
 * Builds the cloud stand-in when its build is missing or older than a
 * source; answers null, or what went wrong.
 */
export function buildCloudStandIn() {
  const dir = path.join(REPO, 'tools', 'cloud');
  const stale = spawnSync('sh', ['-c', '[ ! -f dist/src/main.js ] || [ -n "$(find src -newer dist/src/main.js -name \'*.ts\' -print -quit)" ]'], { cwd: dir });
  if (stale.status !== 0) return null;
  if (!existsSync(path.join(dir, 'node_modules', '.bin', 'tsc'))) return "tools/cloud is not installed: run 'npm ci' there (scripts/setup does)";
  const build = spawnSync('npm', ['run', '--silent', 'build'], { cwd: dir, encoding: 'utf8', timeout: 180_000 });
  return build.status === 0 ? null : `building the cloud stand-in failed:\n${build.stdout}${build.stderr}`;
}

/** What a runner needs before it builds a lab: root and the tools. Answers the problem, or null. */
export function missingForWindowBench(program) {
  if (process.getuid() !== 0) return 'needs root: the network lab makes namespaces';
  const missing = ['ip', 'Xvfb', 'WebKitWebDriver', 'curl', 'flock'].filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
  if (missing.length > 0) return `missing ${missing.join(' ')} (Debian: iproute2 xvfb webkit2gtk-driver curl util-linux)`;
  if (!existsSync(program)) return `no program at ${program}: build it (cmake --build DIR -j1 --target kalveron-vuvi)`;
  return buildCloudStandIn();
}

/** Writes a scenario to a file of `dir` and answers its path. */
export function writeScenario(dir, scenario) {
  const file = path.join(dir, `${scenario.name}.json`);
  writeFileSync(file, `${JSON.stringify(scenario, null, 1)}\n`);
  return file;
}

/**
 * Brings up the lab `labName` with `scenarioFile` (replacing a leftover of
 * that name), runs `node SCRIPT ARGS...` in its station (bounded by
 * `backstopMs`, then killed), and takes the lab down again (the lab driver
 * does on every way out). Answers the script's exit status.
 */
export function runInLab({ labName, scenarioFile, script, args, backstopMs }) {
  const lab = new Lab(labName);
  try {
    lab.up(scenarioFile);
    const run = spawnSync(path.join(LAB_DIR, 'exec'), [process.execPath, script, ...args], {
      env: lab.env,
      stdio: 'inherit',
      timeout: backstopMs,
      killSignal: 'SIGKILL',
    });
    if (run.error?.code === 'ETIMEDOUT') console.log(`# the run ended only by its ${Math.round(backstopMs / 1000)} s backstop`);
    return run.status ?? 1;
  } finally {
    lab.down(); // also stops anything the killed run left in the namespaces
  }
}

/** The program's environment: everything it writes stays in `workdir`; no secret service. */
export function programEnv(workdir, display) {
  const dirs = ['home', 'data', 'config', 'cache', 'run'];
  for (const dir of dirs) mkdirSync(path.join(workdir, dir), { recursive: true, mode: 0o700 });
  const env = {
    ...withoutProxies(process.env),
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    HOME: path.join(workdir, 'home'),
    XDG_DATA_HOME: path.join(workdir, 'data'),
    XDG_CONFIG_HOME: path.join(workdir, 'config'),
    XDG_CACHE_HOME: path.join(workdir, 'cache'),
    XDG_RUNTIME_DIR: path.join(workdir, 'run'),
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(workdir, 'no-bus')}`,
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  delete env.KALVERON_LINK_TRACE;
  return env;
}

/** Signs in with the seeded demo account through the form; resolves on the overview. */
export async function signIn(session) {
  await session.waitForElement('h1.sign-in__title', { timeoutMs: 30_000 });
  await session.type('input[type="email"]', DEMO_ACCOUNT.email);
  await session.type('input[type="password"]', DEMO_ACCOUNT.password);
  await session.click('form.sign-in__form button[type="submit"]');
  await session.waitForUrl(`${PAGE}/overview`, { timeoutMs: 30_000 }).catch(async (error) => {
    throw new Error(`signing in did not work: ${error.message}\n${await session.shownText('.sign-in__form').catch(() => '')}`);
  });
}

/** Waits until the overview's "N total" card counts at least `count` drones; answers the count. */
export function waitForFleet(session, count, timeoutMs) {
  return session.waitFor(
    `${count} drones on the overview`,
    async (s) => {
      const seen = await s.execute(
        `const foot = [...document.querySelectorAll('.stat-card__foot')].map((f) => f.textContent);
        const n = foot.map((text) => /^(\\d+) total$/.exec(text.trim())).find(Boolean);
        return n ? Number(n[1]) : null;`,
      );
      return seen !== null && seen >= count ? seen : null;
    },
    { timeoutMs, intervalMs: 1000 },
  );
}

/** Durations (ms) of the page's measures named `name`, oldest first. */
export function measures(session, name) {
  return session.execute(`return performance.getEntriesByName(arguments[0], 'measure').map((e) => e.duration);`, name);
}

/** Forgets the page's measures of these names, so that what follows counts alone. */
export function clearMeasures(session, names) {
  return session.execute(`for (const name of arguments[0]) performance.clearMeasures(name);`, names);
}

// ---- the web process -------------------------------------------------------

/** The PID of the program's web process (WebKit's WebKitWebProcess, below the sandbox), waited for. */
export async function webProcessOf(programPid, timeoutMs = 20_000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const found = descendants(programPid).filter((pid) => commandName(pid) === 'WebKitWebProces');
    if (found.length === 1) return found[0];
    if (found.length > 1) throw new Error(`the program has ${found.length} web processes (${found.join(', ')}); expected one`);
    if (Date.now() > until) throw new Error(`no web process below the program (PID ${programPid})`);
    await sleep(200);
  }
}

/** Memory of one process in MB: resident (RSS), proportional (PSS), private (USS) and anonymous. */
export function memoryOf(pid) {
  // A web process that is gone was ended by the program, or went with it.
  if (!existsSync(`/proc/${pid}`)) throw new Error(`the web process (PID ${pid}) has ended: did the program stop?`);
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const mb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0) / 1024;
  return { rss: mb('Rss'), pss: mb('Pss'), uss: mb('Private_Clean') + mb('Private_Dirty'), anon: mb('Anonymous') };
}

/**
 * Where a process's resident memory is: RSS (MB) summed by what is mapped
 * (a library, "[heap]", "[anon]" for unnamed mappings, a memfd's name), the
 * `count` largest first.
 */
export function memoryByMapping(pid, count = 8) {
  const sums = new Map();
  let name = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      const mapped = head[1].trim();
      name = mapped === '' ? '[anon]' : mapped.replace(/^\/memfd:/, 'memfd:').replace(/ \(deleted\)$/, '').replace(/^.*\//, '');
      continue;
    }
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (rss && name !== null) sums.set(name, (sums.get(name) ?? 0) + Number(rss[1]) / 1024);
  }
  return [...sums].sort((a, b) => b[1] - a[1]).slice(0, count);
}

/** CPU time (user + system, ms) of a process's main thread and of the whole process. */
export function cpuTimes(pid) {
  const task = readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8');
  const main = task.slice(task.lastIndexOf(')') + 2).split(' ');
  const all = procStat(pid);
  if (all === null) throw new Error(`process ${pid} is gone`);
  const ms = (fields) => ((Number(fields[11]) + Number(fields[12])) * 1000) / CLOCK_TICKS;
  return { mainMs: ms(main), processMs: ms(all) };
}

/** CPU time (ms) of each thread of a process, by thread id, with the thread's name. */
export function threadTimes(pid) {
  const threads = new Map();
  let tids = [];
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return threads;
  }
  for (const tid of tids) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      threads.set(tid, { name: tid === String(pid) ? `${name} (main)` : name, ms: ((Number(fields[11]) + Number(fields[12])) * 1000) / CLOCK_TICKS });
    } catch {
      // ended meanwhile
    }
  }
  return threads;
}

/** The threads that used most CPU since `before` (threadTimes), summed by name, as [name, ms] largest first. */
export function busiestThreads(pid, before, count = 4) {
  const byName = new Map();
  for (const [tid, now] of threadTimes(pid)) {
    const ms = now.ms - (before.get(tid)?.ms ?? 0);
    byName.set(now.name, (byName.get(now.name) ?? 0) + ms);
  }
  return [...byName].filter(([, ms]) => ms > 0).sort((a, b) => b[1] - a[1]).slice(0, count);
}

/** CPU over a stretch of time: what `cpuTimes` gained, as ms and as % of one core. */
export function cpuSince(pid, before, seconds) {
  const now = cpuTimes(pid);
  const mainMs = now.mainMs - before.mainMs;
  const processMs = now.processMs - before.processMs;
  return { mainMs, processMs, mainPct: mainMs / 10 / seconds, processPct: processMs / 10 / seconds };
}
