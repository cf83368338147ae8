// Runs the page tests inside the namespace run.sh made: serves the built
// interface and the cloud stand-in on loopback, runs every *.test.mjs here
// with node:test, and stops what it started.
//
//   node harness.mjs --dist DIR --cloud-url URL --cloud-main PATH --workdir DIR
import { spawn, spawnSync } from 'node:child_process';
import { createReadStream, readdirSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const DEADLINE_MS = 480_000;
// PAGE_TESTS="sign_in theme" runs only the files whose names hold one of the words.
const only = (process.env.PAGE_TESTS ?? '').split(/\s+/).filter(Boolean);
// PAGE_TESTS_CLOUD_DB=postgres://... runs the stand-in on that (empty) database instead of in memory.
const CLOUD_DB = process.env.PAGE_TESTS_CLOUD_DB || ':memory:';
const CLOUD_START_MS = 20_000;
const here = fileURLToPath(new URL('.', import.meta.url));

const { values: opts } = parseArgs({
  options: {
    dist: { type: 'string' },
    'cloud-url': { type: 'string' },
    'cloud-main': { type: 'string' },
    workdir: { type: 'string' },
  },
});
for (const key of ['dist', 'cloud-url', 'cloud-main', 'workdir']) {
  if (!opts[key]) throw new Error(`--${key} is required`);
}

// Refuse to run anywhere the browser could reach beyond this machine.
function checkClosedNetwork() {
  const links = spawnSync('ip', ['-o', 'link', 'show', 'up'], { encoding: 'utf8' }).stdout ?? '';
  const routes = spawnSync('ip', ['route', 'show', 'default'], { encoding: 'utf8' }).stdout ?? '';
  const up = links
    .split('\n')
    .filter(Boolean)
    .map((line) => line.split(':')[1]?.trim());
  if (up.some((name) => name !== 'lo') || routes.trim() !== '' || !up.includes('lo')) {
    throw new Error(`not in a closed network namespace (links up: ${up.join(', ') || 'none'}; default route: ${routes.trim() || 'none'})`);
  }
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
};

/** The built interface as files, on a free loopback port. */
function serveDist(dist) {
  const rootDir = resolve(dist);
  const server = createServer((req, res) => {
    let file = '';
    let found = false;
    try {
      const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
      file = resolve(rootDir, `.${path.endsWith('/') ? `${path}index.html` : path}`);
      found = file.startsWith(rootDir + sep) && statSync(file).isFile();
    } catch {
      // an unreadable path or no such file
    }
    if (req.method !== 'GET' || !found) {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
    createReadStream(file).pipe(res);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => done(server));
  });
}

/** The stand-in on the address the bundle calls, with fresh demo data; resolves once it listens. */
function startCloud(cloudUrl, main, logFile) {
  const url = new URL(cloudUrl);
  const child = spawn(
    process.execPath,
    [main, '--db', CLOUD_DB, '--seed', '--host', url.hostname, '--port', url.port, '--log', logFile],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let output = '';
  return new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`the cloud stand-in did not start within ${CLOUD_START_MS} ms:\n${output}`)), CLOUD_START_MS);
    const read = (chunk) => {
      output = (output + chunk).slice(-8000);
      if (/^\S+ listening url=/m.test(output)) {
        clearTimeout(timer);
        child.stdout.off('data', read);
        child.stdout.resume(); // its log goes to the file too
        done(child);
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', (chunk) => {
      output = (output + chunk).slice(-8000);
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      fail(new Error(`the cloud stand-in ended (${code ?? signal}):\n${output}`));
    });
  });
}

function stop(child) {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) return done();
    const kill = setTimeout(() => child.kill('SIGKILL'), 5_000);
    child.once('exit', () => {
      clearTimeout(kill);
      done();
    });
    child.kill('SIGTERM');
  });
}

checkClosedNetwork();
const logFile = join(opts.workdir, 'cloud.log');
const app = await serveDist(opts.dist);
let cloud;
let status = 1;
try {
  cloud = await startCloud(opts['cloud-url'], opts['cloud-main'], logFile);
  const files = readdirSync(here)
    .filter((name) => name.endsWith('.test.mjs'))
    .filter((name) => only.length === 0 || only.some((part) => name.includes(part)))
    .sort()
    .map((name) => join(here, name));
  // One file at a time: each drives its own browser, and the toast test
  // measures time, which two browsers on two cores would blur.
  const tests = spawn(process.execPath, ['--test', '--test-concurrency=1', '--test-timeout=90000', ...files], {
    stdio: 'inherit',
    env: {
      ...process.env,
      VUVI_APP_URL: `http://127.0.0.1:${app.address().port}/`,
      VUVI_CLOUD_URL: opts['cloud-url'],
      VUVI_CLOUD_LOG: logFile,
      VUVI_TMP: opts.workdir,
    },
  });
  const deadline = setTimeout(() => {
    console.error(`page tests: no result within ${DEADLINE_MS / 1000} s`);
    tests.kill('SIGKILL');
  }, DEADLINE_MS);
  status = await new Promise((done) => tests.once('exit', (code) => done(code ?? 1)));
  clearTimeout(deadline);
} catch (error) {
  console.error(`page tests: ${error.message}`);
} finally {
  if (cloud !== undefined) await stop(cloud);
  app.close();
  app.closeAllConnections();
}
process.exit(status);
