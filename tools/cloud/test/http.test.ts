import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request } from "node:http";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { redactUrl } from "../src/db.js";
import { CloudServer } from "../src/http_server.js";
import { parseOptions, UsageError } from "../src/options.js";
import { PASSWORD, start, type Harness } from "./helpers.js";

let h: Harness;
before(async () => (h = await start()));
after(() => h.close());

// Every data call of the interface, by method and path.
const DATA_CALLS: [string, string][] = [
  ["GET", "workspaces/"],
  ["POST", "workspaces/create/"],
  ["POST", "workspaces/rename/"],
  ["POST", "workspaces/delete/"],
  ["GET", "members/"],
  ["POST", "members/role/"],
  ["POST", "members/leave/"],
  ["POST", "invite/"],
  ["POST", "invite/revoke/"],
  ["POST", "invitations/accept/"],
  ["POST", "invitations/decline/"],
  ["GET", "policy/"],
  ["POST", "policy/save/"],
  ["GET", "activity/"],
  ["POST", "activity/record/"],
  ["GET", "events/"],
  ["GET", "notifications/"],
  ["POST", "notifications/read/"],
  ["GET", "builds/"],
  ["GET", "builds/installed/"],
  ["GET", "drones/public/"],
  ["POST", "drones/public/"],
  ["POST", "drones/public/delete/"],
  ["POST", "cloud/records-session/"],
  ["GET", "drones/names/"],
  ["POST", "drones/0123456789abcdef0123456789abcdef/name/"],
  ["GET", "configs/"],
  ["POST", "configs/save/"],
  ["POST", "configs/delete/"],
  ["POST", "installs/plan/"],
  ["POST", "auth/password/change/"],
];

describe("the token", () => {
  test("every data call answers 401 not authorised without a token, with an unknown one, and after sign-out", async () => {
    const token = await h.signUp("tok@example.org");
    await h.call("POST", "/api/v1/auth/logout/", { token });
    for (const [method, path] of DATA_CALLS)
      for (const t of [null, "made-up-token", token]) {
        const r = await h.call(method, `/api/v1/${path}`, { token: t, ...(method === "POST" ? { body: {} } : {}) });
        assert.deepEqual([r.status, r.body], [401, { error: "not authorised" }], `${method} ${path} with ${t === token ? "a revoked" : t ? "an unknown" : "no"} token`);
      }
  });
});

describe("CORS", () => {
  const preflight = (origin: string) =>
    h.call("OPTIONS", "/api/v1/builds/", { headers: { Origin: origin, "Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "x-vuvi-token" } });

  test("the interface's origins are answered and echoed", async () => {
    for (const origin of ["vuvi://app", "http://localhost:5173", "http://127.0.0.1:4173", "http://localhost"]) {
      const r = await preflight(origin);
      assert.equal(r.status, 204, origin);
      assert.equal(r.headers["access-control-allow-origin"], origin);
      assert.match(String(r.headers["access-control-allow-headers"]), /X-Vuvi-Token/);
      assert.match(String(r.headers["access-control-allow-headers"]), /Content-Type/);
      assert.match(String(r.headers["access-control-allow-methods"]), /POST/);
      assert.equal(r.headers["vary"], "Origin");
    }
    const token = await h.signUp("cors@example.org");
    const r = await h.call("GET", "/api/v1/builds/", { token, headers: { Origin: "vuvi://app" } });
    assert.deepEqual([r.status, r.headers["access-control-allow-origin"]], [200, "vuvi://app"]);
  });

  test("other origins are refused, preflight or not", async () => {
    for (const origin of ["https://evil.example", "http://localhost.evil.example", "https://localhost:5173", "null", "vuvi://other"]) {
      const r = await preflight(origin);
      assert.deepEqual([r.status, r.body], [403, { error: "origin not allowed" }], origin);
      assert.equal(r.headers["access-control-allow-origin"], undefined, origin);
    }
    const login = await h.call("POST", "/api/v1/auth/login/", { body: { email: "cors@example.org", password: PASSWORD }, headers: { Origin: "https://evil.example" } });
    assert.equal(login.status, 403);
  });

  test("a Host other than loopback is refused", async () => {
    const r = await h.call("GET", "/api/v1/builds/", { headers: { Host: "rebound.example:8731" } });
    assert.deepEqual([r.status, r.body], [403, { error: "host not allowed" }]);
  });
});

describe("requests the service cannot read", () => {
  test("malformed bodies, wrong types, unknown paths and methods", async () => {
    const cases: [string, string, { raw?: string; body?: unknown; headers?: Record<string, string> }, number, string | RegExp][] = [
      ["broken JSON", "/api/v1/auth/login/", { raw: '{"email": "a@b.cd",' }, 400, /^malformed JSON: /],
      ["a JSON list", "/api/v1/auth/login/", { raw: "[1,2]" }, 400, "the body must be a JSON object"],
      ["email as a number", "/api/v1/auth/login/", { body: { email: 1, password: "x" } }, 400, "email must be text"],
      ["form encoding", "/api/v1/auth/login/", { raw: "email=a", headers: { "Content-Type": "application/x-www-form-urlencoded" } }, 415, /Content-Type application\/json/],
      ["unknown call", "/api/v1/nothing/", { body: {} }, 404, "no such call: /api/v1/nothing/"],
      ["no trailing slash", "/api/v1/auth/login", { body: {} }, 404, "no such call: /api/v1/auth/login"],
      ["outside the API", "/index.html", {}, 404, "not found"],
    ];
    for (const [name, path, opts, code, error] of cases) {
      const r = await h.call(opts.body === undefined && opts.raw === undefined ? "GET" : "POST", path, opts);
      assert.equal(r.status, code, name);
      if (typeof error === "string") assert.equal(r.body.error, error, name);
      else assert.match(r.body.error, error, name);
    }
    const wrong = await h.call("GET", "/api/v1/auth/login/");
    assert.deepEqual([wrong.status, wrong.headers["allow"]], [405, "POST, OPTIONS"]);
    const both = await h.call("DELETE", "/api/v1/drones/public/");
    assert.deepEqual([both.status, both.headers["allow"]], [405, "GET, POST, OPTIONS"]);
  });

  test("malformed requests of every kind get a 4xx answer, and the server goes on serving", async () => {
    // Raw bytes on a connection of its own; the status line of the answer, or what became of the connection.
    const raw = (bytes: string, hangUp: boolean) =>
      new Promise<string>((resolve) => {
        const socket = connect(h.port, "127.0.0.1");
        let answer = "";
        const finish = () => resolve(answer.split("\r\n")[0] || "no answer");
        socket.on("data", (d) => {
          answer += d.toString("latin1");
          if (answer.includes("\r\n")) socket.destroy();
        });
        socket.on("close", finish);
        socket.on("error", finish);
        socket.setTimeout(3000, () => socket.destroy());
        if (hangUp) socket.end(Buffer.from(bytes, "latin1"));
        else socket.write(Buffer.from(bytes, "latin1"));
      });
    const host = "Host: 127.0.0.1\r\n";
    const json = "Content-Type: application/json\r\n";
    const post = (body: string, headers = "") => `POST /api/v1/auth/login/ HTTP/1.1\r\n${host}${json}${headers}Content-Length: ${Buffer.byteLength(body, "latin1")}\r\n\r\n${body}`;
    const deep = 100_000;
    const cases: [string, string, "then hang up"?][] = [
      ["a path the URL parser refuses (%zz after //)", `GET //%zz HTTP/1.1\r\n${host}\r\n`],
      ["a path the URL parser refuses ([ after //)", `GET //[ HTTP/1.1\r\n${host}\r\n`],
      ["a path that would name a host", `GET //evil.example/api/v1/builds/ HTTP/1.1\r\n${host}\r\n`],
      ["asterisk form", `OPTIONS * HTTP/1.1\r\n${host}\r\n`],
      ["absolute form", `GET http://evil.example/api/v1/builds/ HTTP/1.1\r\n${host}\r\n`],
      ["bad escape in a path part", `POST /api/v1/drones/%zz/name/ HTTP/1.1\r\n${host}${json}Content-Length: 2\r\n\r\n{}`],
      ["bytes above ASCII in the path", `GET /api/v1/\xe9\xff/ HTTP/1.1\r\n${host}\r\n`],
      ["unknown method", `BREW /api/v1/builds/ HTTP/1.1\r\n${host}\r\n`],
      ["HTTP/1.1 without Host", "GET /api/v1/builds/ HTTP/1.1\r\n\r\n"],
      ["Host that is no host", "GET /api/v1/builds/ HTTP/1.1\r\nHost: [\r\n\r\n"],
      ["two origins", `GET /api/v1/builds/ HTTP/1.1\r\n${host}Origin: vuvi://app\r\nOrigin: https://evil.example\r\n\r\n`],
      ["header line without a colon", `GET /api/v1/builds/ HTTP/1.1\r\n${host}no colon here\r\n\r\n`],
      ["NUL in a header", `GET /api/v1/builds/ HTTP/1.1\r\n${host}X-Vuvi-Token: a\x00b\r\n\r\n`],
      ["token of bytes above ASCII", `GET /api/v1/builds/ HTTP/1.1\r\n${host}X-Vuvi-Token: \xe9\xff\r\n\r\n`],
      ["headers over 16 kB", `GET /api/v1/builds/ HTTP/1.1\r\n${host}X-Vuvi-Token: ${"a".repeat(20_000)}\r\n\r\n`],
      ["Content-Length that is no number", `POST /api/v1/auth/login/ HTTP/1.1\r\n${host}${json}Content-Length: abc\r\n\r\n`],
      ["Content-Length and chunked", `POST /api/v1/auth/login/ HTTP/1.1\r\n${host}${json}Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n`],
      ["broken chunk", `POST /api/v1/auth/login/ HTTP/1.1\r\n${host}${json}Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n`],
      ["body shorter than declared", `POST /api/v1/auth/login/ HTTP/1.1\r\n${host}${json}Content-Length: 100\r\n\r\n{"email":`, "then hang up"],
      ["body of NUL bytes", post("\x00".repeat(64))],
      ["body that is not UTF-8", post('{"email":"\xff\xfe","password":"\xc3"}')],
      ["JSON null", post("null")],
      ["JSON text", post('"a@b.cd"')],
      ["deeply nested JSON", post("[".repeat(deep) + "]".repeat(deep))],
      ["deeply nested, unterminated", post("[".repeat(deep))],
      ["members of other types", post('{"email":{"toString":"x"},"password":["x"]}')],
      ["__proto__ member", post('{"__proto__":{"email":"a@b.cd"},"password":"whatever1"}')],
    ];
    const lines = h.lines.length;
    for (const [name, bytes, hangUp] of cases) assert.match(await raw(bytes, hangUp !== undefined), /^HTTP\/1\.1 4\d\d /, name);
    assert.deepEqual(
      h.lines.slice(lines).filter((l) => / error /.test(l)),
      [],
      "nothing counts as a fault of the server",
    );
    // The same server still answers a normal call.
    const token = await h.signUp("after-garbage@example.org");
    assert.equal((await h.get("builds/", token)).status, 200);
  });

  test("bodies over 1 MB: 413, whether declared or streamed", async () => {
    const big = JSON.stringify({ email: "a@b.cd", password: "x".repeat(1024 * 1024) });
    const declared = await h.call("POST", "/api/v1/auth/login/", { raw: big });
    assert.deepEqual([declared.status, declared.body], [413, { error: "the body is larger than 1048576 bytes" }]);
    const streamed = await new Promise<number>((resolve, reject) => {
      const req = request({ host: "127.0.0.1", port: h.port, method: "POST", path: "/api/v1/auth/login/", headers: { "Content-Type": "application/json" } }, (res) => {
        res.resume();
        resolve(res.statusCode ?? 0);
      });
      req.on("error", reject);
      // No Content-Length: chunked, so only counting tells.
      for (let i = 0; i < 17; i++) req.write("x".repeat(64 * 1024));
      req.end();
    });
    assert.equal(streamed, 413);
    // The server is still well.
    assert.equal((await h.post("auth/login/", { email: "nobody@example.org", password: "whatever1" })).body.error, "badCredentials");
  });
});

describe("the log", () => {
  test("--log gets the same lines; a log that cannot be written makes mail fail", async () => {
    const dir = mkdtempSync(join(tmpdir(), "vuvi-cloud-"));
    try {
      const file = join(dir, "cloud.log");
      const cloud = new CloudServer({ db: ":memory:", logFile: file, stdout: null });
      const { url } = await cloud.listen("127.0.0.1", 0);
      const res = await fetch(`${url}/api/v1/auth/register/`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ email: "x@example.org", password: PASSWORD }),
      });
      assert.equal(res.status, 201);
      await cloud.close();
      const text = readFileSync(file, "utf8");
      assert.match(text, /^\S+ mail verify to=x@example\.org code=\d{6} expires=\S+\n/m);
      assert.match(text, /^\S+ http method=POST path=\/api\/v1\/auth\/register\/ status=201 ms=\d+\n/m);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }

    const full = new CloudServer({ db: ":memory:", logFile: "/dev/full", stdout: null });
    const { port } = await full.listen("127.0.0.1", 0);
    try {
      const post = (path: string, body: unknown, token?: string) =>
        fetch(`http://127.0.0.1:${port}/api/v1/${path}`, {
          method: "POST",
          headers: { "Content-Type": "application/json", ...(token ? { "X-Vuvi-Token": token } : {}) },
          body: JSON.stringify(body),
        }).then(async (res) => ({ status: res.status, body: (await res.json()) as any }));
      const reg = await post("auth/register/", { email: "full@example.org", password: PASSWORD });
      assert.deepEqual([reg.status, reg.body.error], [502, "mailFailed"]);
      // An account made some other way can still invite; the answer says the mail did not go.
      const s = full.service;
      await s.db.run("INSERT INTO accounts (email, password, created) VALUES ('boss@example.org', 'x', ?)", s.iso());
      await s.activate((await s.accountByEmail("boss@example.org"))!);
      const token = await s.issueToken((await s.accountByEmail("boss@example.org"))!.id);
      const ws = (await s.db.get<{ code: string }>("SELECT code FROM workspaces"))!.code;
      const inv = await post("invite/", { email: "new@example.org", workspace: ws, role: "viewer" }, token);
      assert.equal(inv.body.joined_now, false);
      assert.equal(inv.body.emailed, false);
      assert.match(inv.body.email_error, /ENOSPC/);
    } finally {
      await full.close();
    }
  });
});

describe("command line", () => {
  test("accepted and refused options", () => {
    const o = parseOptions([], { HOME: "/home/op", XDG_DATA_HOME: "/data" });
    assert.deepEqual(
      [o.command, o.host, o.port, o.db, o.log, o.portalBase, o.allowPrivateDrones],
      ["serve", "127.0.0.1", 8731, "/data/kalveron-vuvi-cloud/cloud.sqlite", null, null, false],
    );
    const p = parseOptions(["serve", "--host", "127.0.0.2", "--port", "0", "--db", ":memory:", "--seed", "--portal-base", "https://portal.example.org/", "--allow-origin", "vuvi://other", "--allow-private-public-drones"]);
    assert.deepEqual(
      [p.host, p.port, p.db, p.seed, p.portalBase, p.allowOrigins, p.allowPrivateDrones],
      ["127.0.0.2", 0, ":memory:", true, "https://portal.example.org", ["vuvi://other"], true],
    );
    const refused: [string[], RegExp][] = [
      [["--host", "0.0.0.0"], /only a loopback address/],
      [["--host", "192.168.1.5"], /only a loopback address/],
      [["--host", "127.0.0.256"], /only a loopback address/],
      [["--port", "70000"], /from 0 to 65535/],
      [["--port"], /needs a value/],
      [["--portal-base", "ftp://x"], /http or https/],
      [["seed", "--db", ":memory:"], /seed nothing that lasts/],
      [["--verbose"], /unknown argument --verbose/],
      [["--smtp", "http://user:secret@mail.example.org"], /^--smtp: must be smtp:\/\/\[user:password@\]host\[:port\] or smtps/],
      [["--mail-from", "nobody"], /must be a mail address/],
      [["--mail-from", "a@b\r\nBcc: x@y"], /must be a mail address/],
      [["copy", "--from", "cloud.sqlite"], /copy needs --from FILE and --db postgres/],
      [["--from", "cloud.sqlite"], /belongs to the copy command/],
    ];
    for (const [args, message] of refused) assert.throws(() => parseOptions(args), (e: unknown) => e instanceof UsageError && message.test(e.message), args.join(" "));
    // A URL holding a password given in the environment: never needed on the command line.
    const env = parseOptions([], { HOME: "/home/op", VUVI_CLOUD_DB: "postgres://u:pw@127.0.0.1/db", VUVI_CLOUD_SMTP: "smtp://u:pw@127.0.0.1:2525" });
    assert.deepEqual([env.db, env.smtp], ["postgres://u:pw@127.0.0.1/db", "smtp://u:pw@127.0.0.1:2525"]);
    assert.deepEqual([parseOptions(["copy", "--from", "f.sqlite", "--db", "postgresql://h/d"]).command], ["copy"]);
    // What the log and the seed command print of a database URL.
    for (const [url, shown] of [
      ["postgres://vuvi:s3cret@db.example.org:5433/cloud?sslmode=require", "postgres://vuvi:***@db.example.org:5433/cloud?sslmode=require"],
      ["postgres://vuvi@localhost/cloud?host=/run/postgresql", "postgres://vuvi@localhost/cloud?host=/run/postgresql"],
      ["/var/lib/vuvi-cloud/cloud.sqlite", "/var/lib/vuvi-cloud/cloud.sqlite"],
    ])
      assert.equal(redactUrl(url), shown);
    assert.throws(
      () => parseOptions(["--smtp", "smtp://u:topsecret@x y"]),
      (e: unknown) => e instanceof UsageError && !e.message.includes("topsecret"),
    );
  });
});
