// Runner of the scan benchmark: list_drones on the lab's benchmark networks
// (a /24 with 20 drones, a /21 with 40) and on its delayed networks (slow
// links: a delayed Wi-Fi with a far drone, an overlay whose only drone answers
// late), beside nmap -sT + curl doing the same job, the floor the scan cannot
// beat and, when given, a build of the scan from before to compare with.
// Writes RESULTS.md.
// Everything that probes runs in the lab's station namespace (lab/exec).
// Usage and options: see ../README.md, or `run --help`.
import { execFileSync } from 'node:child_process';
import { chmodSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Lab, SCENARIOS } from '../../tests/e2e/discovery/lab.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, '..', '..');

const NETWORKS = [
  { name: '/24', scenario: 'bench-24.json', networks: ['10.24.0.0/24'], drones: 20, repeats: 7 },
  { name: '/21', scenario: 'bench-21.json', networks: ['10.21.0.0/21'], drones: 40, repeats: 3 },
  // The lab's delayed networks, as the slow-link tests build them: the scan
  // covers the station's three networks, whose silent addresses wait for
  // different limits, so there is no single floor.
  {
    name: 'delayed',
    scenario: 'slow-links.json',
    networks: ['10.0.5.0/24', '192.168.7.0/24', '100.96.7.0/24'],
    labArgs: ['--wifi-delay-ms', '25', '--far-wifi-delay-ms', '225', '--overlay-delay-ms', '700'],
    drones: 9,
    repeats: 5,
    floor: false,
    // As root nmap spends over a minute here: its host discovery waits out
    // the overlay. The unprivileged pipeline is the one to compare with.
    nmapRoot: false,
  },
];
// The core's widths and limits the floor is made of: the gate, and the
// connect limit of a network whose hosts answer at once (core/include/vuvi/connect_limit.hpp).
const GATE_WIDTH = 256;
const CONNECT_LIMIT_S = 1.25;
// Targets.
const FLOOR_RATIO = 1.15;
const PEAK_MB = 40;
const PEAK_GROWTH_MB = 1; // over the build compared with
const ROOT_RATIO_21 = 1.5;

const RUN_TIMEOUT_S = 120; // one program run
const WHOLE_RUN_BOUND_MS = 30 * 60 * 1000;

function usage(exitCode) {
  process.stdout.write(`usage: bench/scan/run [--build DIR] [--before VUVICTL] [--repeats R] [--only 24|21|delayed]
                      [--out FILE | --no-write]
  --build DIR   CMake build directory holding cli/vuvictl and bench/measure/bench_measure
                (default: build-bench in the repository)
  --before VUVICTL  a vuvictl built from before a change, run beside the build's as
                "list_drones (before)"
  --repeats R   measured runs per program and network (default 7 on the /24, 3 on the /21,
                5 on the delayed networks)
  --only N      only the /24, only the /21 or only the delayed networks
  --out FILE    results file (default bench/scan/RESULTS.md)
  --no-write    print the results only
Needs root (the lab), nmap and curl.
`);
  process.exit(exitCode);
}

function fail(message) {
  process.stderr.write(`scan run: ${message}\n`);
  process.exit(1);
}

function parseArgs(argv) {
  const opts = { build: path.join(REPO, 'build-bench'), before: null, repeats: null, only: null, out: path.join(HERE, 'RESULTS.md'), write: true };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg === '--help' || arg === '-h') usage(0);
    else if (arg === '--build') opts.build = path.resolve(value());
    else if (arg === '--before') opts.before = path.resolve(value());
    else if (arg === '--repeats') {
      opts.repeats = Number(value());
      if (!Number.isInteger(opts.repeats) || opts.repeats < 1 || opts.repeats > 21) fail('--repeats takes 1 to 21');
    } else if (arg === '--only') {
      opts.only = value();
      if (!['24', '21', 'delayed'].includes(opts.only)) fail('--only takes 24, 21 or delayed');
    } else if (arg === '--out') opts.out = path.resolve(value());
    else if (arg === '--no-write') opts.write = false;
    else fail(`unknown option ${arg}`);
  }
  return opts;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (x, digits = 0) => x.toFixed(digits);

function hostsIn(networks) {
  return networks.reduce((sum, n) => sum + 2 ** (32 - Number(n.split('/')[1])) - 2, 0);
}

// One measured run of a command in the station, through bench_measure,
// as root or as `user`.
async function measure(lab, measureBin, command, { env = {}, user = null } = {}) {
  const outDir = lab.tempDir('out');
  chmodSync(outDir, 0o777);
  const outFile = path.join(outDir, 'stdout');
  const as = user ? ['--user', user] : [];
  const r = await lab.run([...as, measureBin, '--timeout', String(RUN_TIMEOUT_S), '--stdout', outFile, '--', ...command], {
    env,
    timeoutMs: (RUN_TIMEOUT_S + 30) * 1000,
  });
  if (r.code !== 0) throw new Error(`bench_measure failed (${r.code ?? r.signal}): ${r.stderr}`);
  const m = JSON.parse(r.stdout.trim().split('\n').at(-1));
  if (m.timed_out) throw new Error(`${command.join(' ')} ran past ${RUN_TIMEOUT_S} s`);
  if (m.exit_code !== 0) throw new Error(`${command.join(' ')} exited ${m.exit_code}: ${r.stderr}`);
  return { ...m, stdout: readFileSync(outFile, 'utf8') };
}

// The time one /hkey exchange takes on this network (median of 9 curls).
async function hkeyRoundTripMs(lab, address) {
  const times = [];
  for (let i = 0; i < 9; i++) {
    const r = await lab.run(['curl', '-sS', '--noproxy', '*', '-m', '3', '-o', '/dev/null', '-w', '%{time_total}', `http://${address}:5050/hkey`]);
    if (r.code !== 0) throw new Error(`curl of ${address} failed: ${r.stderr}`);
    times.push(Number(r.stdout) * 1000);
  }
  return median(times);
}

async function benchNetwork(net, opts, bins) {
  const lab = new Lab('vuvi-lab-bench-scan');
  const release = () => lab.down();
  process.on('exit', release);
  try {
    lab.up(path.join(SCENARIOS, net.scenario), net.labArgs ?? []);
    const fleet = [...(await lab.fleet()).values()];
    if (fleet.length !== net.drones) throw new Error(`${net.scenario} has ${fleet.length} drones, expected ${net.drones}`);
    const keys = new Set(fleet.map((d) => d.hkey));
    const hkeyMs = await hkeyRoundTripMs(lab, fleet[0].addresses[0].ip);

    const repeats = opts.repeats ?? net.repeats;
    const ours = [];
    const before = [];
    const nmapRoot = [];
    const nmapUser = [];
    const pipeline = ['sh', path.join(HERE, 'nmap_curl.sh'), ...net.networks];
    const keysIn = (text) => text.split('\n').filter((l) => keys.has(l.trim())).length;
    // A fresh data directory each time: no remembered routes, which would keep the full limit.
    const scan = async (vuvictl) => {
      const r = await measure(lab, bins.measure, [vuvictl, 'list_drones', '{"extraCidrs":[]}'], {
        env: { XDG_DATA_HOME: lab.tempDir('data') },
      });
      return { ...r, found: JSON.parse(r.stdout).drones.filter((d) => keys.has(d.hkey)).length };
    };
    // One unmeasured run of each first (page cache, ARP tables), then alternate.
    for (let i = -1; i < repeats; i++) {
      const a = await scan(bins.vuvictl);
      const z = bins.before ? await scan(bins.before) : null;
      const b = net.nmapRoot === false ? null : await measure(lab, bins.measure, pipeline);
      const c = await measure(lab, bins.measure, pipeline, { user: 'nobody' });
      process.stderr.write(
        `${net.name} run ${i + 1}: list_drones ${fmt(a.wall_ms)} ms (${a.found} drones, ${fmt(a.peak_rss_kb / 1024, 1)} MB), ` +
          (z ? `before ${fmt(z.wall_ms)} ms (${z.found} drones, ${fmt(z.peak_rss_kb / 1024, 1)} MB), ` : '') +
          (b ? `nmap+curl as root ${fmt(b.wall_ms)} ms (${keysIn(b.stdout)} keys), ` : '') +
          `unprivileged ${fmt(c.wall_ms)} ms (${keysIn(c.stdout)} keys)\n`,
      );
      if (i < 0) continue;
      ours.push(a);
      if (z) before.push(z);
      if (b) nmapRoot.push({ ...b, found: keysIn(b.stdout) });
      nmapUser.push({ ...c, found: keysIn(c.stdout) });
    }

    const waves = Math.ceil(hostsIn(net.networks) / GATE_WIDTH);
    const floorMs = net.floor === false ? null : waves * CONNECT_LIMIT_S * 1000 + hkeyMs;
    const summary = (runs) => ({
      wall: median(runs.map((r) => r.wall_ms)),
      wallMin: Math.min(...runs.map((r) => r.wall_ms)),
      wallMax: Math.max(...runs.map((r) => r.wall_ms)),
      cpu: median(runs.map((r) => r.cpu_ms)),
      rssMb: Math.max(...runs.map((r) => r.peak_rss_kb)) / 1024,
      found: [...new Set(runs.map((r) => r.found))].join('/'),
    });
    return {
      ...net,
      network: net.networks.join(', '),
      waves,
      hkeyMs,
      floorMs,
      ours: summary(ours),
      before: before.length ? summary(before) : null,
      nmapRoot: nmapRoot.length ? summary(nmapRoot) : null,
      nmapUser: summary(nmapUser),
      repeats,
    };
  } finally {
    process.off('exit', release);
    release();
  }
}

function commandOutput(cmd, args) {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8' }).trim();
  } catch {
    return 'unknown';
  }
}

// The kernel's address-resolution table is shared by every namespace on the
// machine: when other work fills it, new neighbours cannot be made and SYNs
// are dropped until the kernel sends them again, a second later.
function neighbourTable() {
  const text = commandOutput('ip', ['-s', 'ntable', 'show', 'name', 'arp_cache']);
  return {
    entries: Number(/ entries (\d+)/.exec(text)?.[1] ?? NaN),
    fulls: Number(/ table_fulls (\d+)/.exec(text)?.[1] ?? NaN),
  };
}

function machineFacts(opts) {
  const cpuinfo = readFileSync('/proc/cpuinfo', 'utf8');
  const cache = readFileSync(path.join(opts.build, 'CMakeCache.txt'), 'utf8');
  return {
    date: new Date().toISOString().slice(0, 10),
    cpu: /^model name\s*:\s*(.*)$/m.exec(cpuinfo)?.[1] ?? 'unknown',
    cores: os.availableParallelism(),
    memoryGb: (os.totalmem() / 2 ** 30).toFixed(1),
    kernel: `${os.type()} ${os.release()}`,
    loadStart: os.loadavg().map((l) => l.toFixed(2)).join(' '),
    neighboursStart: neighbourTable(),
    nmap: commandOutput('nmap', ['--version']).split('\n')[0],
    curl: commandOutput('curl', ['--version']).split('\n')[0],
    buildType: /^CMAKE_BUILD_TYPE:STRING=(.*)$/m.exec(cache)?.[1] || 'RelWithDebInfo (project default)',
    node: process.version,
  };
}

function report(results, facts) {
  const lines = [];
  const hasBefore = results.some((r) => r.before);
  lines.push('# Scan benchmark: results', '');
  lines.push(`Recorded ${facts.date} by \`bench/scan/run\` (after one unmeasured run of each, the programs`);
  lines.push('alternating; medians, wall range in brackets, peak RSS the largest of the runs).', '');
  lines.push('One `vuvictl list_drones \'{"extraCidrs":[]}\'` in the lab\'s station, with no remembered routes,');
  lines.push('against `nmap -n -sT -p 5050 --open` of the same networks followed by one `curl --parallel` of');
  lines.push('`/hkey` on every hit (`nmap_curl.sh`). nmap runs twice: as root it finds the live hosts by ARP');
  lines.push('before it connects; as an unprivileged user (`nobody`, like the desktop program) it can only');
  lines.push('connect. Every program is measured as a whole process by `bench_measure`.');
  if (hasBefore) {
    lines.push('"list_drones (before)" is the scan built from before the adaptive connect limit, when every');
    lines.push('silent address waited the full 2.5 s.');
  }
  lines.push('');
  lines.push('The benchmark networks (/24, /21) hold only the station and the drones on one switch. The');
  lines.push('floor there is what the scan cannot beat: once the drones have answered, silent addresses wait');
  lines.push(`${CONNECT_LIMIT_S} s, once per 256-wide gate wave, plus one \`/hkey\` round trip (median of 9 curls).`);
  lines.push('The delayed networks are the standard lab\'s three (cable, Wi-Fi, overlay) as the slow-link');
  lines.push('tests build them: a Wi-Fi with 25 ms each way and one drone at its far end (250 ms each way),');
  lines.push('cable drones that answer at once, and an overlay (700 ms each way) whose only drone answers');
  lines.push('late. Each network earns its own limit there, so there is no single floor; nmap runs only');
  lines.push('unprivileged there, as root its host discovery spends over a minute waiting out the overlay.', '');
  lines.push('| networks | drones | program | wall ms | CPU ms | peak RSS MB | found | × floor | × nmap+curl (root) | × nmap+curl (unprivileged) |');
  lines.push('|---|---:|---|---:|---:|---:|---:|---:|---:|---:|');
  for (const r of results) {
    const rows = [['list_drones', r.ours]];
    if (r.before) rows.push(['list_drones (before)', r.before]);
    if (r.nmapRoot) rows.push(['nmap+curl, root', r.nmapRoot]);
    rows.push(['nmap+curl, unprivileged', r.nmapUser]);
    for (const [name, x] of rows) {
      const floor = r.floorMs ? fmt(x.wall / r.floorMs, 3) : '';
      const vsRoot = r.nmapRoot ? fmt(x.wall / r.nmapRoot.wall, 2) : '';
      lines.push(
        `| ${r.network} | ${r.drones} | ${name} | ${fmt(x.wall)} (${fmt(x.wallMin)}–${fmt(x.wallMax)}) | ${fmt(x.cpu)} | ` +
          `${fmt(x.rssMb, 1)} | ${x.found} | ${floor} | ${vsRoot} | ${fmt(x.wall / r.nmapUser.wall, 2)} |`,
      );
    }
    if (r.floorMs) {
      lines.push(`| ${r.network} | | floor: ${r.waves} × ${CONNECT_LIMIT_S} s + /hkey ${fmt(r.hkeyMs, 1)} ms | ${fmt(r.floorMs)} | | | | 1.000 | | |`);
    }
  }
  lines.push('', `Measured runs per program: ${results.map((r) => `${r.repeats} on the ${r.name}`).join(', ')}.`, '');
  lines.push('## Targets', '');
  const verdict = (ok) => (ok ? 'met' : 'missed');
  for (const r of results) {
    const vsUser = r.ours.wall / r.nmapUser.wall;
    const vsRoot = r.nmapRoot ? r.ours.wall / r.nmapRoot.wall : NaN;
    if (r.floorMs) {
      const ratio = r.ours.wall / r.floorMs;
      lines.push(`- ${r.network}: list_drones within ${FLOOR_RATIO}× of the floor: ${fmt(ratio, 3)}× — **${verdict(ratio <= FLOOR_RATIO)}**.`);
    }
    if (r.name === '/24') {
      lines.push(`- ${r.network}: no slower than nmap+curl: ${fmt(vsUser, 2)}× the unprivileged pipeline — **${verdict(vsUser <= 1)}**; ${fmt(vsRoot, 2)}× the root pipeline — **${verdict(vsRoot <= 1)}**.`);
    }
    if (r.name === '/21') {
      lines.push(`- ${r.network}: no slower than the unprivileged nmap+curl: ${fmt(vsUser, 2)}× — **${verdict(vsUser <= 1)}**; within ${ROOT_RATIO_21}× of the root pipeline, which finds hosts by ARP: ${fmt(vsRoot, 2)}× — **${verdict(vsRoot <= ROOT_RATIO_21)}**.`);
      lines.push(`- ${r.network}: peak resident memory under ${PEAK_MB} MB: ${fmt(r.ours.rssMb, 1)} MB — **${verdict(r.ours.rssMb < PEAK_MB)}**.`);
    }
    if (r.before && r.floorMs) {
      const growth = r.ours.rssMb - r.before.rssMb;
      lines.push(`- ${r.network}: peak resident memory unchanged (within ${PEAK_GROWTH_MB} MB of before): ${fmt(r.ours.rssMb, 1)} MB against ${fmt(r.before.rssMb, 1)} MB — **${verdict(growth <= PEAK_GROWTH_MB)}**.`);
    }
    if (r.floorMs === null) {
      const every = r.ours.found === String(r.drones);
      const asBefore = r.before ? `, as many as before (${r.before.found})` : '';
      lines.push(`- ${r.network}: the adaptive limit costs no drone: list_drones found ${r.ours.found} of ${r.drones} in every run${asBefore} — **${verdict(every && (!r.before || r.before.found === r.ours.found))}**.`);
    }
    const programs = [['list_drones', r.ours], ['list_drones (before)', r.before], ['nmap+curl as root', r.nmapRoot], ['nmap+curl unprivileged', r.nmapUser]];
    for (const [name, x] of programs) {
      if (x && x.found !== String(r.drones)) lines.push(`- ${r.network}: **${name} found ${x.found} of ${r.drones} drones**.`);
    }
  }
  lines.push('', '## Machine', '');
  lines.push(`- CPU: ${facts.cpu}, ${facts.cores} cores available, ${facts.memoryGb} GiB memory`);
  lines.push(`- Kernel: ${facts.kernel}; load average (1, 5, 15 min) at start ${facts.loadStart}, at end ${facts.loadEnd}`);
  const n0 = facts.neighboursStart;
  const n1 = facts.neighboursEnd;
  lines.push(`- Neighbour table (shared by all namespaces): ${n0.entries} entries at start, ${n1.entries} at end; ${n1.fulls - n0.fulls} times full during the run`);
  lines.push(`- ${facts.nmap}; ${facts.curl.split(' ').slice(0, 2).join(' ')}; Node ${facts.node}`);
  lines.push(`- vuvictl build type ${facts.buildType}`);
  return `${lines.join('\n')}\n`;
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  if (process.getuid() !== 0) fail('needs root: the lab makes network namespaces');
  const bins = {
    vuvictl: path.join(opts.build, 'cli', 'vuvictl'),
    measure: path.join(opts.build, 'bench', 'measure', 'bench_measure'),
  };
  for (const bin of Object.values(bins)) {
    try {
      readFileSync(bin);
    } catch {
      fail(`no ${bin}: build it first (cmake --build ${path.relative(REPO, opts.build) || '.'} --target vuvictl bench_measure)`);
    }
  }
  if (opts.before) {
    try {
      readFileSync(opts.before);
    } catch {
      fail(`no ${opts.before} to compare with`);
    }
    bins.before = opts.before;
  }
  for (const tool of ['nmap', 'curl']) {
    if (commandOutput('sh', ['-c', `command -v ${tool}`]) === 'unknown') fail(`${tool} is missing (Debian: apt-get install ${tool})`);
  }
  const facts = machineFacts(opts);
  const bound = setTimeout(() => {
    process.stderr.write('scan run: the benchmark ran past 30 minutes; stopping\n');
    process.exit(1);
  }, WHOLE_RUN_BOUND_MS);
  const results = [];
  for (const net of NETWORKS) {
    if (opts.only && !net.name.endsWith(opts.only)) continue;
    results.push(await benchNetwork(net, opts, bins));
  }
  clearTimeout(bound);
  facts.loadEnd = os.loadavg().map((l) => l.toFixed(2)).join(' ');
  facts.neighboursEnd = neighbourTable();
  const text = report(results, facts);
  process.stdout.write(text);
  if (opts.write) writeFileSync(opts.out, text);
}

main().catch((e) => fail(e.stack ?? String(e)));
