// The network lab and vuvictl for the drone-command end-to-end tests.
// Everything that talks to a drone runs through lab/exec, in the lab's
// station namespace: the lab has no route out, so nothing leaves the machine.
// The lab is taken down by its name on every way out of the test process.
import { execFile, spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const LAB = path.join(REPO, 'lab');
export const SCENARIOS = path.join(REPO, 'tools', 'dronesim', 'scenarios');
export const S = 1000;

// Exits with 77 (CTest's "skipped") when the lab cannot be built here.
export function skipUnlessRoot(what) {
  if (process.getuid() !== 0) {
    console.log(`# SKIP ${what}: the network lab needs root to make its namespaces`);
    process.exit(77);
  }
}

// The environment of everything the tests start: no proxy (the core's HTTP
// client would follow one), the lab's name, quiet lab scripts.
function baseEnv(labName) {
  const env = { ...process.env };
  for (const key of Object.keys(env)) {
    if (/^(http|https|ftp|all|no)_proxy$/i.test(key)) delete env[key];
  }
  delete env.KALVERON_LINK_TRACE;
  return { ...env, VUVI_LAB_NAME: labName, LAB_QUIET: '1' };
}

export class Lab {
  constructor(name) {
    if (!/^vuvi-lab-cmd-[a-z0-9-]+$/.test(name) || name.length > 24) throw new Error(`bad lab name ${name}`);
    this.name = name;
    this.env = baseEnv(name);
    this.children = new Set();
    this.tempDirs = [];
    this.isUp = false;
    this.#trapExit();
  }

  // Builds the lab (replacing a leftover of the same name from a killed run).
  up(scenarioFile) {
    this.isUp = true; // whatever happens now, down must run
    const r = spawnSync(path.join(LAB, 'up'), ['--force', '--scenario', scenarioFile], {
      env: this.env,
      encoding: 'utf8',
      timeout: 120 * S,
    });
    if (r.status !== 0) throw new Error(`lab/up failed (${r.status ?? r.signal}):\n${r.stderr}`);
  }

  // Stops what the tests started, removes the lab and the temporary directories.
  down() {
    for (const child of this.children) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    this.children.clear();
    if (this.isUp) {
      const r = spawnSync(path.join(LAB, 'down'), [], { env: this.env, encoding: 'utf8', timeout: 60 * S });
      if (r.status !== 0) console.log(`# lab/down failed: ${r.stderr}`);
      this.isUp = false;
    }
    for (const dir of this.tempDirs.splice(0)) rmSync(dir, { recursive: true, force: true });
  }

  #trapExit() {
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

  // A directory holding a stand-in `xdg-open` that appends its arguments to
  // `log` (one JSON array per start) instead of opening anything.
  fakeOpener() {
    const dir = this.tempDir('opener');
    const log = path.join(dir, 'opened.jsonl');
    const script = path.join(dir, 'xdg-open');
    writeFileSync(
      script,
      `#!${process.execPath}\nrequire('node:fs').appendFileSync(${JSON.stringify(log)}, JSON.stringify(process.argv.slice(2)) + '\\n');\n`,
    );
    chmodSync(script, 0o755);
    writeFileSync(log, '');
    return {
      dir,
      // Every start so far, each the list of its arguments.
      starts: () =>
        readFileSync(log, 'utf8')
          .split('\n')
          .filter(Boolean)
          .map((l) => JSON.parse(l)),
    };
  }

  // lab/ctl: the simulator's control interface. JSON answers are parsed.
  ctl(method, urlPath, body) {
    const args = [method, urlPath];
    if (body !== undefined) args.push(JSON.stringify(body));
    return new Promise((resolve, reject) => {
      execFile(path.join(LAB, 'ctl'), args, { env: this.env, timeout: 15 * S }, (err, stdout, stderr) => {
        if (err) return reject(new Error(`lab/ctl ${method} ${urlPath}: ${stderr || err.message}`));
        try {
          resolve(JSON.parse(stdout));
        } catch {
          resolve(stdout);
        }
      });
    });
  }

  async fleet() {
    const drones = await this.ctl('GET', '/drones');
    return new Map(drones.map((d) => [d.id, d]));
  }

  state(id) {
    return this.ctl('GET', `/drones/${id}/state`);
  }

  patch(id, change) {
    return this.ctl('PATCH', `/drones/${id}`, change);
  }

  // The sequence number of the last logged event: requests after it are new.
  async mark() {
    return (await this.ctl('GET', '/status')).last_seq;
  }

  // Requests one drone received after `since`, oldest first.
  async requests(id, since) {
    const log = await this.ctl('GET', `/requests?since=${since}&drone=${id}&event=request`);
    return log.entries;
  }

  // Runs a command in the station; resolves with its exit, output and wall time.
  run(args, { env = {}, timeoutMs = 60 * S } = {}) {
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

  // A vuvictl --session in the station. `pathFirst` goes before PATH (the
  // stand-in opener); the lab's own helpers still come first.
  session(vuvictl, { dataHome, pathFirst } = {}) {
    const env = { XDG_DATA_HOME: dataHome };
    if (pathFirst) env.PATH = `${pathFirst}:${this.env.PATH}`;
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
    this.stderr = '';
    this.strayLines = []; // answers that were not JSON or named no pending id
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
    child.stderr.setEncoding('utf8').on('data', (d) => (this.stderr += d));
  }

  #answer(line) {
    const at = performance.now();
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      this.strayLines.push(line);
      return;
    }
    const waiter = this.pending.get(message.id);
    if (!waiter) {
      this.strayLines.push(line);
      return;
    }
    this.pending.delete(message.id);
    waiter.resolve({ ...message, line, ms: at - waiter.sentAt });
  }

  // Sends one command; resolves with {ok | error, line, ms}.
  call(cmd, args, timeoutMs = 60 * S) {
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

  // The result of a command that must succeed.
  async ok(cmd, args, timeoutMs) {
    const r = await this.call(cmd, args, timeoutMs);
    if (!('ok' in r)) throw new Error(`${cmd} ${JSON.stringify(args)} failed: ${r.error}`);
    return r.ok;
  }

  // The error text of a command that must fail.
  async error(cmd, args, timeoutMs) {
    const r = await this.call(cmd, args, timeoutMs);
    if (!('error' in r)) throw new Error(`${cmd} ${JSON.stringify(args)} answered ${JSON.stringify(r.ok)}, expected an error`);
    return r.error;
  }

  // Ends the input; vuvictl answers what is pending and exits.
  async close(timeoutMs = 60 * S) {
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
