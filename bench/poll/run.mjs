// Runner of the polling benchmark: one vuvictl session polling the 50 drones
// of bench-poll-50.json concurrently, round after round, beside curl
// --parallel fetching the same /cpujson and /localrev documents. Writes
// RESULTS.md. Everything that reaches a drone runs in the lab's station
// namespace (lab/exec); the lab has no route out.
// Usage and options: see README.md, or `run --help`.
import { execFileSync } from 'node:child_process';
import { openSync, readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { Lab } from '../../tests/e2e/lib/lab.mjs';
import { peakRssKb } from '../../tests/e2e/lib/processes.mjs';
import {
  BenchRunner,
  debianPackages,
  loadAverage,
  machineFacts,
  measureCommand,
  measureReport,
  median,
  quantile,
  toolVersion,
  wholeNumber,
} from '../lib/runner.mjs';

const runner = new BenchRunner('poll', import.meta.url);

const LAB_NAME = 'vuvi-lab-bench-poll';
const SCENARIO = 'bench-poll-50.json';
const DRONES = 50;
const DEFAULT_ROUNDS = 20;
const WEB_PORT = 8080;
const REQUEST_LIMIT_S = 4; // what poll_drone allows one request; curl gets the same
const LONE_POLLS = 5; // one drone alone, after each round: polls, and curl pairs on reused connections
const SETTLE_MS = 50; // quiet before the lone polls
const LONE_GAP_MS = 10;
// Targets.
const OVERHEAD_TARGET_MS = 2;
const CPU_TARGET_RATIO = 1.5;
// Bounds.
const ROUND_TIMEOUT_MS = 30_000; // one round of 50 polls
const CURL_TIMEOUT_S = 30; // one curl run
const SESSION_TIMEOUT_S = 900; // the whole vuvictl session (bench_measure kills it past this)
const WHOLE_RUN_BOUND_MS = 15 * 60 * 1000;

const USAGE = `usage: bench/poll/run [--build DIR] [--rounds R] [--out FILE | --no-write]
  --build DIR   CMake build directory holding cli/vuvictl and bench/measure/bench_measure
                (default: build-bench in the repository)
  --rounds R    measured rounds per program (default ${DEFAULT_ROUNDS}, 1 to 100)
  --out FILE    results file (default bench/poll/RESULTS.md)
  --no-write    print the results only
Needs root (the lab) and curl.
`;

const sum = (xs) => xs.reduce((a, b) => a + b, 0);
const fmt = (x, digits = 1) => (Number.isFinite(x) ? x.toFixed(digits) : '–');

const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

// User + system CPU of a running process (all its threads, also ended ones), in ms.
function processCpuMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / CLOCK_TICKS;
}

// One `vuvictl --session` in the station, run by bench_measure so its whole
// process is measured like each curl run. The session's answers come through
// a FIFO (bench_measure's --stdout); bench_measure's own report on its stdout.
class PollSession {
  constructor(lab, bins, dataHome, scratch) {
    const fifo = path.join(scratch, 'answers');
    execFileSync('mkfifo', ['-m', '600', fifo]);
    const [measure, ...args] = measureCommand(bins.measure, [bins.vuvictl, '--session'], { timeoutS: SESSION_TIMEOUT_S, stdoutFile: fifo });
    this.child = lab.spawnInStation(measure, args, { env: { XDG_DATA_HOME: dataHome }, stdio: ['pipe', 'pipe', 'pipe'] });
    this.nextId = 1;
    this.pending = new Map();
    this.stderr = '';
    let report = '';
    this.child.stdout.setEncoding('utf8').on('data', (d) => (report += d));
    this.child.stderr.setEncoding('utf8').on('data', (d) => (this.stderr += d));
    this.exited = new Promise((resolve) => {
      this.child.on('close', (code, signal) => {
        for (const { reject } of this.pending.values()) reject(new Error(`the session ended (${code ?? signal}): ${this.stderr}`));
        this.pending.clear();
        resolve({ code, signal, stdout: report, stderr: this.stderr });
      });
    });
    // Opened read-write, the FIFO neither blocks until bench_measure opens it
    // nor reads as ended before; the event loop watches it like a socket, so
    // an answer's time is taken as soon as it arrives.
    let out = '';
    this.answers = new net.Socket({ fd: openSync(fifo, 'r+'), readable: true, writable: false });
    this.answers.setEncoding('utf8');
    this.answers.on('data', (d) => {
      const at = performance.now();
      out += d;
      let nl;
      while ((nl = out.indexOf('\n')) >= 0) {
        this.#line(out.slice(0, nl), at);
        out = out.slice(nl + 1);
      }
    });
  }

  #line(line, at) {
    const message = JSON.parse(line);
    const waiter = this.pending.get(message.id);
    if (!waiter) throw new Error(`vuvictl answered an unknown id: ${line}`);
    this.pending.delete(message.id);
    waiter.resolve({ message, at });
  }

  // The vuvictl process: bench_measure's child (lab/exec execs bench_measure).
  async vuvictlPid() {
    const deadline = performance.now() + 10_000;
    while (performance.now() < deadline) {
      try {
        const children = readFileSync(`/proc/${this.child.pid}/task/${this.child.pid}/children`, 'utf8').trim().split(/\s+/);
        const pid = Number(children[0]);
        if (pid && readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'vuvictl') return pid;
      } catch {
        // not started yet
      }
      await new Promise((r) => setTimeout(r, 20));
    }
    throw new Error(`vuvictl did not start: ${this.stderr}`);
  }

  // One round: every drone's poll_drone written at once, in one write; each
  // latency runs from that write to the arrival of the drone's answer line.
  async round(drones) {
    const lines = [];
    const answers = [];
    for (const drone of drones) {
      const id = this.nextId++;
      lines.push(JSON.stringify({ id, cmd: 'poll_drone', args: { addresses: [drone.ip] } }));
      answers.push(new Promise((resolve, reject) => this.pending.set(id, { resolve, reject })));
    }
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`a round of poll_drone took longer than ${ROUND_TIMEOUT_MS} ms`)), ROUND_TIMEOUT_MS);
    });
    const sentAt = performance.now();
    this.child.stdin.write(`${lines.join('\n')}\n`);
    const got = await Promise.race([Promise.all(answers), late]).finally(() => clearTimeout(timer));
    return got.map(({ message, at }, i) => {
      const status = message.ok;
      if (!status || status.kind !== 'ok' || status.reporting !== true || status.password_set !== false) {
        throw new Error(`poll_drone of ${drones[i].id} did not give a reporting "ok" record: ${JSON.stringify(message)}`);
      }
      return { drone: drones[i].id, ms: at - sentAt };
    });
  }

  async close() {
    this.child.stdin.end();
    const exit = await this.exited;
    this.answers.destroy();
    const usage = measureReport(exit, ['vuvictl', '--session'], SESSION_TIMEOUT_S);
    if (usage.exit_code !== 0) throw new Error(`vuvictl exited ${usage.exit_code}: ${this.stderr}`);
    return usage;
  }
}

// One curl process fetching /cpujson and /localrev of each given drone, each
// with its own output and timing line, `parallel` transfers at a time (all of
// them unless given). A drone may be given more than once: with 2 at a time
// each later pair reuses the connections of the one before.
async function curlRound(lab, bins, drones, outFile, parallel = 2 * drones.length) {
  const urls = drones.flatMap((d) => [`http://${d.ip}:${WEB_PORT}/cpujson`, `http://${d.ip}:${WEB_PORT}/localrev`]);
  const command = [
    'curl', '--no-progress-meter', '--noproxy', '*', '--max-time', String(REQUEST_LIMIT_S),
    '--write-out', '%{urlnum} %{http_code} %{size_download} %{time_total} %{num_connects}\\n',
    '--parallel', '--parallel-immediate', '--parallel-max', String(parallel),
    ...urls.flatMap((u) => ['--output', '/dev/null', u]),
  ];
  const r = await lab.run(measureCommand(bins.measure, command, { timeoutS: CURL_TIMEOUT_S, stdoutFile: outFile }), {
    timeoutMs: (CURL_TIMEOUT_S + 30) * 1000,
  });
  const usage = measureReport(r, ['curl'], CURL_TIMEOUT_S);
  if (usage.exit_code !== 0) throw new Error(`curl exited ${usage.exit_code}: ${r.stderr}`);
  // curl writes a transfer's line as it ends and starts the next URL in the
  // list at once, so the lines, in their order, give every transfer's start
  // and end on one clock (0 = the first transfers' start).
  const start = new Array(urls.length).fill(undefined);
  const end = new Array(urls.length).fill(undefined);
  const connects = new Array(urls.length).fill(0);
  start.fill(0, 0, parallel);
  let next = parallel;
  for (const line of readFileSync(outFile, 'utf8').split('\n').filter(Boolean)) {
    const [num, code, size, seconds, newConnections] = line.split(' ').map(Number);
    if (code !== 200 || !(size > 0)) throw new Error(`curl: ${urls[num]} gave status ${code}, ${size} bytes`);
    if (start[num] === undefined) throw new Error(`curl: ${urls[num]} ended before its start was seen`);
    end[num] = start[num] + seconds * 1000;
    connects[num] = newConnections;
    if (next < urls.length) start[next++] = end[num];
  }
  if (end.includes(undefined)) throw new Error(`curl reported ${end.filter((x) => x !== undefined).length} of ${urls.length} transfers`);
  // A pair takes from the start of its first document to the end of its last.
  const pairs = drones.map((d, i) => ({
    drone: d.id,
    ms: Math.max(end[2 * i], end[2 * i + 1]) - Math.min(start[2 * i], start[2 * i + 1]),
    connects: connects[2 * i] + connects[2 * i + 1],
  }));
  return { usage, pairs };
}

// What reached the fleet since `since`: connections opened, requests, the
// simulator's own time per request (arrival to the end of its answer), and how
// long the fleet took from the first request's arrival to the last answer.
async function fleetLog(lab, since) {
  const { last_seq: lastSeq, entries } = await lab.ctl('GET', `/requests?since=${since}`);
  const requests = entries.filter((e) => e.event === 'request');
  const arrivals = requests.map((e) => e.t_ms);
  return {
    lastSeq,
    connections: entries.filter((e) => e.event === 'connect').length,
    requests: requests.length,
    notAnswered: requests.filter((e) => e.outcome !== 'answered').length,
    simMs: requests.map((e) => e.ms),
    busyMs: Math.max(...requests.map((e) => e.t_ms + e.ms)) - Math.min(...arrivals),
  };
}

async function bench(opts, bins) {
  const lab = new Lab(LAB_NAME);
  try {
    lab.up(SCENARIO);
    const drones = [...(await lab.fleet()).values()].map((d) => ({ id: d.id, ip: d.addresses[0].ip }));
    if (drones.length !== DRONES) throw new Error(`${SCENARIO} has ${drones.length} drones, expected ${DRONES}`);
    const scratch = lab.tempDir('poll');
    const curlOut = path.join(scratch, 'curl.out');

    const session = new PollSession(lab, bins, lab.tempDir('data'), scratch);
    const pid = await session.vuvictlPid();
    let seq = (await lab.ctl('GET', '/status')).last_seq;
    const phase = async (fn) => {
      const result = await fn();
      const log = await fleetLog(lab, seq);
      seq = log.lastSeq;
      return { ...result, log };
    };
    const pollRound = (fleet) =>
      phase(async () => {
        const cpuBefore = processCpuMs(pid);
        const polls = await session.round(fleet);
        return { polls, cpuMs: processCpuMs(pid) - cpuBefore, wallMs: Math.max(...polls.map((p) => p.ms)) };
      });
    const curlRun = (fleet) => phase(() => curlRound(lab, bins, fleet, curlOut));
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    // One drone alone, LONE_POLLS times one after another. curl fetches its
    // pair once more, one pair at a time: the first pair connects, the others
    // reuse its connections as the session does.
    const pollAlone = (drone) =>
      phase(async () => {
        await pause(SETTLE_MS);
        const polls = [];
        for (let i = 0; i < LONE_POLLS; i++) {
          if (i) await pause(LONE_GAP_MS);
          polls.push(...(await session.round([drone])));
        }
        return { polls };
      });
    const curlAlone = (drone) =>
      phase(async () => {
        await pause(SETTLE_MS);
        return curlRound(lab, bins, new Array(LONE_POLLS + 1).fill(drone), curlOut, 2);
      });

    // One unmeasured round of each first (page cache, the simulator's JIT),
    // then alternate which goes first so drift hits both alike. After each
    // round one drone alone, by each program: the same work without queueing.
    await pollRound(drones);
    await curlRun(drones);
    await curlAlone(drones[0]);
    await pollAlone(drones[0]);
    const cpuAfterWarmUp = processCpuMs(pid);
    const runs = { ours: [], curl: [], oursAlone: [], curlAlone: [] };
    for (let r = 0; r < opts.rounds; r++) {
      const both = [['ours', () => pollRound(drones)], ['curl', () => curlRun(drones)]];
      for (const [name, run] of r % 2 === 0 ? both : both.reverse()) runs[name].push(await run());
      const lone = drones[r % drones.length];
      const alone = [['curlAlone', () => curlAlone(lone)], ['oursAlone', () => pollAlone(lone)]];
      for (const [name, run] of r % 2 === 0 ? alone : alone.reverse()) runs[name].push(await run());
      const o = runs.ours.at(-1);
      const c = runs.curl.at(-1);
      process.stderr.write(
        `round ${r + 1}: poll_drone median ${fmt(median(o.polls.map((p) => p.ms)))} ms, worst ${fmt(Math.max(...o.polls.map((p) => p.ms)))} ms, ` +
          `CPU ${fmt(o.cpuMs, 0)} ms, ${o.log.connections} connections; curl pair median ${fmt(median(c.pairs.map((p) => p.ms)))} ms, ` +
          `worst ${fmt(Math.max(...c.pairs.map((p) => p.ms)))} ms, CPU ${fmt(c.usage.cpu_ms, 0)} ms; alone ` +
          `${fmt(median(runs.oursAlone.at(-1).polls.map((p) => p.ms)), 2)} / ${fmt(median(runs.curlAlone.at(-1).pairs.slice(1).map((p) => p.ms)), 2)} ms (curl connecting ${fmt(runs.curlAlone.at(-1).pairs[0].ms, 2)} ms)\n`,
      );
    }
    const steadyCpuMs = processCpuMs(pid) - cpuAfterWarmUp;
    const steadyPeakKb = peakRssKb(pid);
    const sessionUsage = await session.close();
    return { ...runs, steadyCpuMs, steadyPeakKb, sessionUsage, pollsAnswered: (opts.rounds + 1) * (DRONES + LONE_POLLS) };
  } finally {
    lab.down();
  }
}

function summarise(raw, opts) {
  const perDroneMedians = (rounds) => {
    const by = new Map();
    for (const r of rounds) for (const p of r.items) by.set(p.drone, [...(by.get(p.drone) ?? []), p.ms]);
    return [...by.values()].map(median);
  };
  // rounds: [{ items: [{drone, ms}], connections, log }]; connections counts the round's new ones.
  const latency = (rounds) => {
    const xs = rounds.flatMap((r) => r.items.map((p) => p.ms));
    const droneMedians = perDroneMedians(rounds);
    return {
      median: median(xs),
      p90: quantile(xs, 0.9),
      p99: quantile(xs, 0.99),
      worst: Math.max(...xs),
      droneMedianMin: Math.min(...droneMedians),
      droneMedianMax: Math.max(...droneMedians),
      roundMedians: rounds.map((r) => median(r.items.map((p) => p.ms))),
      connectsPer: sum(rounds.map((r) => r.connections)) / sum(rounds.map((r) => r.items.length)),
    };
  };
  const fleet = (rounds) => ({
    requests: sum(rounds.map((r) => r.log.requests)),
    notAnswered: sum(rounds.map((r) => r.log.notAnswered)),
    simMs: median(rounds.flatMap((r) => r.log.simMs)),
    busyMs: median(rounds.map((r) => r.log.busyMs)),
  });
  const pollRounds = (runs) => runs.map((r) => ({ items: r.polls, connections: r.log.connections, log: r.log }));
  const curlRounds = (runs, pick = (pairs) => pairs) =>
    runs.map((r) => {
      const items = pick(r.pairs);
      return { items, connections: sum(items.map((p) => p.connects)), log: r.log };
    });

  const polls = opts.rounds * DRONES;
  const ours = {
    ...latency(pollRounds(raw.ours)),
    ...fleet(raw.ours),
    roundWall: median(raw.ours.map((r) => r.wallMs)),
    // The target's figure: the whole process (start-up, unmeasured rounds, exit) over every poll it answered.
    cpuPerPoll: raw.sessionUsage.cpu_ms / raw.pollsAnswered,
    steadyCpuPerPoll: raw.steadyCpuMs / (polls + opts.rounds * LONE_POLLS),
    sessionCpuMs: raw.sessionUsage.cpu_ms,
    sessionUserMs: raw.sessionUsage.user_ms,
    sessionSysMs: raw.sessionUsage.sys_ms,
    peakMb: raw.sessionUsage.peak_rss_kb / 1024,
    steadyPeakMb: raw.steadyPeakKb / 1024,
  };
  const usage = (runs, pairsPerRun) => ({
    roundWall: median(runs.map((r) => r.usage.wall_ms)),
    cpuPerPair: sum(runs.map((r) => r.usage.cpu_ms)) / (runs.length * pairsPerRun),
    cpuPerRun: median(runs.map((r) => r.usage.cpu_ms)),
    userPerRun: median(runs.map((r) => r.usage.user_ms)),
    sysPerRun: median(runs.map((r) => r.usage.sys_ms)),
    peakMb: Math.max(...runs.map((r) => r.usage.peak_rss_kb)) / 1024,
  });
  const curl = { ...latency(curlRounds(raw.curl)), ...fleet(raw.curl), ...usage(raw.curl, DRONES) };
  const oursAlone = latency(pollRounds(raw.oursAlone));
  const curlAlone = usage(raw.curlAlone, LONE_POLLS + 1);
  const curlConnecting = latency(curlRounds(raw.curlAlone, (pairs) => [pairs[0]]));
  const curlReusing = latency(curlRounds(raw.curlAlone, (pairs) => pairs.slice(1)));
  // curl's CPU for one more pair, its process start-up taken out: the run of
  // 50 pairs less the lone run, over the pairs between them.
  curl.marginalCpuPerPair = (curl.cpuPerRun - curlAlone.cpuPerRun) / (DRONES - LONE_POLLS - 1);
  // Round by round: poll_drone's median less that of the curl run beside it.
  const roundDiffs = ours.roundMedians.map((m, i) => m - curl.roundMedians[i]);
  return { ours, curl, oursAlone, curlAlone, curlConnecting, curlReusing, roundDiffs, rounds: opts.rounds };
}

function report(s, facts) {
  const { ours, curl, oursAlone, curlAlone, curlConnecting, curlReusing } = s;
  const overhead = ours.median - curl.median;
  const aloneOverhead = oursAlone.median - curlReusing.median;
  const cpuRatio = ours.cpuPerPoll / curl.cpuPerPair;
  const lines = [];
  lines.push('# Polling benchmark: results', '');
  lines.push(`Recorded ${facts.date} by \`bench/poll/run\` (${s.rounds} measured rounds after one unmeasured round of`);
  lines.push('each kind; the programs alternate which goes first).', '');
  lines.push(`The lab's \`bench24\` network with the ${DRONES} drones of \`tools/dronesim/scenarios/${SCENARIO}\` (web`);
  lines.push('service only, no password). **poll_drone** is one `vuvictl --session` that lives through the whole');
  lines.push(`run; a round writes ${DRONES} \`poll_drone\` requests (one address each) in one write and waits for every`);
  lines.push('answer; a latency runs from that write to the arrival of the drone\'s answer line at the driver.');
  lines.push(`**curl** is one \`curl --parallel --parallel-immediate\` process per round fetching the same ${2 * DRONES}`);
  lines.push('documents (`/cpujson` and `/localrev` of every drone, all at once, 4 s limit each); a pair\'s latency');
  lines.push('runs from the start of its first transfer to the end of its last, from curl\'s own `time_total`s.');
  lines.push(`After each round both fetch one drone alone, without queueing: ${LONE_POLLS} \`poll_drone\`s one after another,`);
  lines.push(`and one curl process fetching that drone's pair ${LONE_POLLS + 1} times, one pair at a time, so that all pairs but`);
  lines.push('the first reuse their connections as the session does. Every process is measured by `bench_measure`');
  lines.push('(CPU = user + system, peak RSS from the child\'s rusage). How to read the figures: `README.md`.', '');
  lines.push('| program | latency median ms | p90 ms | p99 ms | worst ms | per-drone medians ms | round wall ms | CPU ms per poll / pair | peak RSS MB | new connections per poll / pair |');
  lines.push('|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
  const row = (name, x, wall, cpu, peak) =>
    `| ${name} | ${fmt(x.median, 2)} | ${fmt(x.p90, 2)} | ${fmt(x.p99, 2)} | ${fmt(x.worst, 2)} | ` +
    `${fmt(x.droneMedianMin, 2)}–${fmt(x.droneMedianMax, 2)} | ${wall} | ${cpu} | ${peak} | ${fmt(x.connectsPer, 2)} |`;
  lines.push(row(`poll_drone, ${DRONES} at once`, ours, fmt(ours.roundWall, 1), `**${fmt(ours.cpuPerPoll, 3)}** (steady ${fmt(ours.steadyCpuPerPoll, 3)})`, fmt(ours.peakMb, 1)));
  lines.push(row(`curl, ${DRONES} pairs at once`, curl, fmt(curl.roundWall, 1), `**${fmt(curl.cpuPerPair, 3)}** (marginal ${fmt(curl.marginalCpuPerPair, 3)})`, fmt(curl.peakMb, 1)));
  lines.push(row('poll_drone, 1 alone', oursAlone, '–', '–', '–'));
  lines.push(row('curl, 1 pair alone, connecting', curlConnecting, `${fmt(curlAlone.roundWall, 1)} (${LONE_POLLS + 1} pairs)`, `${fmt(curlAlone.cpuPerPair, 3)} (${LONE_POLLS + 1} pairs)`, fmt(curlAlone.peakMb, 1)));
  lines.push(row('curl, 1 pair alone, connections reused', curlReusing, '', '', ''));
  lines.push('');
  lines.push(`- poll_drone CPU per poll: the session's whole rusage (${fmt(ours.sessionCpuMs, 0)} ms: user ${fmt(ours.sessionUserMs, 0)}, system ${fmt(ours.sessionSysMs, 0)};`);
  lines.push(`  start-up, the unmeasured rounds and exit included) over the ${(s.rounds + 1) * (DRONES + LONE_POLLS)} polls it answered. "steady" is the`);
  lines.push(`  process's CPU during the measured rounds alone (from /proc, 1/${CLOCK_TICKS} s ticks) over their polls. Peak RSS`);
  lines.push(`  is the session's whole life (${fmt(ours.steadyPeakMb, 1)} MB at the end of the last round).`);
  lines.push(`- curl CPU per pair: every ${DRONES}-pair run's rusage over its pairs (median run ${fmt(curl.cpuPerRun, 1)} ms: user ${fmt(curl.userPerRun, 1)},`);
  lines.push(`  system ${fmt(curl.sysPerRun, 1)}). "marginal" takes the lone ${LONE_POLLS + 1}-pair run (median ${fmt(curlAlone.cpuPerRun, 1)} ms, mostly start-up) off`);
  lines.push(`  the ${DRONES}-pair run and spreads the rest over the other ${DRONES - LONE_POLLS - 1} pairs: curl's cost per pair without its start-up.`);
  lines.push('- Round wall: poll_drone from the write to the last answer; curl the whole process, start-up included.');
  lines.push('- New connections (the simulator\'s count for poll_drone, curl\'s own `num_connects`): the session keeps');
  lines.push('  its connections between rounds (the drones keep an idle one 5 s); every curl process connects afresh.');
  lines.push(`- The simulator, one single-threaded Node process for the whole fleet, is the bottleneck of a round: it`);
  lines.push(`  took a median ${fmt(ours.busyMs, 1)} ms (poll_drone rounds) and ${fmt(curl.busyMs, 1)} ms (curl rounds) from the first request's`);
  lines.push(`  arrival to the end of the last answer, at a median ${fmt(ours.simMs, 2)} / ${fmt(curl.simMs, 2)} ms per request of its own.`);
  lines.push(`  Most of a latency at ${DRONES} at once is waiting in its queue. Requests seen: ${ours.requests} (poll_drone rounds),`);
  lines.push(`  ${curl.requests} (curl rounds)` +
    (ours.notAnswered + curl.notAnswered ? ` — **${ours.notAnswered + curl.notAnswered} not answered**.` : ', all answered.'));
  lines.push(`- Round by round, poll_drone's median latency less that of the curl round beside it: median`);
  lines.push(`  ${fmt(median(s.roundDiffs), 2)} ms, from ${fmt(Math.min(...s.roundDiffs), 2)} to ${fmt(Math.max(...s.roundDiffs), 2)} ms.`);
  lines.push('');
  lines.push('## Targets', '');
  const verdict = (ok) => (ok ? 'met' : 'missed');
  lines.push(`- Per-poll overhead over the raw HTTP fetch under ${OVERHEAD_TARGET_MS} ms, median (poll_drone's median latency less`);
  lines.push(`  curl's median pair latency, ${DRONES} at once): ${fmt(ours.median, 2)} − ${fmt(curl.median, 2)} = ${fmt(overhead, 2)} ms — **${verdict(overhead < OVERHEAD_TARGET_MS)}**.`);
  lines.push(`  One drone alone, both on open connections: ${fmt(oursAlone.median, 2)} − ${fmt(curlReusing.median, 2)} = ${fmt(aloneOverhead, 2)} ms — **${verdict(aloneOverhead < OVERHEAD_TARGET_MS)}**.`);
  lines.push(`- CPU per poll no more than ${CPU_TARGET_RATIO}× curl's per pair: ${fmt(ours.cpuPerPoll, 3)} / ${fmt(curl.cpuPerPair, 3)} = ${fmt(cpuRatio, 2)}× — **${verdict(cpuRatio <= CPU_TARGET_RATIO)}**.`);
  lines.push(`  Without either program's start-up (steady poll_drone over curl's marginal): ${fmt(ours.steadyCpuPerPoll, 3)} / ${fmt(curl.marginalCpuPerPair, 3)} = ${fmt(ours.steadyCpuPerPoll / curl.marginalCpuPerPair, 2)}×.`);
  lines.push('');
  lines.push('## Machine', '');
  lines.push(`- CPU: ${facts.cpu}, ${facts.cores} cores available, ${facts.memoryGb} GiB memory`);
  lines.push(`- Kernel: ${facts.kernel}; load average (1, 5, 15 min) at start ${facts.loadStart}, at end ${facts.loadEnd}`);
  lines.push(`- ${facts.curl}`);
  lines.push(`- Debian packages: ${facts.packages} (vuvictl's HTTP client links the same system libcurl)`);
  lines.push(`- ${facts.compiler}, vuvictl build type ${facts.buildType}; Node ${facts.node}`);
  return `${lines.join('\n')}\n`;
}

async function main() {
  const opts = runner.parseArgs(process.argv.slice(2), {
    usage: USAGE,
    build: 'build-bench',
    options: { '--rounds': ['rounds', wholeNumber(1, 100), DEFAULT_ROUNDS] },
  });
  runner.requireRoot();
  const bins = runner.built(opts.build, { vuvictl: 'cli/vuvictl', measure: 'bench/measure/bench_measure' });
  runner.requireTools({ curl: 'curl' });
  const facts = { ...machineFacts({ build: opts.build }), curl: toolVersion('curl'), packages: debianPackages(['curl', 'libcurl4']) };
  const stopBound = runner.stopAfter(WHOLE_RUN_BOUND_MS);
  const raw = await bench(opts, bins);
  stopBound();
  facts.loadEnd = loadAverage();
  runner.writeResults(opts, report(summarise(raw, opts), facts));
}

main().catch((e) => runner.fail(e.stack ?? String(e)));
