import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import Database from "better-sqlite3";
import { RESEND_MS } from "../src/accounts.js";
import { hashPassword } from "../src/passwords.js";
import { otherCode, PASSWORD, start, START_AT, type Harness, type Reply } from "./helpers.js";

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

    // The spent code stays spent; a new one works, and lapses after 15 minutes.
    h.advance(15 * 60_000);
    assert.equal((await h.post("auth/verify/", { email, code })).body.error, "tooManyAttempts", "the spent code stays spent");
    assert.equal((await h.post("auth/verify/resend/", { email })).status, 200);
    const fresh = h.code(email);
    assert.equal(h.lines.filter((l) => l.includes(`mail verify to=${email} `)).length, 2);
    h.advance(15 * 60_000 + 1);
    assert.deepEqual(((r) => [r.status, r.body.error])(await h.post("auth/verify/", { email, code: fresh })), [400, "codeExpired"]);
    // Unknown addresses learn nothing but "wrong".
    assert.equal((await h.post("auth/verify/", { email: "nobody@example.org", code: "123456" })).body.error, "codeWrong");
  });

  test("each registration keeps its own password: the code mailed for it activates exactly that one", async () => {
    const STRANGER = "Strangers-pass-99";
    // Somebody else registers an address that waits for its owner (an invited pilot's, say),
    // before or after the owner does; the owner types the code of their own registration.
    const cases: [string, "stranger" | "owner", string, string][] = [
      ["stranger first, owner's code", "stranger", "owner", PASSWORD],
      ["owner first, owner's code", "owner", "owner", PASSWORD],
      ["owner first, stranger's code", "owner", "stranger", STRANGER],
    ];
    for (const [i, [name, first, verifier, works]] of cases.entries()) {
      const email = `pending-${i}@example.org`;
      const pw = { stranger: STRANGER, owner: PASSWORD };
      const second = first === "owner" ? "stranger" : "owner";
      await h.post("auth/register/", { email, password: pw[first] });
      const codes = { [first]: h.code(email) } as Record<string, string>;
      const soon = await h.post("auth/register/", { email, password: pw[second] });
      assert.deepEqual([soon.status, soon.body.error], [429, "tooSoon"], name);
      assert.equal((await h.post("auth/verify/resend/", { email })).body.error, "tooSoon", name);
      h.advance(RESEND_MS);
      const again = await h.post("auth/register/", { email, password: pw[second] });
      assert.deepEqual([again.status, again.body], [201, { email, verification: "sent" }], name);
      codes[second] = h.code(email);
      assert.equal(h.lines.filter((l) => l.includes(`mail verify to=${email} `)).length, 2, name);

      const verified = await h.post("auth/verify/", { email, code: codes[verifier] });
      assert.equal(verified.status, 200, name);
      const other = works === PASSWORD ? STRANGER : PASSWORD;
      assert.equal((await h.post("auth/login/", { email, password: other })).body.error, "badCredentials", name);
      assert.equal((await h.post("auth/login/", { email, password: works })).status, 200, name);
      // The other registration went with it: its code no longer does anything.
      const late = codes[verifier === "owner" ? "stranger" : "owner"]!;
      if (late !== codes[verifier]) assert.equal((await h.post("auth/verify/", { email, code: late })).body.error, "codeWrong", name);
      assert.equal((await h.post("auth/register/", { email, password: STRANGER })).body.error, "emailExists", name);
    }
  });

  test("registrations side by side send one code and make one account", async () => {
    const mails = (email: string) => h.lines.filter((l) => l.includes(`mail verify to=${email} `)).length;
    const burst = (email: string, password: (i: number) => string) =>
      Promise.all(Array.from({ length: 20 }, (_, i) => h.post("auth/register/", { email, password: password(i) })));

    // A new address: one registration is stored and mailed, the others wait for the resend pause.
    const fresh = "burst@example.org";
    const first = await burst(fresh, () => "Burst-pass-10");
    assert.equal(mails(fresh), 1);
    assert.deepEqual(first.map((r) => r.status).sort(), [201, ...Array(19).fill(429)]);
    assert.equal((await h.cloud.service.db.get<{ n: number }>("SELECT COUNT(*) AS n FROM registrations WHERE email = ?", fresh))!.n, 1);
    const firstCode = h.code(fresh);

    // A pending address after the pause: one new code, not twenty.
    h.advance(61_000);
    const again = await burst(fresh, () => "Other-pass-99");
    assert.equal(mails(fresh), 2);
    assert.deepEqual(again.map((r) => r.status).sort(), [201, ...Array(19).fill(429)]);

    // The first code activates the first password, never the later one.
    assert.equal((await h.post("auth/verify/", { email: fresh, code: firstCode })).status, 200);
    assert.equal((await h.cloud.service.db.get<{ n: number }>("SELECT COUNT(*) AS n FROM accounts WHERE email = ?", fresh))!.n, 1);
    assert.equal((await h.post("auth/login/", { email: fresh, password: "Other-pass-99" })).body.error, "badCredentials");
    assert.equal((await h.post("auth/login/", { email: fresh, password: "Burst-pass-10" })).status, 200);
  });

  test("each code takes five wrong tries: a stranger's guesses never block a fresh code sent to the owner", async () => {
    await h.signUp("tries@example.org");
    const STRANGER = "127.0.0.7";
    const flows: { purpose: "verify" | "reset"; email: string; send: () => Promise<unknown>; use: (code: string, from?: string) => Promise<Reply> }[] = [
      {
        purpose: "verify",
        email: "tries-pending@example.org",
        send: () => h.post("auth/register/", { email: "tries-pending@example.org", password: PASSWORD }),
        use: (code, from) => h.post("auth/verify/", { email: "tries-pending@example.org", code }, null, from),
      },
      {
        purpose: "reset",
        email: "tries@example.org",
        send: () => h.post("auth/password/reset/", { email: "tries@example.org" }),
        use: (code, from) => h.post("auth/password/reset/confirm/", { email: "tries@example.org", code, password: "New-pass-2026" }, null, from),
      },
    ];
    for (const { purpose, email, send, use } of flows) {
      await send();
      const first = h.code(email, purpose);
      for (let i = 1; i <= 4; i++) assert.equal((await use(otherCode(first), STRANGER)).body.error, "codeWrong", `${purpose} try ${i}`);
      const fifth = await use(otherCode(first), STRANGER);
      assert.deepEqual([fifth.status, fifth.body.error], [429, "tooManyAttempts"], purpose);
      // The code is spent, for its owner as well.
      assert.equal((await use(first)).body.error, "tooManyAttempts", `${purpose}: the spent code`);

      // A fresh code once the resend pause is over: its own five tries, and the owner gets in.
      h.advance(RESEND_MS);
      await send();
      const fresh = h.code(email, purpose);
      assert.notEqual(fresh, first);
      for (let i = 1; i <= 4; i++) assert.equal((await use(otherCode(fresh), STRANGER)).body.error, "codeWrong", `${purpose} fresh try ${i}`);
      assert.equal((await use(fresh)).status, 200, purpose);
    }
  });

  test("twenty wrong codes from one client slow that client down, not the others", async () => {
    const email = "slow-codes@example.org";
    await h.post("auth/register/", { email, password: PASSWORD });
    const code = h.code(email);
    const GUESSER = "127.0.0.8";
    for (let i = 0; i < 20; i++)
      assert.equal((await h.post("auth/verify/", { email: `ghost-${i}@example.org`, code: "123456" }, null, GUESSER)).body.error, "codeWrong", `try ${i}`);
    const held = await h.post("auth/verify/", { email, code }, null, GUESSER);
    assert.deepEqual([held.status, held.body.error, held.headers["retry-after"]], [429, "tooManyAttempts", "29"]);
    assert.equal((await h.post("auth/password/reset/confirm/", { email: "tries@example.org", code, password: "Any-pass-2026" }, null, GUESSER)).status, 429);
    // The reset link's form counts for the client that sends it, too.
    const form = await h.call("POST", "/portal/reset/", {
      raw: new URLSearchParams({ email: "tries@example.org", code, password: "Any-pass-2026" }).toString(),
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      localAddress: GUESSER,
    });
    assert.match(form.text, /Too many attempts/);
    // The guesses did not touch the address's code: its owner, elsewhere, gets in.
    assert.equal((await h.post("auth/verify/", { email, code })).status, 200);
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
      // A registration not yet verified has no account: its password signs nobody in.
      ["registered, not verified", { email: "pending@example.org", password: PASSWORD }, 400, "badCredentials"],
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
  test("reset: code and link in the log, confirm sets the password and ends old sign-ins", async () => {
    const email = "dora@example.org";
    const old = await h.signUp(email);
    assert.equal((await h.post("auth/password/reset/", { email: " Dora@example.org " })).status, 200);
    const line = h.lines.findLast((l) => l.includes(`mail reset to=${email}`))!;
    const code = h.code(email, "reset");
    assert.ok(line.includes(`link=http://127.0.0.1:${h.port}/portal/reset/?email=dora%40example.org&code=${code}`), line);
    assert.equal((await h.post("auth/password/reset/", { email: "bad" })).body.error, "emailInvalid");

    // Within the resend pause nothing more is sent, and the answer is the one an unknown address gets.
    const mails = h.lines.filter((l) => l.includes(" mail ")).length;
    const answer = async (address: string) => ((r) => [r.status, r.body, r.headers["retry-after"]])(await h.post("auth/password/reset/", { email: address }));
    assert.deepEqual(await answer(email), await answer("ghost@example.org"));
    assert.deepEqual(await answer(email), [200, {}, undefined]);
    assert.equal(h.lines.filter((l) => l.includes(" mail ")).length, mails, "no second mail, none for an unknown address");
    assert.equal(h.code(email, "reset"), code);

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

  test("change: wrong current passwords are slowed down like failed sign-ins", async () => {
    const email = "guessed@example.org";
    const token = await h.signUp(email);
    const change = (current: string) => h.post("auth/password/change/", { current_password: current, new_password: "Stolen-pass-2026" }, token);
    for (let i = 1; i <= 5; i++) assert.equal((await change(`Guess-${i}-pass`)).body.error, "badCredentials", `guess ${i}`);
    const held = await change(PASSWORD);
    assert.deepEqual([held.status, held.body.error, held.headers["retry-after"]], [429, "tooManyRequests", "29"]);
    // The same count as sign-ins from that client; another client signs in.
    assert.equal((await h.post("auth/login/", { email, password: PASSWORD })).status, 429);
    assert.equal((await h.post("auth/login/", { email, password: PASSWORD }, null, "127.0.0.9")).status, 200);
    h.advance(30_000);
    assert.equal((await change(PASSWORD)).status, 200);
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

describe("failed sign-ins slow down, per account and per client", () => {
  // A server of its own: every request here comes from the same client.
  let g: Harness;
  before(async () => (g = await start()));
  after(() => g.close());
  const login = (email: string, password: string) => g.post("auth/login/", { email, password });
  const refusal = (r: Reply) => [r.status, r.body.error, r.headers["retry-after"]];
  // Waits are 30 s, 60 s, ... from the last failure; each request here comes a second after the one before.

  test("five failures are free, then the account waits, twice as long each time; the right password ends it", async () => {
    await g.signUp("slow@example.org");
    // An address without an account is slowed down alike, so the answers tell nothing.
    for (const email of ["slow@example.org", "nobody-slow@example.org"]) {
      for (let i = 1; i <= 5; i++) assert.equal((await login(email, "Wrong-pass-1")).body.error, "badCredentials", `${email} try ${i}`);
      assert.deepEqual(refusal(await login(email, PASSWORD)), [429, "tooManyRequests", "29"], `${email}: even the right password waits`);
      g.advance(27_000);
      assert.deepEqual(refusal(await login(email, PASSWORD)), [429, "tooManyRequests", "1"], email);
      assert.equal((await login(email, "Wrong-pass-1")).body.error, "badCredentials", email);
      assert.deepEqual(refusal(await login(email, "Wrong-pass-1")), [429, "tooManyRequests", "59"], email);
    }
    g.advance(60_000);
    assert.equal((await login("slow@example.org", PASSWORD)).status, 200);
    // A good sign-in starts the account afresh.
    for (let i = 1; i <= 5; i++) assert.equal((await login("slow@example.org", "Wrong-pass-1")).body.error, "badCredentials");
    // Another account of the same client is not held up by it.
    await g.signUp("other-slow@example.org");
    assert.equal((await login("other-slow@example.org", PASSWORD)).status, 200);
  });

  test("tries side by side are all counted before any is checked", async () => {
    await g.signUp("parallel@example.org");
    g.advance(24 * 3600_000); // the client's failures so far are forgotten
    const answers = await Promise.all(Array.from({ length: 12 }, () => login("parallel@example.org", "Wrong-pass-1")));
    assert.deepEqual(answers.map((r) => r.status).sort(), [...Array(5).fill(400), ...Array(7).fill(429)]);
  });

  test("twenty failures from one client slow down every account it tries, from that client only", async () => {
    g.advance(24 * 3600_000);
    await g.signUp("victim@example.org");
    const SPRAYER = "127.0.0.2";
    for (let i = 0; i < 20; i++)
      assert.equal((await g.post("auth/login/", { email: `spray-${i}@example.org`, password: "Wrong-pass-1" }, null, SPRAYER)).body.error, "badCredentials", `try ${i}`);
    assert.deepEqual(refusal(await g.post("auth/login/", { email: "victim@example.org", password: PASSWORD }, null, SPRAYER)), [429, "tooManyRequests", "29"]);
    assert.equal((await login("victim@example.org", PASSWORD)).status, 200);
  });

  test("a stranger's failures keep out the stranger, not the owner, and never lock for good", async () => {
    g.advance(24 * 3600_000);
    const email = "owner@example.org";
    await g.signUp(email);
    const STRANGER = "127.0.0.3";
    const fromStranger = (password: string) => g.post("auth/login/", { email, password }, null, STRANGER);
    for (let i = 1; i <= 5; i++) assert.equal((await fromStranger("Wrong-pass-1")).body.error, "badCredentials");
    // Hours of it: each wait grows, but never past 15 minutes.
    let wait = 0;
    for (let round = 0; round < 12; round++) {
      const r = await fromStranger("Wrong-pass-1");
      assert.equal(r.status, 429, `round ${round}`);
      wait = Number(r.headers["retry-after"]);
      assert.ok(wait <= 15 * 60, `round ${round}: Retry-After ${wait}`);
      g.advance(wait * 1000);
      assert.equal((await fromStranger("Wrong-pass-1")).body.error, "badCredentials", `round ${round}`);
      // Meanwhile the owner signs in as always, and a mistyped password of theirs is their own first.
      assert.equal((await login(email, PASSWORD)).status, 200, `round ${round}`);
    }
    // Grown to the longest wait (less the two seconds since the stranger's last failure).
    assert.equal(wait, 15 * 60 - 2);
    assert.equal((await login(email, "Mistyped-pass-1")).body.error, "badCredentials");
    assert.equal((await login(email, PASSWORD)).status, 200);
  });
});

describe("throttle and lock counts survive a restart", () => {
  let dir = "";
  before(() => (dir = mkdtempSync(join(tmpdir(), "vuvi-cloud-restart-"))));
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("failed sign-ins, wrong codes and the resend pause are where they were", async () => {
    const db = join(dir, "cloud.sqlite");
    const first = await start({ db });
    let at: number;
    let code: string;
    try {
      await first.signUp("kept@example.org");
      for (let i = 1; i <= 5; i++) assert.equal((await first.post("auth/login/", { email: "kept@example.org", password: "Wrong-pass-1" })).body.error, "badCredentials");
      await first.post("auth/register/", { email: "kept-pending@example.org", password: PASSWORD });
      code = first.code("kept-pending@example.org");
      for (let i = 1; i <= 4; i++) assert.equal((await first.post("auth/verify/", { email: "kept-pending@example.org", code: otherCode(code) })).body.error, "codeWrong");
      at = first.now();
    } finally {
      await first.close();
    }

    const again = await start({ db, at });
    try {
      const held = await again.post("auth/login/", { email: "kept@example.org", password: PASSWORD });
      assert.deepEqual([held.status, held.body.error], [429, "tooManyRequests"]);
      assert.equal((await again.post("auth/register/", { email: "kept-pending@example.org", password: PASSWORD })).body.error, "tooSoon");
      const fifth = await again.post("auth/verify/", { email: "kept-pending@example.org", code: otherCode(code) });
      assert.deepEqual([fifth.status, fifth.body.error], [429, "tooManyAttempts"]);
      assert.equal((await again.post("auth/verify/", { email: "kept-pending@example.org", code })).body.error, "tooManyAttempts");
    } finally {
      await again.close();
    }
  });
});

describe("a file made by an earlier stand-in", () => {
  let dir = "";
  before(() => (dir = mkdtempSync(join(tmpdir(), "vuvi-cloud-old-"))));
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("opens and serves: resets work, and an account left unverified is verified by its owner's registration", async () => {
    const db = join(dir, "cloud.sqlite");
    const old = new Database(db);
    old.exec(`CREATE TABLE codes (email TEXT NOT NULL, purpose TEXT NOT NULL CHECK (purpose IN ('verify', 'reset')), code TEXT NOT NULL,
      expires_ms INTEGER NOT NULL, sent_ms INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (email, purpose))`);
    old.exec(`CREATE TABLE accounts (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE, password TEXT NOT NULL, verified INTEGER NOT NULL DEFAULT 0, created TEXT NOT NULL)`);
    // Left by a stranger who registered first, with a code the owner was mailed.
    old.prepare("INSERT INTO accounts (email, password, created) VALUES ('left@example.org', ?, '2026-08-01T00:00:00.000Z')").run(await hashPassword("Strangers-pass-99"));
    old.prepare("INSERT INTO codes (email, purpose, code, expires_ms, sent_ms) VALUES ('left@example.org', 'verify', '424242', ?, ?)").run(START_AT + 600_000, START_AT);
    old.close();

    const g = await start({ db });
    try {
      await g.signUp("was-here@example.org");
      await g.post("auth/password/reset/", { email: "was-here@example.org" });
      assert.equal((await g.post("auth/password/reset/confirm/", { email: "was-here@example.org", code: g.code("was-here@example.org", "reset"), password: "Next-pass-2026" })).status, 200);
      // The old code belonged to no password in particular: it verifies nothing.
      assert.equal((await g.post("auth/verify/", { email: "left@example.org", code: "424242" })).body.error, "codeWrong");
      assert.equal((await g.post("auth/register/", { email: "left@example.org", password: PASSWORD })).status, 201);
      assert.equal((await g.post("auth/verify/", { email: "left@example.org", code: g.code("left@example.org") })).status, 200);
      assert.equal((await g.post("auth/login/", { email: "left@example.org", password: "Strangers-pass-99" })).body.error, "badCredentials");
      assert.equal((await g.post("auth/login/", { email: "left@example.org", password: PASSWORD })).status, 200);
    } finally {
      await g.close();
    }
  });
});

describe("tokens", () => {
  test("a token is refused once it is older than the longest sign-in the interface offers (30 days)", async () => {
    const email = "aging@example.org";
    const old = await h.signUp(email);
    h.advance(30 * 24 * 3600_000 - 60_000);
    assert.equal((await h.get("builds/", old)).status, 200);
    const fresh = (await h.post("auth/login/", { email, password: PASSWORD })).body.token;
    h.advance(60_000);
    assert.deepEqual(((r) => [r.status, r.body])(await h.get("builds/", old)), [401, { error: "not authorised" }]);
    // A newer sign-in of the same account goes on.
    assert.equal((await h.get("builds/", fresh)).status, 200);
  });
});
