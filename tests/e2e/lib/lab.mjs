// A network lab of a test's own name (lab/up, lab/exec, lab/down): the
// desktop program, the driver, Xvfb and the cloud stand-in run in its station
// namespace, which has no route out of the lab. The lab is taken down on
// every way out of the process that brought it up.
import { spawn, spawnSync } from 'node:child_process';
import { request } from 'node:http';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { withoutProxies } from './processes.mjs';

export const REPO = fileURLToPath(new URL('../../../', import.meta.url));
export const LAB_DIR = join(REPO, 'lab');
export const SCENARIOS = join(REPO, 'tools', 'dronesim', 'scenarios');

export class Lab {
  constructor(name) {
    if (!/^[a-z][a-z0-9-]{0,23}$/.test(name)) throw new Error(`bad lab name ${name}`);
    this.name = name;
    this.env = { ...withoutProxies(process.env), VUVI_LAB_NAME: name, LAB_QUIET: '1' };
    delete this.env.KALVERON_LINK_TRACE;
    this.isUp = false;
    this.onExit = () => this.down();
  }

  /** Builds the lab with a scenario of tools/dronesim/scenarios (replacing a leftover of the same name). */
  up(scenario) {
    this.isUp = true; // whatever happens now, down must run
    process.on('exit', this.onExit);
    const r = spawnSync(join(LAB_DIR, 'up'), ['--force', '--scenario', join(SCENARIOS, scenario)], {
      env: this.env,
      encoding: 'utf8',
      timeout: 180_000,
    });
    if (r.status !== 0) throw new Error(`lab/up failed (${r.status ?? r.signal}):\n${r.stderr}`);
  }

  down() {
    if (!this.isUp) return;
    this.isUp = false;
    process.off('exit', this.onExit);
    const r = spawnSync(join(LAB_DIR, 'down'), [], { env: this.env, encoding: 'utf8', timeout: 60_000 });
    if (r.status !== 0) console.log(`# lab/down failed: ${r.stderr}`);
  }

  /** Spawns COMMAND in the station (lab/exec); the child's stdio as given. */
  spawnInStation(command, args, options = {}) {
    return spawn(join(LAB_DIR, 'exec'), [command, ...args], { env: this.env, ...options });
  }
}

/**
 * The simulator's control interface, from any namespace (a Unix socket in
 * the lab's state directory). Answers the parsed JSON.
 */
export function labControl(method, path, body, { stateDir = process.env.VUVI_LAB_STATE } = {}) {
  if (!stateDir) return Promise.reject(new Error('VUVI_LAB_STATE is not set: run this through lab/exec'));
  return new Promise((resolve, reject) => {
    const req = request(
      {
        socketPath: join(stateDir, 'dronesim.sock'),
        method,
        path,
        headers: body === undefined ? {} : { 'content-type': 'application/json' },
        timeout: 15_000,
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => {
          text += chunk;
        });
        res.on('end', () => {
          if (res.statusCode >= 400) return reject(new Error(`${method} ${path}: ${res.statusCode} ${text}`));
          try {
            resolve(JSON.parse(text));
          } catch {
            resolve(text);
          }
        });
      },
    );
    req.on('timeout', () => req.destroy(new Error(`${method} ${path}: no answer`)));
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}
