// Loopback HTTP server for the fan-out benchmark: keep-alive, a small fixed
// body, a deep accept backlog so a burst of connects is not refused.
// Prints {"port":P} once listening. Ends when its stdin closes (the runner is
// gone) or after a hard lifetime, whichever comes first.
import http from 'node:http';

const HOST = '127.0.0.1';
const BACKLOG = 4096; // the kernel caps this at net.core.somaxconn
const LIFETIME_MS = 15 * 60 * 1000;
const KEEP_ALIVE_MS = 60 * 1000;
const BODY = Buffer.from('{"ok":true}\n');

// Counters the runner reads from /_stats between runs, so each run's
// connection use can be checked (reuse, real concurrency).
let requests = 0;
let connectionsOpened = 0;
let openNow = 0;
let peakOpen = 0;

const server = http.createServer((req, res) => {
  if (req.url === '/_stats') {
    const stats = JSON.stringify({ requests, connectionsOpened, peakOpen, openNow });
    res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(stats) });
    res.end(stats);
    return;
  }
  if (req.url === '/_reset') {
    requests = 0;
    connectionsOpened = 0;
    peakOpen = openNow;
    res.writeHead(204);
    res.end();
    return;
  }
  requests += 1;
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': BODY.length });
  res.end(BODY);
});

server.keepAliveTimeout = KEEP_ALIVE_MS;
server.headersTimeout = KEEP_ALIVE_MS + 1000;
server.requestTimeout = 0;
server.maxRequestsPerSocket = 0;

server.on('connection', (socket) => {
  connectionsOpened += 1;
  openNow += 1;
  if (openNow > peakOpen) peakOpen = openNow;
  socket.setNoDelay(true);
  socket.on('close', () => {
    openNow -= 1;
  });
});

server.listen({ host: HOST, port: 0, backlog: BACKLOG }, () => {
  process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
});

const stop = () => {
  server.closeAllConnections();
  server.close();
  process.exit(0);
};
setTimeout(stop, LIFETIME_MS).unref();
process.stdin.on('end', stop);
process.stdin.on('error', stop);
process.stdin.resume();
process.on('SIGTERM', stop);
