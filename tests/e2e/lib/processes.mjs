// Process bookkeeping for the end-to-end harness: every process a test starts
// is recorded by PID and stopped by PID (TERM, then KILL), together with the
// processes it started itself (the program a driver launched, WebKit's
// helpers), never by name. Also deadlines, Xvfb on a display it picks itself,
// and the check that a test runs where nothing can leave the machine.
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, readlinkSync, statSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

/** A point in time after which waiting is pointless; `left()` throws once it has passed. */
export class Deadline {
  constructor(ms, what = 'the test') {
    this.ms = ms;
    this.what = what;
    this.start = Date.now();
  }

  elapsed() {
    return Date.now() - this.start;
  }

  /** Milliseconds left; throws when none are. */
  left() {
    const left = this.ms - this.elapsed();
    if (left <= 0) throw new Error(`${this.what}: no result within ${Math.round(this.ms / 1000)} s`);
    return left;
  }

  /** The smaller of `ms` and what is left. */
  cap(ms) {
    return Math.min(ms, this.left());
  }
}

/**
 * Polls `probe` every `intervalMs` until it returns something other than
 * undefined/false/null, and answers that. Errors thrown by the probe count as
 * "not yet"; the last one is told when the time is up.
 */
export async function waitUntil(what, probe, { timeoutMs, deadline, intervalMs = 100 } = {}) {
  const until = Date.now() + (deadline ? deadline.cap(timeoutMs ?? Infinity) : timeoutMs ?? 10_000);
  let lastError = null;
  let lastValue;
  for (;;) {
    try {
      lastValue = await probe();
      if (lastValue !== undefined && lastValue !== false && lastValue !== null) return lastValue;
      lastError = null;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() >= until) {
      const why = lastError ? `: ${lastError.message}` : lastValue === undefined ? '' : ` (last: ${JSON.stringify(lastValue)})`;
      throw new Error(`${what} did not happen in time${why}`);
    }
    await sleep(intervalMs);
  }
}

// ---- /proc ----------------------------------------------------------------

/** Fields of /proc/PID/stat after the command name (field 3 is index 0), or null. */
export function procStat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return text.slice(text.lastIndexOf(')') + 2).split(' ');
  } catch {
    return null;
  }
}

/** Start time of a process in clock ticks since boot: tells it apart from a later one with its PID. */
export function startTime(pid) {
  return procStat(pid)?.[19] ?? null;
}

function childrenByParent() {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = procStat(entry);
    if (stat === null) continue;
    const parent = Number(stat[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  return children;
}

/** The direct children of `pid`. */
export function childrenOf(pid) {
  return childrenByParent().get(pid) ?? [];
}

/** Every process below `pid` (children, their children, ...), as PIDs. */
export function descendants(pid) {
  const children = childrenByParent();
  const found = [];
  const queue = [...(children.get(pid) ?? [])];
  while (queue.length > 0) {
    const next = queue.shift();
    found.push(next);
    queue.push(...(children.get(next) ?? []));
  }
  return found;
}

/** Peak resident memory of a process so far (the kernel's VmHWM), in KiB; NaN when it is not told. */
export function peakRssKb(pid) {
  const m = /^VmHWM:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) : NaN;
}

/** The command name of a process (its comm), or null when it is gone. */
export function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return null;
  }
}

// ---- process group -------------------------------------------------------

/**
 * The processes one test started. `start` spawns and records; `adopt`
 * records a process someone else started for us (the program a driver
 * launched). `stopAll` stops every one of them and whatever they started,
 * by PID, checking start times so a recycled PID is left alone.
 */
export class Processes {
  constructor() {
    this.children = [];
    this.adopted = new Map(); // pid -> start time
  }

  /** Spawns a process; its standard error is kept (last 8 kB) in `child.stderrText`. */
  start(command, args, options = {}) {
    const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'], ...options });
    child.stderrText = '';
    child.stderr?.on('data', (chunk) => {
      child.stderrText = (child.stderrText + chunk).slice(-8000);
    });
    child.on('error', (error) => {
      child.stderrText += `\n${error.message}`;
    });
    this.children.push(child);
    return child;
  }

  adopt(pid) {
    const start = startTime(pid);
    if (start !== null) this.adopted.set(pid, start);
  }

  /** Records every process now running below `pid`, so that it is stopped too. */
  adoptTree(pid) {
    for (const below of descendants(pid)) this.adopt(below);
  }

  static running(child) {
    return child.exitCode === null && child.signalCode === null;
  }

  /** Stops one child: TERM, then KILL after `graceMs`. */
  async stop(child, graceMs = 3000) {
    if (!Processes.running(child)) return;
    const gone = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    if (!(await Promise.race([gone.then(() => true), sleep(graceMs).then(() => false)]))) {
      child.kill('SIGKILL');
      await Promise.race([gone, sleep(1000)]);
    }
  }

  async stopAll() {
    // Whatever our children started is recorded before they go, or it would
    // be handed to init and forgotten.
    for (const child of this.children) if (Processes.running(child)) this.adoptTree(child.pid);
    for (const child of [...this.children].reverse()) await this.stop(child);
    const same = () => [...this.adopted].filter(([pid, start]) => startTime(pid) === start).map(([pid]) => pid);
    for (const signal of ['SIGTERM', 'SIGKILL']) {
      for (const pid of same()) {
        try {
          process.kill(pid, signal);
        } catch {
          // gone meanwhile
        }
      }
      for (let i = 0; i < 30 && same().length > 0; i++) await sleep(100);
    }
    this.children = [];
    this.adopted.clear();
  }
}

// ---- Xvfb ----------------------------------------------------------------

/**
 * Starts Xvfb on a display it picks itself (-displayfd) and answers the
 * display name (":N"). The server is one of `processes`.
 */
export async function startXvfb(processes, { size = '1600x1000x24', timeoutMs = 10_000 } = {}) {
  const xvfb = processes.start('Xvfb', ['-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb gave no display within ${timeoutMs} ms`)), timeoutMs);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.once('exit', () => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended early: ${xvfb.stderrText}`));
    });
  });
}

// ---- network isolation ---------------------------------------------------

/**
 * Throws unless this process runs in a network namespace other than the
 * machine's own, without a default route: the desktop program sweeps every
 * network it can see once someone signs in. The machine's namespace is told
 * by PID 1 where it may be looked at; otherwise the namespace must be one an
 * ancestor of this process is not in (made for the run: ip netns exec,
 * unshare), one named under /run/netns, or one a user namespace of ours owns.
 */
export function assertIsolatedNetwork() {
  const own = readlinkSync('/proc/self/ns/net');
  const netnsOf = (pid) => {
    try {
      return readlinkSync(`/proc/${pid}/ns/net`);
    } catch {
      return null;
    }
  };
  const machine = netnsOf(1);
  if (machine === own) throw new Error("refusing to run in the machine's own network namespace");
  if (machine === null && !madeForThisRun(own, netnsOf)) {
    throw new Error('refusing to run: this network namespace was not made for the run (run it through ip netns exec, lab/exec or unshare -n)');
  }
  const routes = spawnSync('ip', ['route', 'show', 'default'], { encoding: 'utf8' });
  const routes6 = spawnSync('ip', ['-6', 'route', 'show', 'default'], { encoding: 'utf8' });
  if (routes.status !== 0) throw new Error(`ip route failed: ${routes.stderr}`);
  const found = `${routes.stdout}${routes6.stdout ?? ''}`.trim();
  if (found !== '') throw new Error(`refusing to run: this network namespace has a default route (${found})`);
}

function madeForThisRun(own, netnsOf) {
  // In a user namespace, network administration works only in a network
  // namespace that user namespace owns, and it cannot own the machine's.
  if (inUserNamespace() && spawnSync('ip', ['link', 'set', 'lo', 'up']).status === 0) return true;
  for (let pid = Number(procStat(process.pid)?.[1]); pid > 1; pid = Number(procStat(pid)?.[1] ?? 0)) {
    const theirs = netnsOf(pid);
    if (theirs !== null && theirs !== own) return true;
  }
  const self = statSync('/proc/self/ns/net');
  try {
    return readdirSync('/run/netns').some((name) => {
      try {
        const named = statSync(`/run/netns/${name}`);
        return named.ino === self.ino && named.dev === self.dev;
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

/** Whether this process runs in a user namespace (its identity map is not the whole range). */
export function inUserNamespace() {
  return !/^\s*0\s+0\s+4294967295\s*$/.test(readFileSync('/proc/self/uid_map', 'utf8'));
}

/** An environment without proxy settings (the core's HTTP client would follow one). */
export function withoutProxies(env) {
  const clean = { ...env };
  for (const key of Object.keys(clean)) {
    if (/^(http|https|ftp|all|no)_proxy$/i.test(key)) delete clean[key];
  }
  return clean;
}
