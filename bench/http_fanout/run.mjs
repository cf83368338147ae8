// Runner of the HTTP fan-out benchmark: starts the loopback server, runs our
// driver and curl doing the same N GETs, repeats each, and writes RESULTS.md.
// Usage and options: see ../README.md, or `run --help`.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import {
  BenchRunner,
  debianPackages,
  listOf,
  loadAverage,
  machineFacts,
  measureCommand,
  measureReport,
  median,
  toolVersion,
  wholeNumber,
} from '../lib/runner.mjs';

const runner = new BenchRunner('http_fanout', import.meta.url);
const HERE = runner.here;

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

const USAGE = `usage: bench/http_fanout/run [--build DIR] [--repeats R] [--counts 64,256,1024] [--out FILE | --no-write]
  --build DIR   CMake build directory holding bench/ (default: build-bench in the repository)
  --repeats R   measured runs per program and N; the median is reported (default ${DEFAULT_REPEATS})
  --counts L    comma-separated N values (default ${DEFAULT_COUNTS.join(',')})
  --out FILE    results file (default bench/http_fanout/RESULTS.md)
  --no-write    print the results only
`;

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
  const [bin, ...args] = measureCommand(measureBin, command, { timeoutS: RUN_TIMEOUT_S, stdoutFile });
  return new Promise((resolve, reject) => {
    const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'inherit'], env: CHILD_ENV });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    child.on('error', reject);
    child.on('close', (code, signal) => {
      try {
        resolve({ usage: measureReport({ code, signal, stdout: out }, command, RUN_TIMEOUT_S), stdout: readFileSync(stdoutFile, 'utf8') });
      } catch (error) {
        reject(error);
      }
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
  lines.push(`- Kernel: ${facts.kernel}; load average (1, 5, 15 min) at start ${facts.loadStart}, at end ${facts.loadEnd}`);
  lines.push(`- ${facts.curl}`);
  lines.push(`- Debian packages: ${facts.packages} (the driver links the same system libcurl)`);
  lines.push(`- ${facts.compiler}, build type ${facts.buildType}; Node ${facts.node}`);
  lines.push('');
  return lines.join('\n');
}

async function main() {
  const opts = runner.parseArgs(process.argv.slice(2), {
    usage: USAGE,
    build: 'build-bench',
    options: {
      '--repeats': ['repeats', wholeNumber(1, 51), DEFAULT_REPEATS],
      '--counts': ['counts', listOf(wholeNumber(1, 16384)), DEFAULT_COUNTS],
    },
  });
  const { driverBin, measureBin } = runner.built(opts.build, {
    driverBin: 'bench/http_fanout/http_fanout',
    measureBin: 'bench/measure/bench_measure',
  });
  runner.stopAfter(WHOLE_RUN_BOUND_MS);

  const facts = { ...machineFacts({ build: opts.build }), curl: toolVersion('curl'), packages: debianPackages(['curl', 'libcurl4']) };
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

  facts.loadEnd = loadAverage();
  runner.writeResults(opts, renderResults(opts, facts, rows, facts.date));
}

main().catch((error) => runner.fail(error.message));
