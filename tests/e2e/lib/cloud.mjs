// The cloud stand-in (tools/cloud) for a test: fresh demo data in memory, on
// a loopback port, its log in a file. Started in the caller's own network
// namespace, so call it from inside the one the program runs in.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const CLOUD_MAIN = fileURLToPath(new URL('../../../tools/cloud/dist/src/main.js', import.meta.url));

/** The seeded demo account (tools/cloud/README.md). */
export const DEMO_ACCOUNT = Object.freeze({
  email: 'demo@kalveron.invalid',
  password: 'Vuvi-demo-2026',
  role: 'Owner',
  workspace: 'Recon Division',
});

/**
 * Starts the stand-in on 127.0.0.1:`port` with the demo data and resolves
 * with {child, url} once it listens.
 * @param {import('./processes.mjs').Processes} processes
 */
export function startCloud(processes, { port = 8731, logFile, timeoutMs = 20_000 }) {
  if (!existsSync(CLOUD_MAIN)) {
    return Promise.reject(new Error(`the cloud stand-in is not built (${CLOUD_MAIN}); run 'npm ci && npm run build' in tools/cloud`));
  }
  // The lab's drones live on private networks, so a drone added by address is
  // registered under one of those.
  const args = [CLOUD_MAIN, '--db', ':memory:', '--seed', '--host', '127.0.0.1', '--port', String(port), '--allow-private-public-drones'];
  if (logFile) args.push('--log', logFile);
  const child = processes.start(process.execPath, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the cloud stand-in did not start within ${timeoutMs} ms:\n${output}`)), timeoutMs);
    const read = (chunk) => {
      output = (output + chunk).slice(-8000);
      const listening = /^\S+ listening url=(\S+)/m.exec(output);
      if (listening) {
        clearTimeout(timer);
        child.stdout.off('data', read);
        child.stdout.resume(); // the log file has it all
        resolve({ child, url: listening[1] });
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', (chunk) => {
      output = (output + chunk).slice(-8000);
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`the cloud stand-in ended (${code ?? signal}):\n${output}`));
    });
  });
}
