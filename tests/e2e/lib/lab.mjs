// The network lab (lab/up, lab/exec, lab/ctl, lab/down) as every end-to-end
// suite and benchmark drives it, and vuvictl run in it. Everything that
// talks to a drone runs through lab/exec, in the lab's station namespace:
// the lab has no route out, so nothing leaves the machine. A lab is taken
// down by its name on every way out of the process that brought it up.
import { execFile, spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { peakRssKb, withoutProxies } from './processes.mjs';

export const REPO = fileURLToPath(new URL('../../../', import.meta.url));
export const LAB_DIR = path.join(REPO, 'lab');
export const SCENARIOS = path.join(REPO, 'tools', 'dronesim', 'scenarios');
export const S = 1000;

// lab/up --force replaces a lab of the same name: these belong to people
// (lab/up's default) and to lab/selftest, never to a test.
const NOT_FOR_TESTS = new Set(['vuvi-lab', 'vuvi-lab-selftest']);

// Exits with 77 (CTest's "skipped") when the lab cannot be built here.
export function skipUnlessRoot(what) {
  if (process.getuid() !== 0) {
    console.log(`# SKIP ${what}: the network lab needs root to make its namespaces`);
    process.exit(77);
  }
}

// The vuvictl to test: the first argument, or the build tree's.
export function vuvictlPath() {
  const given = process.argv[2] ?? path.join(REPO, 'build', 'cli', 'vuvictl');
  const resolved = path.resolve(given);
  if (!existsSync(resolved)) throw new Error(`no vuvictl at ${resolved} (build it first, or pass its path)`);
  return resolved;
}

// Labs up in this process. One set of handlers takes them all down on exit
// and on the signals that would otherwise end the process without it.
const upLabs = new Set();
let exitsTrapped = false;

function takeAllDown() {
  for (const lab of [...upLabs]) lab.down();
}

function trapExits() {
  if (exitsTrapped) return;
  exitsTrapped = true;
  process.on('exit', takeAllDown);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
      takeAllDown();
      process.exit(128 + os.constants.signals[signal]);
    });
  }
}

export class Lab {
  /**
   * `name` is the lab's (VUVI_LAB_NAME); `prefix`, when given, is the one
   * every lab of a suite starts with.
   */
  constructor(name, { prefix = '' } = {}) {
    if (!/^[a-z][a-z0-9-]{0,23}$/.test(name) || !name.startsWith(prefix)) {
      throw new Error(`bad lab name ${name}: 1 to 24 of a-z, 0-9 and '-', starting with ${prefix || 'a letter'}`);
    }
    if (NOT_FOR_TESTS.has(name)) throw new Error(`lab name ${name} is lab/up's default or lab/selftest's: take one of your own`);
    this.name = name;
    // No proxy (the core's HTTP client would follow one), no link trace
    // unless a session asks for it, quiet lab scripts.
    this.env = { ...withoutProxies(process.env), VUVI_LAB_NAME: name, LAB_QUIET: '1' };
    delete this.env.KALVERON_LINK_TRACE;
    this.children = new Set();
    this.tempDirs = [];
    this.isUp = false;
  }

  /**
   * Builds the lab (replacing a leftover of the same name from a killed run)
   * with `scenario`: a file, or the name of one in tools/dronesim/scenarios.
   * `extraArgs` go to lab/up (delays).
   */
  up(scenario, extraArgs = []) {
    // Whatever happens now, down must run.
    this.isUp = true;
    upLabs.add(this);
    trapExits();
    const r = spawnSync(path.join(LAB_DIR, 'up'), ['--force', '--scenario', path.resolve(SCENARIOS, scenario), ...extraArgs], {
      env: this.env,
      encoding: 'utf8',
      timeout: 180 * S,
    });
    if (r.status !== 0) throw new Error(`lab/up failed (${r.status ?? r.signal}):\n${r.stderr}`);
  }

  // Stops what was started in the lab, removes it and the temporary directories.
  down() {
    for (const child of this.children) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    this.children.clear();
    if (this.isUp) {
      this.isUp = false;
      upLabs.delete(this);
      const r = spawnSync(path.join(LAB_DIR, 'down'), [], { env: this.env, encoding: 'utf8', timeout: 60 * S });
      if (r.status !== 0) console.log(`# lab/down failed: ${r.stderr}`);
    }
    for (const dir of this.tempDirs.splice(0)) rmSync(dir, { recursive: true, force: true });
  }

  // A directory removed with the lab.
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

  // lab/ctl: the simulator's control interface. JSON answers are parsed,
  // tables (.tsv) and other text answered as they are.
  ctl(method, urlPath, body) {
    const args = [method, urlPath];
    if (body !== undefined) args.push(JSON.stringify(body));
    return new Promise((resolve, reject) => {
      execFile(path.join(LAB_DIR, 'ctl'), args, { env: this.env, timeout: 15 * S }, (err, stdout, stderr) => {
        if (err) return reject(new Error(`lab/ctl ${method} ${urlPath}: ${stderr || err.message}`));
        if (urlPath.endsWith('.tsv')) return resolve(stdout);
        try {
          resolve(JSON.parse(stdout));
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

  /**
   * Spawns COMMAND in the station (lab/exec; it replaces itself, so the
   * child is the command). `options.env` is added to the lab's environment.
   * The child is killed with the lab if it still runs.
   */
  spawnInStation(command, args, options = {}) {
    const child = spawn(path.join(LAB_DIR, 'exec'), [command, ...args], { ...options, env: { ...this.env, ...options.env } });
    this.children.add(child);
    child.on('close', () => this.children.delete(child));
    return child;
  }

  // Runs a command in the station; resolves with its exit, output and wall time.
  run([command, ...args], { env = {}, timeoutMs = 60 * S } = {}) {
    const started = performance.now();
    const child = this.spawnInStation(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => (stdout += d));
    child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    return new Promise((resolve) => {
      child.on('close', (code, signal) => {
        clearTimeout(timer);
        resolve({ code, signal, stdout, stderr, ms: performance.now() - started });
      });
    });
  }

  // A vuvictl --session in the station. `pathFirst` goes before PATH (a
  // stand-in opener; the lab's own helpers still come first); `trace` turns
  // on the discovery trace (Session.traceLines).
  session(vuvictl, { dataHome, pathFirst, trace = false } = {}) {
    const env = { XDG_DATA_HOME: dataHome };
    if (pathFirst) env.PATH = `${pathFirst}:${this.env.PATH}`;
    if (trace) env.KALVERON_LINK_TRACE = '1';
    return new Session(this.spawnInStation(vuvictl, ['--session'], { env, stdio: ['pipe', 'pipe', 'pipe'] }));
  }
}

// One vuvictl --session: requests with ids, answers matched by id as they come.
export class Session {
  constructor(child) {
    this.child = child;
    this.nextId = 1;
    this.pending = new Map();
    this.stderr = '';
    this.strayLines = []; // answers that were not JSON or named no pending id
    this.trace = []; // { at, text } for every "[discovery] " line, at = performance.now()
    this.exited = new Promise((resolve) => {
      child.on('close', (code, signal) => {
        for (const { reject } of this.pending.values()) reject(new Error(`vuvictl ended (${code ?? signal})`));
        this.pending.clear();
        resolve({ code, signal });
      });
    });
    // A last line without its line feed is no answer either.
    eachLine(child.stdout, (line) => this.#answer(line), (tail) => this.strayLines.push(tail));
    child.stderr.setEncoding('utf8').on('data', (d) => (this.stderr += d));
    eachLine(child.stderr, (line) => {
      if (line.startsWith('[discovery] ')) this.trace.push({ at: performance.now(), text: line.slice(12) });
    });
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
    const waiter = this.pending.get(message?.id);
    if (!waiter) {
      this.strayLines.push(line);
      return;
    }
    this.pending.delete(message.id);
    waiter.resolve({ ...message, line, sentAt: waiter.sentAt, at, ms: at - waiter.sentAt });
  }

  // Sends one command; resolves with {ok | error, line, sentAt, at, ms}.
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

  // Peak resident memory so far, in KiB (the child is vuvictl itself: lab/exec execs it).
  peakRssKb() {
    return peakRssKb(this.child.pid);
  }

  // The discovery trace lines whose text matches `pattern`, oldest first.
  traceLines(pattern) {
    return this.trace.filter((t) => pattern.test(t.text));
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

// Calls `onLine` with every complete line of a text stream as it arrives,
// and `onTail` with what follows the last line feed when the stream ends.
function eachLine(stream, onLine, onTail = () => {}) {
  let rest = '';
  stream.setEncoding('utf8').on('data', (d) => {
    rest += d;
    let nl;
    while ((nl = rest.indexOf('\n')) >= 0) {
      const line = rest.slice(0, nl);
      rest = rest.slice(nl + 1);
      onLine(line);
    }
  });
  stream.on('end', () => {
    if (rest !== '') onTail(rest);
    rest = '';
  });
}

/**
 * The simulator's control interface, from any namespace (a Unix socket in
 * the lab's state directory). Answers the parsed JSON.
 */
export function labControl(method, urlPath, body, { stateDir = process.env.VUVI_LAB_STATE } = {}) {
  if (!stateDir) return Promise.reject(new Error('VUVI_LAB_STATE is not set: run this through lab/exec'));
  return new Promise((resolve, reject) => {
    const req = request(
      {
        socketPath: path.join(stateDir, 'dronesim.sock'),
        method,
        path: urlPath,
        headers: body === undefined ? {} : { 'content-type': 'application/json' },
        timeout: 15 * S,
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => {
          text += chunk;
        });
        res.on('end', () => {
          if (res.statusCode >= 400) return reject(new Error(`${method} ${urlPath}: ${res.statusCode} ${text}`));
          try {
            resolve(JSON.parse(text));
          } catch {
            resolve(text);
          }
        });
      },
    );
    req.on('timeout', () => req.destroy(new Error(`${method} ${urlPath}: no answer`)));
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

// --- IPv4 ------------------------------------------------------------------------

// The address as a 32-bit number, or null when it is no dotted IPv4 address.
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
