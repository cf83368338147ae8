// The window's content policy in the real web view: the page reaches the
// cloud service it was built for and a drone's camera picture, and every
// other origin is refused before anything is sent. A refusal is told apart
// from a connection that failed by the violation the page reports, and by an
// open server on loopback that answers anyone and must hear nothing.
import { createServer } from 'node:http';

// Long enough for a picture from the simulator; refusals come at once.
const PROBE_MS = 5000;

/** A server on loopback that answers every request to any page (only the policy can stop one). */
function openServer() {
  return new Promise((resolve, reject) => {
    const server = createServer((req, res) => {
      server.asked.push(req.url);
      res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/plain' }).end('open\n');
    });
    server.asked = [];
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Runs every probe in the page at once; answers each with its outcome and the
// policy violations the page reported for its URL and kind.
const PROBE_SCRIPT = `
const [probes, waitMs, done] = arguments;
const violations = [];
const seen = (e) => violations.push({ uri: e.blockedURI, directive: e.effectiveDirective || e.violatedDirective });
document.addEventListener('securitypolicyviolation', seen);
const outcome = (probe) => new Promise((resolve) => {
  const timer = setTimeout(() => resolve('no answer'), waitMs);
  const end = (text) => { clearTimeout(timer); resolve(text); };
  if (probe.kind === 'fetch') {
    fetch(probe.url, { cache: 'no-store' }).then((r) => end('answered ' + r.status), (e) => end('failed: ' + e.message));
  } else {
    const img = new Image();
    img.onload = () => end('loaded ' + img.naturalWidth + 'x' + img.naturalHeight);
    img.onerror = () => end('failed');
    img.src = probe.url;
  }
});
Promise.all(probes.map(outcome)).then((outcomes) => setTimeout(() => {
  document.removeEventListener('securitypolicyviolation', seen);
  const directive = { fetch: 'connect-src', img: 'img-src' };
  done(probes.map((probe, i) => ({
    ...probe,
    outcome: outcomes[i],
    violations: violations.filter((v) => v.uri !== '' && probe.url.startsWith(v.uri) && v.directive === directive[probe.kind]),
  })));
}, 300));`;

/**
 * @param cloudUrl the cloud base URL the program was built with (the stand-in answers there)
 * @param droneAddress an address of a simulated drone with a camera
 */
export async function checkContentPolicy(session, report, cloudUrl, droneAddress) {
  const open = await openServer();
  try {
    const port = open.address().port;
    const drone = droneAddress.includes(':') ? `[${droneAddress}]` : droneAddress;
    const allowed = [
      { what: 'the cloud service the program was built for', kind: 'fetch', url: `${cloudUrl}/api/v1/activity/` },
      { what: "a drone's camera picture", kind: 'img', url: `http://${drone}:8080/camera?t=1` },
    ];
    const refused = [
      { what: 'another port on loopback', kind: 'fetch', url: `http://127.0.0.1:${port}/fetch` },
      { what: 'localhost', kind: 'fetch', url: `http://localhost:${port}/fetch` },
      { what: 'an HTTPS origin the program does not use', kind: 'fetch', url: `https://127.0.0.1:${port}/fetch` },
      { what: "a drone's web service (drone traffic goes through the core)", kind: 'fetch', url: `http://${drone}:8080/cpujson` },
      { what: "a picture from a drone's agent port", kind: 'img', url: `http://${drone}:5050/hkey` },
      { what: 'a picture from another port on loopback', kind: 'img', url: `http://127.0.0.1:${port}/picture` },
    ];
    const results = await session.executeAsync(PROBE_SCRIPT, [...allowed, ...refused], PROBE_MS);
    const shown = (r) => `${r.outcome}; violations ${JSON.stringify(r.violations)}`;
    for (const r of results.slice(0, allowed.length)) {
      const worked = r.kind === 'fetch' ? /^answered \d+$/.test(r.outcome) : /^loaded [1-9]\d*x[1-9]/.test(r.outcome);
      await report.check(`the policy lets the page reach ${r.what} (${r.url})`, worked && r.violations.length === 0, shown(r));
    }
    for (const r of results.slice(allowed.length)) {
      const stopped = !/^(answered|loaded)/.test(r.outcome) && r.violations.length > 0;
      await report.check(`the policy refuses ${r.what} (${r.url})`, stopped, shown(r));
    }
    await report.check('nothing the policy refused reached the open server', open.asked.length === 0, `asked for ${JSON.stringify(open.asked)}`);
  } finally {
    open.close();
  }
}
