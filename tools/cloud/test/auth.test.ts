import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { otherCode, PASSWORD, start, type Harness } from "./helpers.js";

let h: Harness;
before(async () => (h = await start()));
after(() => h.close());

describe("registration and verification", () => {
  test("register, read the code from the log, verify: a token and a personal workspace", async () => {
    const reg = await h.post("auth/register/", { email: "  Alice@Example.org ", password: PASSWORD });
    assert.equal(reg.status, 201);
    const line = h.lines.find((l) => l.includes("mail verify to=alice@example.org"));
    assert.match(line ?? "", /^\S+Z mail verify to=alice@example\.org code=\d{6} expires=2026-08-13T10:15:01\.000Z\n$/);
    const ver = await h.post("auth/verify/", { email: "alice@example.org", code: h.code("alice@example.org") });
    assert.equal(ver.status, 200);
    assert.match(ver.body.token, /^[A-Za-z0-9_-]{43}$/);
    const list = await h.get("workspaces/?by=Alice%40Example.org", ver.body.token);
    assert.equal(list.status, 200);
    assert.equal(list.body.known, true);
    assert.deepEqual(
      list.body.workspaces.map((w: any) => [w.name, w.personal, w.manager_email, w.role]),
      [["Personal Workspace", true, "alice@example.org", "owner"]],
    );
    // The password never reaches the log.
    assert.ok(!h.lines.some((l) => l.includes(PASSWORD)));
  });

  test("refused registrations", async () => {
    await h.signUp("taken@example.org");
    const cases: [string, unknown, number, string][] = [
      ["registered address, other case", { email: "Taken@Example.org", password: PASSWORD }, 409, "emailExists"],
      ["bad address", { email: "not-an-address", password: PASSWORD }, 400, "emailInvalid"],
      ["one-letter top-level domain", { email: "a@b.c", password: PASSWORD }, 400, "emailInvalid"],
      ["seven characters", { email: "short@example.org", password: "Ab1!xyz" }, 400, "passwordWeak"],
      ["password as a number", { email: "num@example.org", password: 12345678 }, 400, "password must be text"],
      ["no password", { email: "none@example.org" }, 400, "password is missing"],
    ];
    for (const [name, body, status, error] of cases) {
      const r = await h.post("auth/register/", body);
      assert.deepEqual([r.status, r.body.error], [status, error], name);
    }
  });

  test("verification codes: format, wrong, expired, attempts", async () => {
    const email = "codes@example.org";
    await h.post("auth/register/", { email, password: PASSWORD });
    const code = h.code(email);
    for (const typed of ["12345", "12a456", "1234567", ""]) {
      const r = await h.post("auth/verify/", { email, code: typed });
      assert.deepEqual([r.status, r.body.error], [400, "codeFormat"], JSON.stringify(typed));
    }
    // Four wrong tries are told apart; the fifth spends the code, and the right one no longer helps.
    for (let i = 1; i <= 4; i++) assert.equal((await h.post("auth/verify/", { email, code: otherCode(code) })).body.error, "codeWrong");
    assert.deepEqual(((r) => [r.status, r.body.error])(await h.post("auth/verify/", { email, code: otherCode(code) })), [429, "tooManyAttempts"]);
    assert.equal((await h.post("auth/verify/", { email, code })).body.error, "tooManyAttempts");

    // A new code (after the resend pause) starts afresh, and lapses after 15 minutes.
    h.advance(61_000);
    assert.equal((await h.post("auth/verify/resend/", { email })).status, 200);
    const fresh = h.code(email);
    assert.equal(h.lines.filter((l) => l.includes(`mail verify to=${email} `)).length, 2);
    h.advance(15 * 60_000 + 1);
    assert.deepEqual(((r) => [r.status, r.body.error])(await h.post("auth/verify/", { email, code: fresh })), [400, "codeExpired"]);
    // Unknown addresses learn nothing but "wrong".
    assert.equal((await h.post("auth/verify/", { email: "nobody@example.org", code: "123456" })).body.error, "codeWrong");
  });

  test("a second registration before verifying: tooSoon within a minute, then a new code replaces the old", async () => {
    const email = "again@example.org";
    await h.post("auth/register/", { email, password: PASSWORD });
    const first = h.code(email);
    const soon = await h.post("auth/register/", { email, password: PASSWORD });
    assert.deepEqual([soon.status, soon.body.error], [429, "tooSoon"]);
    assert.equal((await h.post("auth/verify/resend/", { email })).body.error, "tooSoon");
    h.advance(60_000);
    assert.equal((await h.post("auth/register/", { email, password: "Other-pass-99" })).status, 201);
    const second = h.code(email);
    if (second !== first) assert.equal((await h.post("auth/verify/", { email, code: first })).body.error, "codeWrong");
    assert.equal((await h.post("auth/verify/", { email, code: second })).status, 200);
    // The password of the last registration counts.
    assert.equal((await h.post("auth/login/", { email, password: "Other-pass-99" })).status, 200);
  });
});

describe("sign-in and sign-out", () => {
  test("sign-in answers", async () => {
    await h.signUp("bob@example.org");
    await h.post("auth/register/", { email: "pending@example.org", password: PASSWORD });
    const cases: [string, unknown, number, string | undefined][] = [
      ["right password", { email: "bob@example.org", password: PASSWORD }, 200, undefined],
      ["address in capitals", { email: "BOB@example.org", password: PASSWORD }, 200, undefined],
      ["wrong password", { email: "bob@example.org", password: "Field-ops-2025" }, 400, "badCredentials"],
      ["unknown address", { email: "carol@example.org", password: PASSWORD }, 400, "badCredentials"],
      ["unverified, right password", { email: "pending@example.org", password: PASSWORD }, 403, "emailUnverified"],
      ["unverified, wrong password", { email: "pending@example.org", password: "nope-nope-1" }, 400, "badCredentials"],
    ];
    for (const [name, body, status, error] of cases) {
      const r = await h.post("auth/login/", body);
      assert.deepEqual([r.status, r.body.error], [status, error], name);
      if (status === 200) assert.equal(typeof r.body.token, "string", name);
    }
  });

  test("every sign-in gets its own token; sign-out ends only its own", async () => {
    const a = (await h.post("auth/login/", { email: "bob@example.org", password: PASSWORD })).body.token;
    const b = (await h.post("auth/login/", { email: "bob@example.org", password: PASSWORD })).body.token;
    assert.notEqual(a, b);
    assert.equal((await h.call("POST", "/api/v1/auth/logout/", { token: a })).status, 200);
    assert.deepEqual(((r) => [r.status, r.body])(await h.get("builds/", a)), [401, { error: "not authorised" }]);
    assert.equal((await h.get("builds/", b)).status, 200);
    // Signing out without a token, or twice, is harmless.
    assert.equal((await h.call("POST", "/api/v1/auth/logout/", {})).status, 200);
    assert.equal((await h.call("POST", "/api/v1/auth/logout/", { token: a })).status, 200);
  });
});

describe("passwords", () => {
  test("reset: code and link in the log, tooSoon, confirm sets the password and ends old sign-ins", async () => {
    const email = "dora@example.org";
    const old = await h.signUp(email);
    assert.equal((await h.post("auth/password/reset/", { email: " Dora@example.org " })).status, 200);
    const line = h.lines.findLast((l) => l.includes(`mail reset to=${email}`))!;
    const code = h.code(email, "reset");
    assert.ok(line.includes(`link=http://127.0.0.1:${h.port}/portal/reset/?email=dora%40example.org&code=${code}`), line);
    assert.deepEqual(((r) => [r.status, r.body.error])(await h.post("auth/password/reset/", { email })), [429, "tooSoon"]);
    assert.equal((await h.post("auth/password/reset/", { email: "bad" })).body.error, "emailInvalid");

    const mails = h.lines.filter((l) => l.includes(" mail ")).length;
    assert.equal((await h.post("auth/password/reset/", { email: "ghost@example.org" })).status, 200);
    assert.equal(h.lines.filter((l) => l.includes(" mail ")).length, mails, "no mail for an unknown address");

    assert.equal((await h.post("auth/password/reset/confirm/", { email, code: otherCode(code), password: "New-pass-2026" })).body.error, "codeWrong");
    assert.equal((await h.post("auth/password/reset/confirm/", { email, code, password: "short" })).body.error, "passwordWeak");
    const done = await h.post("auth/password/reset/confirm/", { email, code, password: "New-pass-2026" });
    assert.equal(done.status, 200);
    assert.equal((await h.get("builds/", old)).status, 401);
    assert.equal((await h.get("builds/", done.body.token)).status, 200);
    assert.equal((await h.post("auth/login/", { email, password: PASSWORD })).body.error, "badCredentials");
    assert.equal((await h.post("auth/login/", { email, password: "New-pass-2026" })).status, 200);
    // A code is spent once.
    assert.equal((await h.post("auth/password/reset/confirm/", { email, code, password: "Third-pass-1" })).body.error, "codeWrong");
  });

  test("the reset link's page sets the password from a plain form", async () => {
    const email = "eve@example.org";
    await h.signUp(email);
    h.advance(61_000);
    await h.post("auth/password/reset/", { email });
    const code = h.code(email, "reset");
    const form = await h.call("GET", `/portal/reset/?email=${encodeURIComponent(email)}&code=${code}`);
    assert.equal(form.status, 200);
    assert.match(form.text, /<form method="post">/);
    const post = (pw: string) =>
      h.call("POST", `/portal/reset/?email=${encodeURIComponent(email)}&code=${code}`, {
        raw: new URLSearchParams({ email, code, password: pw }).toString(),
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
      });
    const weak = await post("short");
    assert.equal(weak.status, 400);
    assert.match(weak.text, /Use at least 8 characters/);
    assert.match((await post("Form-pass-2026")).text, /Password changed/);
    assert.equal((await h.post("auth/login/", { email, password: "Form-pass-2026" })).status, 200);
  });

  test("change: badCredentials for a wrong current password, passwordWeak, and other sign-ins end", async () => {
    const email = "fred@example.org";
    const mine = await h.signUp(email);
    const other = (await h.post("auth/login/", { email, password: PASSWORD })).body.token;
    const change = (body: unknown, token: string | null = mine) => h.post("auth/password/change/", body, token);
    assert.deepEqual(((r) => [r.status, r.body.error])(await change({ current_password: "wrong-pass-1", new_password: "Next-pass-2026" })), [400, "badCredentials"]);
    assert.deepEqual(((r) => [r.status, r.body.error])(await change({ current_password: PASSWORD, new_password: "1234567" })), [400, "passwordWeak"]);
    assert.equal((await change({ current_password: PASSWORD, new_password: "Next-pass-2026" }, null)).status, 401);
    assert.equal((await change({ current_password: PASSWORD, new_password: "Next-pass-2026" })).status, 200);
    assert.equal((await h.get("builds/", mine)).status, 200);
    assert.equal((await h.get("builds/", other)).status, 401);
    assert.equal((await h.post("auth/login/", { email, password: "Next-pass-2026" })).status, 200);
  });
});
