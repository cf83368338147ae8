// Codes, reset links and invitations as mail through an SMTP server: a small
// sink on loopback that keeps what it is sent, or refuses it.
import assert from "node:assert/strict";
import { createServer, type AddressInfo, type Server } from "node:net";
import { after, before, describe, test } from "node:test";
import { PASSWORD, start, workspaceCode, type Harness } from "./helpers.js";

interface Mail {
  from: string;
  to: string[];
  data: string;
}

/** Just enough SMTP for one client: answers every command, keeps each message. */
function smtpSink(): Promise<{ server: Server; url: string; mails: Mail[]; refuse: { now: boolean } }> {
  const mails: Mail[] = [];
  const refuse = { now: false };
  const server = createServer((socket) => {
    let buffer = "";
    let inData = false;
    let current: Mail = { from: "", to: [], data: "" };
    const reply = (line: string) => socket.write(`${line}\r\n`);
    reply("220 sink ESMTP");
    socket.on("data", (chunk) => {
      buffer += chunk.toString("utf8");
      for (;;) {
        if (inData) {
          const end = buffer.indexOf("\r\n.\r\n");
          if (end < 0) return;
          current.data = buffer.slice(0, end);
          buffer = buffer.slice(end + 5);
          inData = false;
          mails.push(current);
          current = { from: "", to: [], data: "" };
          reply("250 queued");
          continue;
        }
        const nl = buffer.indexOf("\r\n");
        if (nl < 0) return;
        const line = buffer.slice(0, nl);
        buffer = buffer.slice(nl + 2);
        const verb = line.slice(0, 4).toUpperCase();
        if (verb === "EHLO" || verb === "HELO") reply("250 sink");
        else if (verb === "MAIL") {
          current.from = line;
          reply("250 ok");
        } else if (verb === "RCPT") {
          if (refuse.now) reply("550 no such mailbox");
          else {
            current.to.push(/<([^>]*)>/.exec(line)?.[1] ?? "");
            reply("250 ok");
          }
        } else if (verb === "DATA") {
          inData = true;
          reply("354 go on");
        } else if (verb === "QUIT") {
          reply("221 bye");
          socket.end();
        } else reply("250 ok");
      }
    });
    socket.on("error", () => undefined);
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ server, url: `smtp://127.0.0.1:${(server.address() as AddressInfo).port}`, mails, refuse })),
  );
}

/** A quoted-printable body as text (lines may be soft-broken). */
const bodyText = (data: string) => data.replace(/=\r\n/g, "").replace(/=([0-9A-F]{2})/g, (_, h: string) => String.fromCharCode(parseInt(h, 16)));

describe("mail through an SMTP server", () => {
  let sink: Awaited<ReturnType<typeof smtpSink>>;
  let h: Harness;
  before(async () => {
    sink = await smtpSink();
    h = await start({ smtp: sink.url });
  });
  after(async () => {
    await h.close();
    sink.server.close();
  });

  test("a registration's code goes as mail, not to the log, and verifies the account", async () => {
    assert.equal((await h.post("auth/register/", { email: "Mailed@Example.org", password: PASSWORD })).status, 201);
    const mail = sink.mails.at(-1)!;
    assert.deepEqual(mail.to, ["mailed@example.org"]);
    assert.match(mail.data, /^Subject: Your KALVERON Vuvi verification code$/m);
    const code = /verification code is (\d{6})/.exec(bodyText(mail.data))?.[1];
    assert.ok(code, mail.data);
    assert.ok(h.lines.some((l) => /mail verify to=mailed@example.org via=smtp$/.test(l.trim())));
    assert.ok(!h.lines.some((l) => l.includes(code!)), "the code is in the log");
    assert.equal((await h.post("auth/verify/", { email: "mailed@example.org", code })).status, 200);
  });

  test("reset codes and invitations go as mail", async () => {
    await h.post("auth/password/reset/", { email: "mailed@example.org" });
    const reset = bodyText(sink.mails.at(-1)!.data);
    assert.match(reset, /reset code is \d{6}, or open this link/);
    assert.match(reset, /\/portal\/reset\/\?email=mailed%40example\.org&code=\d{6}/);

    const owner = (await h.post("auth/password/reset/confirm/", { email: "mailed@example.org", code: /reset code is (\d{6})/.exec(reset)![1], password: PASSWORD })).body.token;
    assert.ok(await workspaceCode(h, owner));
    const team = (await h.post("workspaces/create/", { name: "Mail Team" }, owner)).body.code;
    const inv = await h.post("invite/", { email: "crew@example.org", workspace: team, role: "viewer" }, owner);
    assert.deepEqual([inv.body.emailed, inv.body.email_error], [true, ""]);
    const mail = sink.mails.at(-1)!;
    assert.deepEqual(mail.to, ["crew@example.org"]);
    assert.match(mail.data, /^Subject: Invitation to Mail Team$/m);
    assert.match(bodyText(mail.data), /mailed@example\.org invited you to the workspace Mail Team as viewer/);
  });

  test("a mail the server refuses stores nothing: the registration answers mailFailed and can be tried again at once", async () => {
    sink.refuse.now = true;
    try {
      const r = await h.post("auth/register/", { email: "bounced@example.org", password: PASSWORD });
      assert.deepEqual([r.status, r.body.error], [502, "mailFailed"]);
    } finally {
      sink.refuse.now = false;
    }
    assert.equal((await h.post("auth/register/", { email: "bounced@example.org", password: PASSWORD })).status, 201);
    assert.deepEqual(sink.mails.at(-1)!.to, ["bounced@example.org"]);
  });
});
