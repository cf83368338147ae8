// Runner of the scan benchmark: list_drones on the lab's benchmark networks
// (a /24 with 20 drones, a /21 with 40) and on its delayed networks (slow
// links: a delayed Wi-Fi with a far drone, an overlay whose only drone answers
// late), beside nmap -sT + curl doing the same job, the floor the scan cannot
// beat and, when given, a build of the scan from before to compare with.
// Writes RESULTS.md.
// Everything that probes runs in the lab's station namespace (lab/exec).
// Usage and options: see ../README.md, or `run --help`.
import { chmodSync, existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { Lab } from '../../tests/e2e/lib/lab.mjs';
import {
  BenchRunner,
  commandOutput,
  filePath,
  loadAverage,
  machineFacts,
  measureCommand,
  measureReport,
  median,
  oneOf,
  toolVersion,
  wholeNumber,
} from '../lib/runner.mjs';

const runner = new BenchRunner('scan', import.meta.url);
const HERE = runner.here;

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
// connect limit of a network whose hosts answer at once (core/src/net/connect_limit.hpp).
const GATE_WIDTH = 256;
const CONNECT_LIMIT_S = 1.25;
// Targets.
const FLOOR_RATIO = 1.15;
const PEAK_MB = 40;
const PEAK_GROWTH_MB = 1; // over the build compared with
const ROOT_RATIO_21 = 1.5;

const RUN_TIMEOUT_S = 120; // one program run
const WHOLE_RUN_BOUND_MS = 30 * 60 * 1000;

const USAGE = `usage: bench/scan/run [--build DIR] [--before VUVICTL] [--repeats R] [--only 24|21|delayed]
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
`;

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
  const r = await lab.run([...as, ...measureCommand(measureBin, command, { timeoutS: RUN_TIMEOUT_S, stdoutFile: outFile })], {
    env,
    timeoutMs: (RUN_TIMEOUT_S + 30) * 1000,
  });
  const m = measureReport(r, command, RUN_TIMEOUT_S);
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

async function benchNetwork(lab, net, opts, bins) {
  try {
    lab.up(net.scenario, net.labArgs ?? []);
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
    lab.down();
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
  const opts = runner.parseArgs(process.argv.slice(2), {
    usage: USAGE,
    build: 'build-bench',
    options: {
      '--before': ['before', filePath, null],
      '--repeats': ['repeats', wholeNumber(1, 21), null],
      '--only': ['only', oneOf(['24', '21', 'delayed']), null],
    },
  });
  runner.requireRoot();
  const bins = runner.built(opts.build, { vuvictl: 'cli/vuvictl', measure: 'bench/measure/bench_measure' });
  if (opts.before) {
    if (!existsSync(opts.before)) runner.fail(`no ${opts.before} to compare with`);
    bins.before = opts.before;
  }
  runner.requireTools({ nmap: 'nmap', curl: 'curl' });
  const facts = { ...machineFacts({ build: opts.build }), neighboursStart: neighbourTable(), nmap: toolVersion('nmap'), curl: toolVersion('curl') };
  const stopBound = runner.stopAfter(WHOLE_RUN_BOUND_MS);
  // One lab, brought up again for each network.
  const lab = new Lab('vuvi-lab-bench-scan');
  const results = [];
  for (const net of NETWORKS) {
    if (opts.only && !net.name.endsWith(opts.only)) continue;
    results.push(await benchNetwork(lab, net, opts, bins));
  }
  stopBound();
  facts.loadEnd = loadAverage();
  facts.neighboursEnd = neighbourTable();
  runner.writeResults(opts, report(results, facts));
}

main().catch((e) => runner.fail(e.stack ?? String(e)));
