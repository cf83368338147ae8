// Runner of the drone-answer parsing benchmark: runs drone_answer_parse (each
// answer at its body bound, in the shapes that cost its reader most), checks
// the figures against the target and writes RESULTS.md.
// Usage and options: see ./README.md, or `run --help`.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, '..', '..');
const DEFAULT_READS = 50;
const RUN_TIMEOUT_MS = 10 * 60 * 1000;
// The target: reading an answer costs well under a millisecond per kilobyte.
const TARGET_US_PER_KB = 1000;

function usage(exitCode) {
  process.stdout.write(`usage: bench/drone_answers/run [--build DIR] [--reads N] [--out FILE | --no-write]
  --build DIR   CMake build directory holding bench/ (default: build-bench in the repository)
  --reads N     reads of each answer; the median is reported (default ${DEFAULT_READS})
  --out FILE    results file (default bench/drone_answers/RESULTS.md)
  --no-write    print the table only
`);
  process.exit(exitCode);
}

function fail(message) {
  process.stderr.write(`drone_answers run: ${message}\n`);
  process.exit(1);
}

function parseArgs(argv) {
  const opts = { build: path.join(REPO, 'build-bench'), reads: DEFAULT_READS, out: path.join(HERE, 'RESULTS.md'), write: true };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--help' || arg === '-h') usage(0);
    else if (arg === '--build') opts.build = path.resolve(value());
    else if (arg === '--reads') {
      opts.reads = Number(value());
      if (!Number.isInteger(opts.reads) || opts.reads < 1 || opts.reads > 10000) fail('--reads must be 1 to 10000');
    } else if (arg === '--out') opts.out = path.resolve(value());
    else if (arg === '--no-write') opts.write = false;
    else fail(`unknown option ${arg}`);
  }
  return opts;
}

function firstLine(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8' }).split('\n')[0].trim();
  } catch {
    return 'unknown';
  }
}

function buildType(build) {
  const cache = path.join(build, 'CMakeCache.txt');
  if (!existsSync(cache)) return 'unknown';
  const m = readFileSync(cache, 'utf8').match(/^CMAKE_BUILD_TYPE:STRING=(.*)$/m);
  return m ? m[1] || '(none)' : 'unknown';
}

const kb = (bytes) => (bytes >= 1024 * 1024 ? `${bytes / (1024 * 1024)} MiB` : `${bytes / 1024} KiB`);

function main() {
  const opts = parseArgs(process.argv.slice(2));
  const program = path.join(opts.build, 'bench', 'drone_answers', 'drone_answer_parse');
  if (!existsSync(program)) fail(`no ${program}: cmake --build ${opts.build} --target drone_answer_parse`);
  const loadStart = os.loadavg().map((l) => l.toFixed(2)).join(' ');
  const output = execFileSync(program, ['--reads', String(opts.reads)], { encoding: 'utf8', timeout: RUN_TIMEOUT_MS });
  const loadEnd = os.loadavg().map((l) => l.toFixed(2)).join(' ');
  const rows = output.split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const worst = rows.reduce((a, b) => (b.us_per_kb > a.us_per_kb ? b : a));
  const met = worst.us_per_kb < TARGET_US_PER_KB;

  const table = [
    '| answer | body bound | shape | bytes | median µs | slowest µs | µs per KiB |',
    '|---|---:|---|---:|---:|---:|---:|',
    ...rows.map((r) => `| \`${r.request}\` | ${kb(r.limit)} | ${r.shape} | ${r.bytes} | ${r.median_us.toFixed(1)} | ${r.max_us.toFixed(1)} | ${r.us_per_kb.toFixed(2)} |`),
  ].join('\n');
  const cpu = os.cpus()[0]?.model ?? 'unknown';
  const text = `# Drone-answer parsing: results

Recorded ${new Date().toISOString().slice(0, 10)} by \`bench/drone_answers/run\` (${opts.reads} reads of each answer after one
warm-up read; median and slowest read).

Each drone answer is read at its body bound (the most the HTTP client takes for that request; a
longer body is a body error and never read), in the shape that costs its reader most: a wide
object \`{"0":0,"1":0,…}\`, a long list of objects, a listing of distinct networks, a form of many
entries or one entry with very many choices. "Read" is what the core does with the body: decode it
as text where the request does, then the request's reader (the status, device list, settings form
and so on).

${table}

## Target

- Every answer read well under a millisecond per KiB: slowest ${worst.us_per_kb.toFixed(2)} µs per KiB
  (\`${worst.request}\`, ${worst.shape}) — **${met ? 'met' : 'not met'}**.

## Machine

- CPU: ${cpu}, ${os.cpus().length} cores available, ${(os.totalmem() / 2 ** 30).toFixed(1)} GiB memory
- Kernel: Linux ${os.release()}; load average (1, 5, 15 min) at start ${loadStart}, at end ${loadEnd}
- ${firstLine('c++', ['--version'])}, build type ${buildType(opts.build)}; Node ${process.version}
`;
  process.stdout.write(`${table}\n\nslowest: ${worst.us_per_kb.toFixed(2)} µs per KiB (${worst.request}, ${worst.shape}): target ${met ? 'met' : 'NOT met'}\n`);
  if (opts.write) {
    writeFileSync(opts.out, text);
    process.stdout.write(`wrote ${opts.out}\n`);
  }
  if (!met) process.exit(1);
}

main();
