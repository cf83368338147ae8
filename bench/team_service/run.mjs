// Runner of the team service benchmark: simulated operators against the cloud
// stand-in (tools/cloud, built) on PostgreSQL with one and with two service
// processes, and on SQLite with one. Each operator signs in once, then every
// 30 s does the workspace refresh (workspace list, events, builds, installed
// builds, activity, policy, members), reads its notices and records an
// activity entry. For each setup: p50/p99 latency per call, errors, CPU per
// service process, database size. Everything is on loopback; the load is
// bounded by --duration and the whole run by a time limit. PostgreSQL is the
// server of --pg, or a throw-away cluster (unix socket only, in a temporary
// folder) started and removed here.
import { spawn, spawnSync } from 'node:child_process';
import { chownSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { BenchRunner, REPO, anyText, listOf, loadAverage, machineFacts, percentile, wholeNumber } from '../lib/runner.mjs';

const CLOUD = path.join(REPO, 'tools/cloud');
const MAIN = path.join(CLOUD, 'dist/src/main.js');
const pg = createRequire(path.join(CLOUD, 'package.json'))('pg');
const REFRESH_MS = 30_000;
const PASSWORD = 'Bench-operator-2026';

const runner = new BenchRunner('team_service', import.meta.url);
const opts = runner.parseArgs(process.argv.slice(2), {
  build: 'build',
  usage: `usage: bench/team_service/run [--operators 50,200,1000] [--duration S] [--pg URL] [--no-write] [--out FILE]
  --operators  simulated operators per setup (default 50,200,1000)
  --duration   seconds of refresh load per setup after the sign-ins (default 60: two refreshes each)
  --pg         a PostgreSQL server to create the benchmark's databases on; default a throw-away cluster
`,
  options: {
    '--operators': ['operators', listOf(wholeNumber(1, 5000)), [50, 200, 1000]],
    '--duration': ['duration', wholeNumber(10, 3600), 60],
    '--pg': ['pg', anyText, null],
  },
});
const cancel = runner.stopAfter(90 * 60_000);
try {
  statSync(MAIN);
} catch {
  runner.fail(`no ${MAIN}: build the stand-in first (cd tools/cloud && npm ci && npm run build)`);
}

// ---- PostgreSQL

const tmp = mkdtempSync(path.join(os.tmpdir(), 'vuvi-bench-team-'));
let stopCluster = () => {};
function startCluster() {
  const bin = spawnSync('sh', ['-c', 'ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1'], { encoding: 'utf8' }).stdout.trim();
  if (!bin) runner.fail('PostgreSQL is not installed (Debian: apt-get install postgresql), and no --pg was given');
  const asServer = process.getuid() === 0 ? ['runuser', '-u', 'postgres', '--'] : [];
  if (asServer.length) {
    const { uid, gid } = JSON.parse(spawnSync('sh', ['-c', 'printf \'{"uid":%s,"gid":%s}\' $(id -u postgres) $(id -g postgres)'], { encoding: 'utf8' }).stdout);
    chownSync(tmp, uid, gid);
  }
  const run = (args) => {
    const r = spawnSync(asServer[0] ?? args[0], [...asServer.slice(1), ...(asServer.length ? args : args.slice(1))], { encoding: 'utf8' });
    if (r.status !== 0) runner.fail(`${args.join(' ')}: ${r.stderr}`);
  };
  run([`${bin}/initdb`, '-D', `${tmp}/data`, '-U', 'vuvi', '--auth=trust', '--encoding=UTF8', '--locale=C']);
  run([`${bin}/pg_ctl`, '-D', `${tmp}/data`, '-l', `${tmp}/server.log`, '-w', '-o', `-c listen_addresses='' -k ${tmp} -c max_connections=200`, 'start']);
  stopCluster = () => spawnSync(asServer[0] ?? `${bin}/pg_ctl`, [...asServer.slice(1), ...(asServer.length ? [`${bin}/pg_ctl`] : []), '-D', `${tmp}/data`, '-m', 'fast', 'stop']);
  return `postgres://vuvi@localhost/postgres?host=${tmp}`;
}
const server = opts.pg ?? startCluster();

async function freshPg(name) {
  const c = new pg.Client({ connectionString: server });
  await c.connect();
  await c.query(`DROP DATABASE IF EXISTS ${name}`);
  await c.query(`CREATE DATABASE ${name}`);
  await c.end();
  const u = new URL(server);
  u.pathname = `/${name}`;
  return u.toString();
}

// ---- the service

function serve(db) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [MAIN, '--db', db, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stderr.on('data', (c) => (err += c));
    const onData = (c) => {
      out += c;
      const m = / listening url=(\S+)/.exec(out);
      if (m) {
        child.stdout.off('data', onData);
        child.stdout.resume();
        resolve({ url: m[1], child });
      }
    };
    child.stdout.on('data', onData);
    child.on('exit', (code) => reject(new Error(`the service ended (${code}): ${err}`)));
  });
}

/** CPU seconds a process has used so far (user + system). */
function cpuSeconds(pid) {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;
}

function call(base, keepAlive, method, pathName, token, body) {
  const url = new URL(`/api/v1/${pathName}`, base);
  const started = performance.now();
  return new Promise((resolve) => {
    const req = request(
      { host: url.hostname, port: url.port, path: url.pathname + url.search, method, agent: keepAlive, headers: { 'Content-Type': 'application/json', ...(token ? { 'X-Vuvi-Token': token } : {}) } },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, ms: performance.now() - started, body: Buffer.concat(chunks).toString() }));
      },
    );
    req.setTimeout(30_000, () => req.destroy(new Error('timeout')));
    req.on('error', () => resolve({ status: 0, ms: performance.now() - started, body: '' }));
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

/** The demo data, then `n` operators in its team workspace (one password digest for all). */
async function populate(db, n) {
  const { CloudServer } = await import(path.join(CLOUD, 'dist/src/http_server.js'));
  const { seed } = await import(path.join(CLOUD, 'dist/src/seed.js'));
  const { hashPassword } = await import(path.join(CLOUD, 'dist/src/passwords.js'));
  const cloud = new CloudServer({ db, stdout: null });
  await cloud.service.db.ready;
  const { team } = await seed(cloud.service);
  const digest = await hashPassword(PASSWORD);
  const s = cloud.service;
  await s.db.transaction(async () => {
    for (let i = 0; i < n; i++) {
      const email = `operator${i}@bench.invalid`;
      await s.db.run('INSERT INTO accounts (email, password, verified, created) VALUES (?, ?, 1, ?)', email, digest, s.iso());
      await s.db.run("INSERT INTO members (workspace, email, role, joined) VALUES (?, ?, 'operator', ?)", team, email, s.iso());
    }
  });
  await cloud.close();
  return team;
}

async function setup(engine, processes, operators) {
  const where = engine === 'sqlite' ? path.join(tmp, `bench-${processes}-${operators}.sqlite`) : await freshPg(`bench_${processes}_${operators}`);
  const team = await populate(where, operators);
  const procs = [];
  for (let i = 0; i < processes; i++) procs.push(await serve(where));
  const keep = new Agent({ keepAlive: true, maxSockets: 64 });
  const lat = {};
  let errors = 0;
  let requests = 0;
  const note = (name, r) => {
    requests++;
    (lat[name] ??= []).push(r.ms);
    if (r.status < 200 || r.status >= 300) errors++;
  };
  const hkeys = ['b9824ed7c349098ad934997f9622a5f1', 'c40f8b236edd8a6ed4243d94baf5b0b5'].join(',');
  const refresh = async (p, token, email) => {
    const base = p.url;
    const steps = [
      ['workspaces', 'GET', `workspaces/?by=${encodeURIComponent(email)}`],
      ['events', 'GET', `events/?workspace=${team}`],
      ['builds', 'GET', 'builds/'],
      ['installed', 'GET', `builds/installed/?workspace=${team}&hkeys=${hkeys}`],
      ['activity', 'GET', `activity/?workspace=${team}&limit=300`],
      ['policy', 'GET', `policy/?workspace=${team}`],
      ['members', 'GET', `members/?workspace=${team}`],
      ['notices', 'GET', 'notifications/'],
    ];
    for (const [name, method, p2] of steps) note(name, await call(base, keep, method, p2, token));
    note('activity record', await call(base, keep, 'POST', 'activity/record/', token, { workspace: team, kind: 'link', level: 'info', title: 'Refreshed', detail: '', tags: [] }));
  };

  // Sign-ins, eight at a time (each costs one scrypt), spread over the processes.
  const tokens = new Array(operators);
  let next = 0;
  await Promise.all(
    Array.from({ length: 8 }, async () => {
      while (next < operators) {
        const i = next++;
        const r = await call(procs[i % processes].url, keep, 'POST', 'auth/login/', null, { email: `operator${i}@bench.invalid`, password: PASSWORD });
        note('sign-in', r);
        tokens[i] = r.status === 200 ? JSON.parse(r.body).token : null;
      }
    }),
  );

  const cpu0 = procs.map((p) => cpuSeconds(p.child.pid));
  const t0 = performance.now();
  const end = t0 + opts.duration * 1000;
  await Promise.all(
    tokens.map(async (token, i) => {
      if (!token) return;
      await sleep(Math.random() * REFRESH_MS);
      while (performance.now() < end) {
        const started = performance.now();
        await refresh(procs[i % processes], token, `operator${i}@bench.invalid`);
        const wait = REFRESH_MS - (performance.now() - started);
        if (performance.now() + wait >= end) break;
        await sleep(Math.max(0, wait));
      }
    }),
  );
  const seconds = (performance.now() - t0) / 1000;
  const cpu = procs.map((p, i) => (100 * (cpuSeconds(p.child.pid) - cpu0[i])) / seconds);
  for (const p of procs) p.child.kill();
  keep.destroy();
  let size;
  if (engine === 'sqlite') size = ['', '-wal'].reduce((sum, ext) => sum + (statSync(where + ext, { throwIfNoEntry: false })?.size ?? 0), 0);
  else {
    const c = new pg.Client({ connectionString: where });
    await c.connect();
    size = Number((await c.query('SELECT pg_database_size(current_database()) AS n')).rows[0].n);
    await c.end();
  }
  const refreshCalls = Object.entries(lat).filter(([n]) => n !== 'sign-in');
  const all = refreshCalls.flatMap(([, v]) => v);
  return { engine, processes, operators, requests, errors, lat, p50: percentile(all, 50), p99: percentile(all, 99), cpu, size };
}

const facts = machineFacts();
const results = [];
try {
  const setups = [];
  for (const n of opts.operators) setups.push(['postgres', 2, n], ['postgres', 1, n], ['sqlite', 1, n]);
  for (const [engine, processes, operators] of setups) {
    process.stderr.write(`team_service: ${engine}, ${processes} process(es), ${operators} operators\n`);
    results.push(await setup(engine, processes, operators));
  }
} finally {
  stopCluster();
  rmSync(tmp, { recursive: true, force: true });
  cancel();
}

const ms = (v) => (Number.isNaN(v) ? '–' : v.toFixed(1));
const calls = ['workspaces', 'events', 'builds', 'installed', 'activity', 'policy', 'members', 'notices', 'activity record', 'sign-in'];
let text = `# Team service benchmark

Simulated operators against the cloud stand-in: each signs in once, then every 30 s refreshes the
workspace (workspace list, events, builds, installed builds, activity, policy, members), reads its
notices and records an activity entry; ${opts.duration} s of that load per setup after the sign-ins, all on loopback.
Target: with 1000 operators and 2 processes on PostgreSQL, p99 under 100 ms and no errors.
Written by \`bench/team_service/run\`.

Machine: ${facts.cpu}, ${facts.cores} cores, ${facts.memoryGb} GB, ${facts.kernel}, Node ${facts.node}; load average at start ${facts.loadStart}, at end ${loadAverage()} (${facts.date}).

| Database | Processes | Operators | Requests | Errors | p50 ms | p99 ms | CPU % per process | Database size |
|---|---|---|---|---|---|---|---|---|
`;
for (const r of results)
  text += `| ${r.engine === 'sqlite' ? 'SQLite' : 'PostgreSQL'} | ${r.processes} | ${r.operators} | ${r.requests} | ${r.errors} | ${ms(r.p50)} | ${ms(r.p99)} | ${r.cpu.map((c) => c.toFixed(0)).join(' / ')} | ${(r.size / 2 ** 20).toFixed(1)} MB |\n`;
text += `\np50 / p99 per call, ms (sign-in: once each, eight at a time, not part of the refresh figures):\n\n| Setup | ${calls.join(' | ')} |\n|---|${calls.map(() => '---').join('|')}|\n`;
for (const r of results)
  text += `| ${r.engine === 'sqlite' ? 'SQLite' : 'PostgreSQL'} ×${r.processes}, ${r.operators} | ${calls.map((c) => (r.lat[c] ? `${ms(percentile(r.lat[c], 50))} / ${ms(percentile(r.lat[c], 99))}` : '–')).join(' | ')} |\n`;
runner.writeResults(opts, text);
