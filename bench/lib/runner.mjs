// What the benchmark runners share: their command line (--build, --out,
// --no-write, --help and options of their own), failing with a clear
// message, the programs and tools they need, a bound on the whole run, the
// facts about the machine their results record, bench_measure's reports,
// medians and percentiles, and writing RESULTS.md.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO = fileURLToPath(new URL('../../', import.meta.url));

// ---- option values ---------------------------------------------------------
// Each reads the text given after an option and throws when it does not fit;
// `takes` says what fits.

function reader(takes, read) {
  return Object.assign(read, { takes });
}

export function wholeNumber(min, max) {
  return reader(`a whole number from ${min} to ${max}`, (text) => {
    const n = Number(text);
    if (!/^\d+$/.test(text) || n < min || n > max) throw new Error(text);
    return n;
  });
}

/** Comma-separated values, each read by `item`; exactly `length` of them when given. */
export function listOf(item, { length } = {}) {
  return reader(`${length ?? 'one or more'} comma-separated values, each ${item.takes}`, (text) => {
    const parts = text.split(',');
    if (length !== undefined && parts.length !== length) throw new Error(text);
    return parts.map(item);
  });
}

export function oneOf(choices) {
  return reader(`one of ${choices.join(', ')}`, (text) => {
    if (!choices.includes(text)) throw new Error(text);
    return text;
  });
}

/** A path, made absolute against the working directory. */
export const filePath = reader('a path', (text) => path.resolve(text));

/** Text taken as it is. */
export const anyText = reader('a text', (text) => text);

// ---- the runner ------------------------------------------------------------

export class BenchRunner {
  /** `name` prefixes its messages; `moduleUrl` (import.meta.url of run.mjs) places its RESULTS.md. */
  constructor(name, moduleUrl) {
    this.name = name;
    this.here = path.dirname(fileURLToPath(moduleUrl));
    this.fail = this.fail.bind(this);
  }

  fail(message) {
    process.stderr.write(`${this.name} run: ${message}\n`);
    process.exit(1);
  }

  /**
   * Reads the command line. Every runner takes --help (prints `usage`),
   * --build DIR (default `build` in the repository), --out FILE (default
   * RESULTS.md beside the runner) and --no-write. `options` maps each option
   * of its own to [key, value reader, default], or [key] for a flag.
   */
  parseArgs(argv, { usage, build, options = {} }) {
    const opts = { build: path.join(REPO, build), out: path.join(this.here, 'RESULTS.md'), write: true };
    for (const [key, read, value] of Object.values(options)) opts[key] = read === undefined ? false : value;
    const all = { '--build': ['build', filePath], '--out': ['out', filePath], ...options };
    for (let i = 0; i < argv.length; i++) {
      const arg = argv[i];
      if (arg === '--help' || arg === '-h') {
        process.stdout.write(usage);
        process.exit(0);
      }
      if (arg === '--no-write') {
        opts.write = false;
        continue;
      }
      if (!Object.hasOwn(all, arg)) this.fail(`unknown option ${arg} (see --help)`);
      const [key, read] = all[arg];
      if (read === undefined) {
        opts[key] = true;
        continue;
      }
      if (i + 1 >= argv.length) this.fail(`${arg} needs a value`);
      const text = argv[++i];
      try {
        opts[key] = read(text);
      } catch {
        this.fail(`${arg} takes ${read.takes}, got "${text}"`);
      }
    }
    return opts;
  }

  /** Fails unless this runs as root (the lab's namespaces). */
  requireRoot() {
    if (process.getuid() !== 0) this.fail('needs root: the lab makes network namespaces');
  }

  /** Fails unless every tool is on PATH; `tools` maps each to its Debian package. */
  requireTools(tools) {
    const missing = Object.keys(tools).filter((tool) => !hasTool(tool));
    if (missing.length > 0) {
      const packages = [...new Set(missing.map((tool) => tools[tool]))];
      this.fail(`missing ${missing.join(', ')} (Debian: apt-get install ${packages.join(' ')})`);
    }
  }

  /**
   * The programs a run needs, as absolute paths: `programs` maps a name to a
   * path in the build directory, whose file name is its CMake target. Fails
   * with how to build the ones that are missing.
   */
  built(build, programs) {
    const found = Object.fromEntries(Object.entries(programs).map(([name, rel]) => [name, path.join(build, rel)]));
    const missing = Object.values(found).filter((file) => !existsSync(file));
    if (missing.length > 0) {
      const rel = path.relative(process.cwd(), build);
      const dir = rel.startsWith('..') ? build : rel || '.';
      if (!existsSync(path.join(build, 'CMakeCache.txt'))) this.fail(`no ${missing.join(', ')}: ${dir} is no configured build (bench/README.md, "Build")`);
      this.fail(`no ${missing.join(', ')}: build first (cmake --build ${dir} -j2 --target ${missing.map((f) => path.basename(f)).join(' ')})`);
    }
    return found;
  }

  /** Ends the run with a failure once `ms` have passed; answers the function that cancels that. */
  stopAfter(ms) {
    const timer = setTimeout(() => this.fail(`the benchmark ran past ${ms / 60_000} minutes; stopping`), ms);
    timer.unref();
    return () => clearTimeout(timer);
  }

  /** Prints the results and, unless --no-write, writes them to --out. */
  writeResults(opts, text) {
    process.stdout.write(text);
    if (opts.write) {
      writeFileSync(opts.out, text);
      process.stderr.write(`wrote ${opts.out}\n`);
    }
  }
}

// ---- commands and the machine ----------------------------------------------------

/** The trimmed standard output of a command, or "unknown" when it cannot be run or fails. */
export function commandOutput(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return 'unknown';
  }
}

/** The first line a tool prints for --version. */
export function toolVersion(tool) {
  return commandOutput(tool, ['--version']).split('\n')[0];
}

export function hasTool(tool) {
  return spawnSync('sh', ['-c', 'command -v "$1"', 'sh', tool], { stdio: 'ignore' }).status === 0;
}

/** "name version, ..." of installed Debian packages. */
export function debianPackages(names) {
  return commandOutput('dpkg-query', ['-W', '-f', '${Package} ${Version}, ', ...names]).replace(/,\s*$/, '');
}

/** The WebKitGTK version the desktop program builds against. */
export function webkitVersion() {
  return commandOutput('pkg-config', ['--modversion', 'webkit2gtk-4.1']);
}

/** The 1, 5 and 15 minute load averages, as "a b c". */
export function loadAverage() {
  return os.loadavg().map((l) => l.toFixed(2)).join(' ');
}

/** The build type of a CMake build directory ("unknown" when it has no cache). */
export function buildType(build) {
  const cache = path.join(build, 'CMakeCache.txt');
  if (!existsSync(cache)) return 'unknown';
  return /^CMAKE_BUILD_TYPE:STRING=(.*)$/m.exec(readFileSync(cache, 'utf8'))?.[1] || 'RelWithDebInfo, the project default';
}

/** What a results file records about the machine, taken now (load: at the start). */
export function machineFacts({ build } = {}) {
  const cpus = os.cpus();
  return {
    date: new Date().toISOString().slice(0, 10),
    cpu: cpus[0]?.model ?? 'unknown',
    cores: os.availableParallelism(),
    logicalCpus: cpus.length,
    memoryGb: (os.totalmem() / 2 ** 30).toFixed(1),
    kernel: `${os.type()} ${os.release()}`,
    loadStart: loadAverage(),
    compiler: toolVersion('c++'),
    buildType: build === undefined ? 'unknown' : buildType(build),
    node: process.version,
  };
}

// ---- bench_measure ---------------------------------------------------------

/** bench_measure's command line for one run of `command`, its standard output to `stdoutFile`. */
export function measureCommand(measureBin, command, { timeoutS, stdoutFile }) {
  return [measureBin, '--timeout', String(timeoutS), '--stdout', stdoutFile, '--', ...command];
}

/**
 * bench_measure's report of one run (the last line it printed): wall_ms,
 * cpu_ms, user_ms, sys_ms, peak_rss_kb, exit_code, timed_out. Throws when
 * bench_measure failed or the command ran past its limit.
 */
export function measureReport({ code, signal = null, stdout, stderr = '' }, command, timeoutS) {
  if (code !== 0) throw new Error(`bench_measure failed (${code ?? signal}) for ${command.join(' ')}: ${stderr}`);
  const lines = stdout.trim().split('\n');
  let report;
  try {
    report = JSON.parse(lines.at(-1));
  } catch {
    throw new Error(`bench_measure gave no report for ${command.join(' ')}: ${stdout}`);
  }
  if (report.timed_out) throw new Error(`${command.join(' ')} ran past ${timeoutS} s`);
  return report;
}

// ---- statistics ------------------------------------------------------------

/** The q-quantile (0..1), interpolated between the two nearest values. */
export function quantile(values, q) {
  if (values.length === 0) return NaN;
  const s = [...values].sort((a, b) => a - b);
  const at = (s.length - 1) * q;
  const lo = Math.floor(at);
  return lo === at ? s[lo] : s[lo] + (s[lo + 1] - s[lo]) * (at - lo);
}

export const median = (values) => quantile(values, 0.5);

/** The p-th percentile (0..100) by nearest rank: always one of the values. */
export function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}
