// Runner of the drone-answer parsing benchmark: runs drone_answer_parse (each
// answer at its body bound, in the shapes that cost its reader most), checks
// the figures against the target and writes RESULTS.md.
// Usage and options: see ./README.md, or `run --help`.
import { execFileSync } from 'node:child_process';

import { BenchRunner, loadAverage, machineFacts, wholeNumber } from '../lib/runner.mjs';

const runner = new BenchRunner('drone_answers', import.meta.url);
const DEFAULT_READS = 50;
const RUN_TIMEOUT_MS = 10 * 60 * 1000;
// The target: reading an answer costs well under a millisecond per kilobyte.
const TARGET_US_PER_KB = 1000;

const USAGE = `usage: bench/drone_answers/run [--build DIR] [--reads N] [--out FILE | --no-write]
  --build DIR   CMake build directory holding bench/ (default: build-bench in the repository)
  --reads N     reads of each answer; the median is reported (default ${DEFAULT_READS})
  --out FILE    results file (default bench/drone_answers/RESULTS.md)
  --no-write    print the results only
`;

const kb = (bytes) => (bytes >= 1024 * 1024 ? `${bytes / (1024 * 1024)} MiB` : `${bytes / 1024} KiB`);

function main() {
  const opts = runner.parseArgs(process.argv.slice(2), {
    usage: USAGE,
    build: 'build-bench',
    options: { '--reads': ['reads', wholeNumber(1, 10000), DEFAULT_READS] },
  });
  const { program } = runner.built(opts.build, { program: 'bench/drone_answers/drone_answer_parse' });
  const facts = machineFacts({ build: opts.build });
  const output = execFileSync(program, ['--reads', String(opts.reads)], { encoding: 'utf8', timeout: RUN_TIMEOUT_MS });
  const loadEnd = loadAverage();
  const rows = output.split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const worst = rows.reduce((a, b) => (b.us_per_kb > a.us_per_kb ? b : a));
  const met = worst.us_per_kb < TARGET_US_PER_KB;

  const table = [
    '| answer | body bound | shape | bytes | median µs | slowest µs | µs per KiB |',
    '|---|---:|---|---:|---:|---:|---:|',
    ...rows.map((r) => `| \`${r.request}\` | ${kb(r.limit)} | ${r.shape} | ${r.bytes} | ${r.median_us.toFixed(1)} | ${r.max_us.toFixed(1)} | ${r.us_per_kb.toFixed(2)} |`),
  ].join('\n');
  const text = `# Drone-answer parsing: results

Recorded ${facts.date} by \`bench/drone_answers/run\` (${opts.reads} reads of each answer after one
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

- CPU: ${facts.cpu}, ${facts.cores} cores available, ${facts.memoryGb} GiB memory
- Kernel: ${facts.kernel}; load average (1, 5, 15 min) at start ${facts.loadStart}, at end ${loadEnd}
- ${facts.compiler}, build type ${facts.buildType}; Node ${facts.node}
`;
  runner.writeResults(opts, text);
  if (!met) runner.fail(`slowest ${worst.us_per_kb.toFixed(2)} µs per KiB (${worst.request}, ${worst.shape}): target not met`);
}

main();
