// Runner of the HTTP fan-out benchmark: starts the loopback server, runs our
// driver and curl doing the same N GETs, repeats each, and writes RESULTS.md.
// Usage and options: see ../README.md, or `run --help`.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, '..', '..');

const DEFAULT_COUNTS = [64, 256, 1024];
const DEFAULT_REPEATS = 11;
const RUN_TIMEOUT_S = 60; // one program run
const WHOLE_RUN_BOUND_MS = 20 * 60 * 1000; // the whole benchmark
const SERVER_START_MS = 10_000;
// Targets this benchmark reports against.
const TARGET_COUNT = 256;
const TARGET_WALL_RATIO = 1.2;
const TARGET_PEAK_MB = 40;
// curl's tool silently replaces a --parallel-max above this with its default
// of 50 (7.88); above it we pass this, its largest accepted value.
const CURL_PARALLEL_MAX = 300;

function usage(exitCode) {
  process.stdout.write(`usage: bench/http_fanout/run [--build DIR] [--repeats R] [--counts 64,256,1024] [--out FILE | --no-write]
  --build DIR   CMake build directory holding bench/ (default: build-bench in the repository)
  --repeats R   measured runs per program and N; the median is reported (default ${DEFAULT_REPEATS})
  --counts L    comma-separated N values (default ${DEFAULT_COUNTS.join(',')})
  --out FILE    results file (default bench/http_fanout/RESULTS.md)
  --no-write    print the table only
`);
  process.exit(exitCode);
}

function parseArgs(argv) {
  const opts = {
    build: path.join(REPO, 'build-bench'),
    repeats: DEFAULT_REPEATS,
    counts: DEFAULT_COUNTS,
    out: path.join(HERE, 'RESULTS.md'),
    write: true,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--help' || arg === '-h') usage(0);
    else if (arg === '--build') opts.build = path.resolve(value());
    else if (arg === '--repeats') opts.repeats = positiveInt(arg, value(), 1, 51);
    else if (arg === '--counts') opts.counts = value().split(',').map((c) => positiveInt(arg, c, 1, 16384));
    else if (arg === '--out') opts.out = path.resolve(value());
    else if (arg === '--no-write') opts.write = false;
    else fail(`unknown option ${arg}`);
  }
  return opts;
}

function positiveInt(name, text, min, max) {
  const n = Number(text);
  if (!Number.isInteger(n) || n < min || n > max) fail(`${name} must be an integer in ${min}..${max}, got "${text}"`);
  return n;
}

function fail(message) {
  process.stderr.write(`http_fanout run: ${message}\n`);
  process.exit(1);
}

// Starts the loopback server and resolves with its port once it listens.
function startServer() {
  const child = spawn(process.execPath, [path.join(HERE, 'server.mjs')], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let buffered = '';
    const timer = setTimeout(() => reject(new Error('the loopback server did not start')), SERVER_START_MS);
    child.on('exit', (code) => reject(new Error(`the loopback server exited (${code})`)));
    child.stdout.on('data', (chunk) => {
      buffered += chunk;
      const newline = buffered.indexOf('\n');
      if (newline < 0) return;
      clearTimeout(timer);
      resolve({ child, port: JSON.parse(buffered.slice(0, newline)).port });
    });
  });
}

function serverCall(port, urlPath) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path: urlPath, agent: false, timeout: 5000 }, (res) => {
      let body = '';
      res.on('data', (chunk) => (body += chunk));
      res.on('end', () => resolve(body ? JSON.parse(body) : null));
    });
    req.on('timeout', () => req.destroy(new Error(`${urlPath} timed out`)));
    req.on('error', reject);
  });
}

// Runs one command under bench_measure; resolves with its measurement and the
// command's stdout.
// Proxy variables would carry loopback requests elsewhere; both programs run
// without them.
const CHILD_ENV = Object.fromEntries(
  Object.entries(process.env).filter(([name]) => !/^(https?|all|no)_proxy$/i.test(name)),
);
CHILD_ENV.no_proxy = '*';
CHILD_ENV.NO_PROXY = '*';

function measure(measureBin, command, scratch) {
  const stdoutFile = path.join(scratch, 'child.out');
  const args = ['--timeout', String(RUN_TIMEOUT_S), '--stdout', stdoutFile, '--', ...command];
  return new Promise((resolve, reject) => {
    const child = spawn(measureBin, args, { stdio: ['ignore', 'pipe', 'inherit'], env: CHILD_ENV });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.on('error', reject);
    child.on('exit', (code) => {
      if (code !== 0) return reject(new Error(`bench_measure failed (${code}) for ${command.join(' ')}`));
      const usage = JSON.parse(out.trim());
      if (usage.timed_out) return reject(new Error(`${command[0]} passed the ${RUN_TIMEOUT_S} s bound`));
      resolve({ usage, stdout: readFileSync(stdoutFile, 'utf8') });
    });
  });
}

async function runDriver(ctx, n) {
  await serverCall(ctx.port, '/_reset');
  const prefix = `http://127.0.0.1:${ctx.port}/r/`;
  const { usage, stdout } = await measure(ctx.measureBin, [ctx.driverBin, prefix, String(n)], ctx.scratch);
  const report = JSON.parse(stdout.trim());
  if (usage.exit_code !== 0 || report.ok !== n) {
    throw new Error(`http_fanout N=${n}: ${report.ok}/${n} ok, ${report.first_error ?? `exit ${usage.exit_code}`}`);
  }
  const stats = await serverCall(ctx.port, '/_stats');
  return { ...usage, fanout_ms: report.wall_ms, connections: stats.connectionsOpened, peakOpen: stats.peakOpen };
}

async function runCurl(ctx, n) {
  await serverCall(ctx.port, '/_reset');
  const url = `http://127.0.0.1:${ctx.port}/r/[1-${n}]`;
  const parallel = Math.min(n, CURL_PARALLEL_MAX);
  const command = ['curl', '--no-progress-meter', '--fail', '-o', '/dev/null', '-w', '%{response_code}\\n',
    '--parallel', '--parallel-max', String(parallel), url];
  const { usage, stdout } = await measure(ctx.measureBin, command, ctx.scratch);
  const ok = stdout.split('\n').filter((line) => line === '200').length;
  if (usage.exit_code !== 0 || ok !== n) throw new Error(`curl N=${n}: ${ok}/${n} ok, exit ${usage.exit_code}`);
  const stats = await serverCall(ctx.port, '/_stats');
  return { ...usage, parallel, connections: stats.connectionsOpened, peakOpen: stats.peakOpen };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function summarise(runs) {
  const pick = (key) => runs.map((r) => r[key]);
  return {
    wall: median(pick('wall_ms')),
    wallMin: Math.min(...pick('wall_ms')),
    wallMax: Math.max(...pick('wall_ms')),
    cpu: median(pick('cpu_ms')),
    rssMb: Math.max(...pick('peak_rss_kb')) / 1024,
    fanout: runs[0].fanout_ms === undefined ? undefined : median(pick('fanout_ms')),
    connections: median(pick('connections')),
    peakOpen: median(pick('peakOpen')),
    parallel: runs[0].parallel,
  };
}

function commandOutput(file, args) {
  try {
    return execFileSync(file, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return 'unknown';
  }
}

function machineFacts(opts) {
  const cpuinfo = readFileSync('/proc/cpuinfo', 'utf8');
  const model = /^model name\s*:\s*(.*)$/m.exec(cpuinfo)?.[1] ?? 'unknown';
  const cache = existsSync(path.join(opts.build, 'CMakeCache.txt'))
    ? readFileSync(path.join(opts.build, 'CMakeCache.txt'), 'utf8')
    : '';
  const buildType = /^CMAKE_BUILD_TYPE:STRING=(.*)$/m.exec(cache)?.[1] || 'RelWithDebInfo (project default)';
  return {
    cpu: model,
    cores: os.availableParallelism(),
    memoryGb: (os.totalmem() / 2 ** 30).toFixed(1),
    kernel: `${os.type()} ${os.release()}`,
    curl: commandOutput('curl', ['--version']).split('\n')[0],
    packages: commandOutput('dpkg-query', ['-W', '-f', '${Package} ${Version}, ', 'curl', 'libcurl4']).replace(/,\s*$/, ''),
    node: process.version,
    compiler: commandOutput('c++', ['--version']).split('\n')[0],
    buildType,
    load: os.loadavg().map((l) => l.toFixed(2)).join(' '),
  };
}

const fmt = (x, digits = 1) => x.toFixed(digits);

function renderResults(opts, facts, rows, date) {
  const lines = [];
  lines.push('# HTTP fan-out benchmark: results');
  lines.push('');
  lines.push(`Recorded ${date} by \`bench/http_fanout/run\` (${opts.repeats} measured runs per cell after one`);
  lines.push('warm-up run, the two programs alternating; medians, wall range in brackets).');
  lines.push('');
  lines.push('N concurrent GETs of `http://127.0.0.1:PORT/r/1` … `/r/N` against the Node loopback server');
  lines.push('(`server.mjs`, keep-alive, 12-byte body). **ours** is `http_fanout` (the shared HTTP client);');
  lines.push('**curl** is `curl --parallel --parallel-max N` with the same URLs as a glob. Both are measured as');
  lines.push('whole processes by `bench_measure` (wall around fork/exec/wait; CPU = user + system and peak');
  lines.push('RSS from the child\'s rusage), so process start-up counts for both. "fan-out" is the driver\'s own');
  lines.push('time from the first request to the last answer, with the runtime already up.');
  lines.push('');
  lines.push('| N | program | wall ms | fan-out ms | CPU ms | peak RSS MB | wall × curl | CPU × curl | memory × curl | connections (peak open) |');
  lines.push('|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|');
  for (const { n, ours, curl } of rows) {
    lines.push(`| ${n} | ours | ${fmt(ours.wall)} (${fmt(ours.wallMin)}–${fmt(ours.wallMax)}) | ${fmt(ours.fanout)} | ${fmt(ours.cpu)} | ${fmt(ours.rssMb)} | ${fmt(ours.wall / curl.wall, 2)} | ${fmt(ours.cpu / curl.cpu, 2)} | ${fmt(ours.rssMb / curl.rssMb, 2)} | ${ours.connections} (${ours.peakOpen}) |`);
    const capped = curl.parallel < n ? ` (--parallel-max ${curl.parallel})` : '';
    lines.push(`| ${n} | curl${capped} | ${fmt(curl.wall)} (${fmt(curl.wallMin)}–${fmt(curl.wallMax)}) | – | ${fmt(curl.cpu)} | ${fmt(curl.rssMb)} | 1.00 | 1.00 | 1.00 | ${curl.connections} (${curl.peakOpen}) |`);
  }
  lines.push('');
  lines.push(`Peak RSS is the largest of the runs. curl ${facts.curl.split(' ')[1] ?? ''} accepts \`--parallel-max\` up to ${CURL_PARALLEL_MAX}`);
  lines.push(`and silently falls back to 50 above it, so for N > ${CURL_PARALLEL_MAX} curl runs with ${CURL_PARALLEL_MAX} at a time while ours runs all N.`);
  lines.push('');
  lines.push('## Targets');
  lines.push('');
  const at = rows.find((r) => r.n === TARGET_COUNT);
  if (at) {
    const ratio = at.ours.wall / at.curl.wall;
    lines.push(`- Wall time at N = ${TARGET_COUNT} no worse than ${TARGET_WALL_RATIO}× curl: ${fmt(ratio, 2)}× — **${ratio <= TARGET_WALL_RATIO ? 'met' : 'missed'}**.`);
  } else {
    lines.push(`- Wall time at N = ${TARGET_COUNT}: not measured in this run.`);
  }
  const peak = Math.max(...rows.map((r) => r.ours.rssMb));
  lines.push(`- Peak memory under ${TARGET_PEAK_MB} MB: largest ${fmt(peak)} MB — **${peak < TARGET_PEAK_MB ? 'met' : 'missed'}**.`);
  lines.push('');
  lines.push('## Machine');
  lines.push('');
  lines.push(`- CPU: ${facts.cpu}, ${facts.cores} cores available, ${facts.memoryGb} GiB memory`);
  lines.push(`- Kernel: ${facts.kernel}; load average (1, 5, 15 min) at start ${facts.load}, at end ${facts.loadEnd}`);
  lines.push(`- ${facts.curl}`);
  lines.push(`- Debian packages: ${facts.packages} (the driver links the same system libcurl)`);
  lines.push(`- ${facts.compiler}, build type ${facts.buildType}; Node ${facts.node}`);
  lines.push('');
  return lines.join('\n');
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const driverBin = path.join(opts.build, 'bench', 'http_fanout', 'http_fanout');
  const measureBin = path.join(opts.build, 'bench', 'measure', 'bench_measure');
  for (const bin of [driverBin, measureBin]) {
    if (!existsSync(bin)) {
      fail(`${bin} is missing; build it first:\n  cmake -S ${REPO} -B ${opts.build} -DVUVI_BUILD_DESKTOP=OFF -DVUVI_BUILD_TESTS=OFF\n  cmake --build ${opts.build} -j2 --target http_fanout bench_measure`);
    }
  }
  const bound = setTimeout(() => fail(`the benchmark passed its ${WHOLE_RUN_BOUND_MS / 60000}-minute bound`), WHOLE_RUN_BOUND_MS);
  bound.unref();

  const facts = machineFacts(opts);
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'vuvi-fanout-'));
  const { child: server, port } = await startServer();
  server.removeAllListeners('exit');
  const ctx = { port, driverBin, measureBin, scratch };
  const rows = [];
  try {
    for (const n of opts.counts) {
      await runDriver(ctx, n); // warm-up: page cache, server JIT
      await runCurl(ctx, n);
      const ours = [];
      const curl = [];
      for (let r = 0; r < opts.repeats; r++) {
        // Alternate which program goes first so drift hits both alike.
        if (r % 2 === 0) {
          ours.push(await runDriver(ctx, n));
          curl.push(await runCurl(ctx, n));
        } else {
          curl.push(await runCurl(ctx, n));
          ours.push(await runDriver(ctx, n));
        }
      }
      const row = { n, ours: summarise(ours), curl: summarise(curl) };
      rows.push(row);
      process.stderr.write(`N=${n}: ours ${fmt(row.ours.wall)} ms, curl ${fmt(row.curl.wall)} ms\n`);
    }
  } finally {
    server.stdin.end();
    server.kill('SIGTERM');
    rmSync(scratch, { recursive: true, force: true });
  }

  facts.loadEnd = os.loadavg().map((l) => l.toFixed(2)).join(' ');
  const text = renderResults(opts, facts, rows, new Date().toISOString().slice(0, 10));
  if (opts.write) {
    writeFileSync(opts.out, text);
    process.stderr.write(`wrote ${opts.out}\n`);
  } else {
    process.stdout.write(text);
  }
}

main().catch((error) => fail(error.message));
