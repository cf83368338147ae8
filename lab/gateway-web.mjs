// The lab gateway's web page: a router's sign-in page on port 80, so a gateway
// search that connects to port 80 finds a listener, as on a real network.
//   node gateway-web.mjs ADDRESS PORT
import { createServer } from "node:http";

const [host, portText] = process.argv.slice(2);
const port = Number(portText);
if (!host || !Number.isInteger(port) || port < 1 || port > 65535) {
  console.error("usage: node gateway-web.mjs ADDRESS PORT");
  process.exit(2);
}
const page =
  "<!DOCTYPE html>\n<html><head><title>Gateway</title></head>\n" +
  '<body><h1>Gateway</h1><form method="post" action="/login"><input name="user"><input type="password" name="pass">' +
  "<button>Sign in</button></form></body></html>\n";
const server = createServer((req, res) => {
  res.writeHead(200, { "content-type": "text/html; charset=utf-8", "content-length": Buffer.byteLength(page) });
  res.end(req.method === "HEAD" ? undefined : page);
});
server.listen({ host, port }, () => console.log("ready"));
process.on("SIGTERM", () => process.exit(0));
