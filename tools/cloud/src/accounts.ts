// Account calls: registration with an e-mailed code, sign-in, sign-out,
// password reset and change. Codes and links go to the service log.
import { timingSafeEqual } from "node:crypto";
import { badRequest, canonicalEmail, HttpError, isValidEmail, tooMany, type Body } from "./input.js";
import { decoyHash, hashPassword, verifyPassword } from "./passwords.js";
import { Service, tokenDigest, type Account, type Route } from "./service.js";
import { CodeThrottle, SignInThrottle } from "./throttle.js";

export const VERIFY_CODE_MS = 15 * 60_000;
export const RESET_CODE_MS = 30 * 60_000;
/** Wrong codes one code takes; the last of them spends it. A new code comes with its own. */
export const CODE_ATTEMPTS = 5;
/** Least time between two messages of one kind to the same address. */
export const RESEND_MS = 60_000;
/** Registrations nobody verified are kept this long past their code, for the answers about them. */
const REGISTRATION_KEPT_MS = 24 * 3600_000;
const PASSWORD_MIN = 8;
const PASSWORD_MAX = 256;

interface CodeRow {
  code: string;
  expires_ms: number;
  sent_ms: number;
  wrong: number;
}

interface Registration extends CodeRow {
  id: number;
  password: string;
}

const fail = (status: number, code: string) => new HttpError(status, code);

function password(body: Body, name: string): string {
  const pw = body.str(name);
  if (pw.length < PASSWORD_MIN) throw fail(400, "passwordWeak");
  if (pw.length > PASSWORD_MAX) throw badRequest(`${name} is longer than ${PASSWORD_MAX} characters`);
  return pw;
}

function address(body: Body): string {
  const email = body.str("email").trim();
  if (!isValidEmail(email)) throw fail(400, "emailInvalid");
  return canonicalEmail(email);
}

function typedCode(body: Body): string {
  const code = body.str("code").trim();
  if (!/^\d{6}$/.test(code)) throw fail(400, "codeFormat");
  return code;
}

const sameCode = (a: string, b: string) => timingSafeEqual(Buffer.from(a), Buffer.from(b));

export function accountRoutes(s: Service): Route[] {
  const signIns = new SignInThrottle(s.db, s.now);
  const codeTries = new CodeThrottle(s.db, s.now);

  const registrations = (email: string) =>
    s.db
      .prepare("SELECT id, password, code, expires_ms, sent_ms, wrong FROM registrations WHERE email = ? ORDER BY sent_ms DESC, id DESC")
      .all(email) as Registration[];
  const isLive = (c: CodeRow) => s.now() <= c.expires_ms && c.wrong < CODE_ATTEMPTS;
  /** How long until another message may go to the address, after one sent at `sentMs`. */
  const pauseLeft = (sentMs: number | undefined) => (sentMs === undefined ? 0 : Math.max(0, sentMs + RESEND_MS - s.now()));

  const mailVerify = (email: string, code: string, expires: number) => {
    const mailed = s.log.mail("verify", email, { code, expires: new Date(expires).toISOString() });
    if (!mailed.sent) throw fail(502, "mailFailed");
  };

  /**
   * Stores a registration with its own password and code and mails the code,
   * checking the resend pause in the same step (nothing awaited in between),
   * so that registrations side by side send one code. The mail failing stores
   * nothing.
   */
  const addRegistration = (email: string, digest: string) =>
    s.db.transaction(() => {
      if (s.accountByEmail(email)?.verified) throw fail(409, "emailExists");
      if (pauseLeft(registrations(email)[0]?.sent_ms) > 0) throw fail(429, "tooSoon");
      s.db.prepare("DELETE FROM registrations WHERE expires_ms < ?").run(s.now() - REGISTRATION_KEPT_MS);
      const code = Service.sixDigits();
      const expires = s.now() + VERIFY_CODE_MS;
      s.db
        .prepare("INSERT INTO registrations (email, password, code, expires_ms, sent_ms) VALUES (?, ?, ?, ?, ?)")
        .run(email, digest, code, expires, s.now());
      mailVerify(email, code, expires);
    })();

  /** A wrong code, or one too late: the answer, once the client's try is counted. */
  const refusedCode = (remote: string, spent: CodeRow | undefined): HttpError => {
    codeTries.wrong(remote);
    if (!spent) return fail(400, "codeWrong");
    // Spent by wrong tries: a new code is the way on, once one may be sent.
    if (spent.wrong >= CODE_ATTEMPTS) return tooMany("tooManyAttempts", pauseLeft(spent.sent_ms));
    return fail(400, "codeExpired");
  };

  /** A client that typed too many wrong codes waits, whatever it types now. */
  const checkCodeClient = (remote: string) => {
    const wait = codeTries.waitMs(remote);
    if (wait > 0) throw tooMany("tooManyAttempts", wait);
  };

  /** Checks a typed verification code against the address's live registrations; answers the one it belongs to. */
  const verifiedRegistration = (email: string, code: string, remote: string): Registration => {
    checkCodeClient(remote);
    const all = registrations(email);
    const live = all.filter(isLive);
    const match = live.find((r) => sameCode(code, r.code));
    if (match) return match;
    if (!live.length) throw refusedCode(remote, all[0]);
    // The code names no registration, so each live one loses a try: a stranger's guesses
    // spend codes, but never one sent afterwards.
    const used = s.db.prepare("UPDATE registrations SET wrong = wrong + 1 WHERE id = ?");
    for (const r of live) used.run(r.id);
    const after = registrations(email);
    throw refusedCode(remote, after.some(isLive) ? undefined : after[0]);
  };

  const resetRow = (email: string) =>
    s.db.prepare("SELECT code, expires_ms, sent_ms, wrong FROM codes WHERE email = ? AND purpose = 'reset'").get(email) as CodeRow | undefined;

  /** Checks a typed reset code; a match spends it. */
  const useResetCode = (email: string, code: string, remote: string) => {
    checkCodeClient(remote);
    const row = resetRow(email);
    if (!row || !isLive(row)) throw refusedCode(remote, row);
    if (!sameCode(code, row.code)) {
      s.db.prepare("UPDATE codes SET wrong = wrong + 1 WHERE email = ? AND purpose = 'reset'").run(email);
      const after = resetRow(email)!;
      throw refusedCode(remote, isLive(after) ? undefined : after);
    }
    s.db.prepare("DELETE FROM codes WHERE email = ? AND purpose = 'reset'").run(email);
  };

  return [
    {
      method: "POST",
      path: "auth/register/",
      open: true,
      handler: async ({ body }) => {
        const email = address(body);
        const pw = password(body, "password");
        if (s.accountByEmail(email)?.verified) throw fail(409, "emailExists");
        // Refused before the costly digest; checked again where it is stored.
        if (pauseLeft(registrations(email)[0]?.sent_ms) > 0) throw fail(429, "tooSoon");
        // Each registration keeps its own password: the code mailed for it activates that
        // one, so someone registering an address that is not theirs gets no working password.
        addRegistration(email, await hashPassword(pw));
        return { status: 201, body: { email, verification: "sent" } };
      },
    },
    {
      method: "POST",
      path: "auth/verify/resend/",
      open: true,
      handler: ({ body }) => {
        const email = address(body);
        // Nothing tells a stranger whether the address waits for verification.
        if (s.accountByEmail(email)?.verified) return { body: {} };
        s.db.transaction(() => {
          const newest = registrations(email)[0];
          if (!newest) return;
          if (pauseLeft(newest.sent_ms) > 0) throw fail(429, "tooSoon");
          // A new code for the newest registration, with tries of its own.
          const code = Service.sixDigits();
          const expires = s.now() + VERIFY_CODE_MS;
          s.db.prepare("UPDATE registrations SET code = ?, expires_ms = ?, sent_ms = ?, wrong = 0 WHERE id = ?").run(code, expires, s.now(), newest.id);
          mailVerify(email, code, expires);
        })();
        return { body: {} };
      },
    },
    {
      method: "POST",
      path: "auth/verify/",
      open: true,
      handler: ({ body, remote }) => {
        const email = canonicalEmail(body.str("email"));
        const code = typedCode(body);
        // Outside the transaction below: a wrong code stays counted.
        const reg = verifiedRegistration(email, code, remote);
        const account = s.db.transaction(() => {
          const existing = s.accountByEmail(email);
          if (existing?.verified) {
            s.db.prepare("DELETE FROM registrations WHERE email = ?").run(email);
            throw fail(409, "emailExists");
          }
          if (existing) s.db.prepare("UPDATE accounts SET password = ? WHERE id = ?").run(reg.password, existing.id);
          else s.db.prepare("INSERT INTO accounts (email, password, created) VALUES (?, ?, ?)").run(email, reg.password, s.iso());
          s.db.prepare("DELETE FROM registrations WHERE email = ?").run(email);
          const account = s.accountByEmail(email)!;
          s.activate(account);
          return account;
        })();
        return { body: { token: s.issueToken(account.id), email } };
      },
    },
    {
      method: "POST",
      path: "auth/login/",
      open: true,
      handler: async ({ body, remote }) => {
        const email = canonicalEmail(body.str("email"));
        const pw = body.str("password");
        // Counted before anything is awaited; unknown addresses are slowed down alike.
        const { waitMs } = signIns.begin(email, remote);
        if (waitMs > 0) throw tooMany("tooManyRequests", waitMs);
        const row = s.db.prepare("SELECT id, password, verified FROM accounts WHERE email = ?").get(email) as
          | { id: number; password: string; verified: number }
          | undefined;
        const ok = await verifyPassword(pw, row ? row.password : await decoyHash());
        if (!row || !ok) throw fail(400, "badCredentials");
        signIns.succeeded(email, remote);
        if (row.verified !== 1) throw fail(403, "emailUnverified");
        return { body: { token: s.issueToken(row.id), email } };
      },
    },
    {
      method: "POST",
      path: "auth/logout/",
      open: true,
      handler: ({ token }) => {
        const account = s.accountByToken(token);
        if (token) s.db.prepare("DELETE FROM tokens WHERE digest = ?").run(tokenDigest(token));
        return { body: { signed_out: account !== null } };
      },
    },
    {
      method: "POST",
      path: "auth/password/reset/",
      open: true,
      handler: ({ body }) => {
        const email = address(body);
        // Known or not, mailed now or held back by the resend pause: the same answer.
        if (!s.accountByEmail(email)) {
          s.log.write("reset-unknown", { email });
          return { body: {} };
        }
        s.db.transaction(() => {
          if (pauseLeft(resetRow(email)?.sent_ms) > 0) return;
          const code = Service.sixDigits();
          const expires = s.now() + RESET_CODE_MS;
          s.db
            .prepare("INSERT OR REPLACE INTO codes (email, purpose, code, expires_ms, sent_ms, wrong) VALUES (?, 'reset', ?, ?, ?, 0)")
            .run(email, code, expires, s.now());
          const link = `${s.portalBase}/reset/?email=${encodeURIComponent(email)}&code=${code}`;
          const mailed = s.log.mail("reset", email, { code, link, expires: new Date(expires).toISOString() });
          if (!mailed.sent) throw fail(502, "mailFailed");
        })();
        return { body: {} };
      },
    },
    {
      method: "POST",
      path: "auth/password/reset/confirm/",
      open: true,
      handler: async ({ body, remote }) => {
        const email = canonicalEmail(body.str("email"));
        const code = typedCode(body);
        const pw = password(body, "password");
        const account = s.accountByEmail(email);
        if (!account) {
          checkCodeClient(remote);
          throw refusedCode(remote, undefined);
        }
        // Spent before anything is awaited, so that the code works once.
        useResetCode(email, code, remote);
        await setPassword(account, pw);
        s.db.prepare("DELETE FROM tokens WHERE account_id = ?").run(account.id);
        // The code came through the mailbox, which is what verification proves.
        s.activate(account);
        return { body: { token: s.issueToken(account.id), email } };
      },
    },
    {
      method: "POST",
      path: "auth/password/change/",
      handler: async (call) => {
        const account = s.caller(call);
        const current = call.body.str("current_password");
        const next = password(call.body, "new_password");
        // A wrong current password counts as a failed sign-in: a stolen token guesses no faster.
        const { waitMs } = signIns.begin(account.email, call.remote);
        if (waitMs > 0) throw tooMany("tooManyRequests", waitMs);
        const row = s.db.prepare("SELECT password FROM accounts WHERE id = ?").get(account.id) as { password: string };
        if (!(await verifyPassword(current, row.password))) throw fail(400, "badCredentials");
        signIns.succeeded(account.email, call.remote);
        await setPassword(account, next);
        // Other sign-ins end; this one goes on.
        s.db.prepare("DELETE FROM tokens WHERE account_id = ? AND digest != ?").run(account.id, tokenDigest(call.token!));
        return { body: { changed: true } };
      },
    },
  ];

  async function setPassword(account: Account, pw: string) {
    const digest = await hashPassword(pw);
    s.db.prepare("UPDATE accounts SET password = ? WHERE id = ?").run(digest, account.id);
  }
}
