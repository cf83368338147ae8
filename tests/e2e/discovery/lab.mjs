// The network lab and vuvictl, driven from the end-to-end tests and the scan
// benchmark. Everything that probes runs through lab/exec, in the lab's
// station namespace: the lab has no route out, so nothing leaves the machine.
import { execFile, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const LAB = path.join(REPO, 'lab');
export const SCENARIOS = path.join(REPO, 'tools', 'dronesim', 'scenarios');

// Exits with 77 (CTest's "skipped") when the lab cannot be built here.
export function skipUnlessRoot(what) {
  if (process.getuid() !== 0) {
    console.log(`# SKIP ${what}: the network lab needs root to make its namespaces`);
    process.exit(77);
  }
}

// The environment of everything the tests start: no proxy (the core's HTTP
// client would follow one), the lab's name, quiet lab scripts.
function baseEnv(labName, extra = {}) {
  const env = { ...process.env };
  for (const key of Object.keys(env)) {
    if (/^(http|https|ftp|all|no)_proxy$/i.test(key)) delete env[key];
  }
  delete env.KALVERON_LINK_TRACE;
  return { ...env, VUVI_LAB_NAME: labName, LAB_QUIET: '1', ...extra };
}

export class Lab {
  constructor(name) {
    if (!/^vuvi-lab-[a-z0-9-]+$/.test(name) || name.length > 24) throw new Error(`bad lab name ${name}`);
    this.name = name;
    this.env = baseEnv(name);
    this.children = new Set();
    this.tempDirs = [];
    this.isUp = false;
  }

  // Builds the lab (replacing a leftover of the same name from a killed run).
  up(scenarioFile, extraArgs = []) {
    const r = spawnSync(path.join(LAB, 'up'), ['--force', '--scenario', scenarioFile, ...extraArgs], {
      env: this.env,
      encoding: 'utf8',
      timeout: 120_000,
    });
    this.isUp = true; // whatever happened, down must run
    if (r.status !== 0) throw new Error(`lab/up failed (${r.status ?? r.signal}):\n${r.stderr}`);
  }

  // Stops what the tests started, removes the lab and the temporary directories.
  down() {
    for (const child of this.children) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    this.children.clear();
    if (this.isUp) {
      const r = spawnSync(path.join(LAB, 'down'), [], { env: this.env, encoding: 'utf8', timeout: 60_000 });
      if (r.status !== 0) console.log(`# lab/down failed: ${r.stderr}`);
      this.isUp = false;
    }
    for (const dir of this.tempDirs.splice(0)) rmSync(dir, { recursive: true, force: true });
  }

  // Takes the lab down on every way out of the test process.
  downOnExit() {
    process.on('exit', () => this.down());
    for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
      process.on(signal, () => {
        this.down();
        process.exit(128 + os.constants.signals[signal]);
      });
    }
  }

  tempDir(label) {
    const dir = mkdtempSync(path.join(os.tmpdir(), `vuvi-e2e-${label}-`));
    this.tempDirs.push(dir);
    return dir;
  }

  // lab/ctl: the simulator's control interface. JSON answers are parsed.
  ctl(method, urlPath, body) {
    const args = [method, urlPath];
    if (body !== undefined) args.push(JSON.stringify(body));
    return new Promise((resolve, reject) => {
      execFile(path.join(LAB, 'ctl'), args, { env: this.env, timeout: 15_000 }, (err, stdout, stderr) => {
        if (err) return reject(new Error(`lab/ctl ${method} ${urlPath}: ${stderr || err.message}`));
        try {
          resolve(urlPath.endsWith('.tsv') ? stdout : JSON.parse(stdout));
        } catch {
          resolve(stdout);
        }
      });
    });
  }

  // The fleet as the simulator sees it: id -> drone view.
  async fleet() {
    const drones = await this.ctl('GET', '/drones');
    return new Map(drones.map((d) => [d.id, d]));
  }

  // Runs a command in the station; resolves with its exit, output and wall time.
  run(args, { env = {}, timeoutMs = 60_000 } = {}) {
    const started = performance.now();
    const child = spawn(path.join(LAB, 'exec'), args, {
      env: { ...this.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.children.add(child);
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => (stdout += d));
    child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    return new Promise((resolve) => {
      child.on('close', (code, signal) => {
        clearTimeout(timer);
        this.children.delete(child);
        resolve({ code, signal, stdout, stderr, ms: performance.now() - started });
      });
    });
  }

  // A vuvictl --session in the station.
  session(vuvictl, { dataHome, trace = false } = {}) {
    const env = { XDG_DATA_HOME: dataHome };
    if (trace) env.KALVERON_LINK_TRACE = '1';
    const child = spawn(path.join(LAB, 'exec'), [vuvictl, '--session'], {
      env: { ...this.env, ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.children.add(child);
    return new Session(child, () => this.children.delete(child));
  }
}

// One vuvictl --session: requests with ids, answers matched by id as they come.
export class Session {
  constructor(child, onClose) {
    this.child = child;
    this.nextId = 1;
    this.pending = new Map();
    this.trace = []; // { at, text } for every "[discovery] " line, at = performance.now()
    this.stderr = '';
    this.exited = new Promise((resolve) => {
      child.on('close', (code, signal) => {
        onClose();
        for (const { reject } of this.pending.values()) reject(new Error(`vuvictl ended (${code ?? signal})`));
        this.pending.clear();
        resolve({ code, signal });
      });
    });
    let out = '';
    child.stdout.setEncoding('utf8').on('data', (d) => {
      out += d;
      let nl;
      while ((nl = out.indexOf('\n')) >= 0) {
        this.#answer(out.slice(0, nl));
        out = out.slice(nl + 1);
      }
    });
    let err = '';
    child.stderr.setEncoding('utf8').on('data', (d) => {
      this.stderr += d;
      err += d;
      let nl;
      while ((nl = err.indexOf('\n')) >= 0) {
        const line = err.slice(0, nl);
        err = err.slice(nl + 1);
        if (line.startsWith('[discovery] ')) this.trace.push({ at: performance.now(), text: line.slice(12) });
      }
    });
  }

  #answer(line) {
    const at = performance.now();
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      throw new Error(`vuvictl answered a line that is not JSON: ${line}`);
    }
    const waiter = this.pending.get(message.id);
    if (!waiter) throw new Error(`vuvictl answered an unknown id: ${line}`);
    this.pending.delete(message.id);
    waiter.resolve({ ...message, line, sentAt: waiter.sentAt, at, ms: at - waiter.sentAt });
  }

  // Sends one command; resolves with {ok | error, line, ms, at}.
  call(cmd, args, timeoutMs = 60_000) {
    const id = this.nextId++;
    const sentAt = performance.now();
    const answered = new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, sentAt }));
    this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`no answer to ${cmd} ${JSON.stringify(args)} within ${timeoutMs} ms`)), timeoutMs);
    });
    return Promise.race([answered, late]).finally(() => clearTimeout(timer));
  }

  // Peak resident memory so far, in KiB (the child is vuvictl itself: lab/exec execs it).
  peakRssKb() {
    const status = readFileSync(`/proc/${this.child.pid}/status`, 'utf8');
    const m = /^VmHWM:\s+(\d+) kB$/m.exec(status);
    return m ? Number(m[1]) : NaN;
  }

  traceLines(pattern) {
    return this.trace.filter((t) => pattern.test(t.text));
  }

  // Ends the input; vuvictl answers what is pending and exits.
  async close(timeoutMs = 60_000) {
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill('SIGKILL'), timeoutMs);
    const result = await this.exited;
    clearTimeout(timer);
    return result;
  }
}

// The vuvictl to test: the first argument, or the build tree's.
export function vuvictlPath() {
  const given = process.argv[2] ?? path.join(REPO, 'build', 'cli', 'vuvictl');
  const resolved = path.resolve(given);
  if (!existsSync(resolved)) throw new Error(`no vuvictl at ${resolved} (build it first, or pass its path)`);
  return resolved;
}

// --- IPv4 helpers --------------------------------------------------------------

export function ipv4(text) {
  const m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(text);
  if (!m) return null;
  const o = m.slice(1).map(Number);
  if (o.some((x) => x > 255)) return null;
  return ((o[0] << 24) | (o[1] << 16) | (o[2] << 8) | o[3]) >>> 0;
}

export function inCidr(address, cidrText) {
  const [base, prefix] = cidrText.split('/');
  const a = ipv4(address);
  const b = ipv4(base);
  const p = Number(prefix);
  if (a === null || b === null) return false;
  if (p === 0) return true;
  const mask = (0xffffffff << (32 - p)) >>> 0;
  return ((a & mask) >>> 0) === ((b & mask) >>> 0);
}

// Private and shared address space: what the route memory keeps.
export function isRememberable(address) {
  return ['10.0.0.0/8', '172.16.0.0/12', '192.168.0.0/16', '169.254.0.0/16', '100.64.0.0/10'].some((n) =>
    inCidr(address, n),
  );
}
