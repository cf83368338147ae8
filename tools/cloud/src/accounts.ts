// Account calls: registration with an e-mailed code, sign-in, sign-out,
// password reset and change. Codes and links go to the service log.
import { timingSafeEqual } from "node:crypto";
import { badRequest, canonicalEmail, HttpError, isValidEmail, tooMany, type Body } from "./input.js";
import { decoyHash, hashPassword, verifyPassword } from "./passwords.js";
import { Service, tokenDigest, type Account, type Route } from "./service.js";
import { SignInThrottle } from "./throttle.js";

export const VERIFY_CODE_MS = 15 * 60_000;
export const RESET_CODE_MS = 30 * 60_000;
/** Wrong codes an address may type for one purpose; the last of them spends the live code. */
export const CODE_ATTEMPTS = 5;
/** How long wrong codes are counted, from the first of them: the tries come back only after it. */
export const CODE_TRIES_MS = 15 * 60_000;
/** Least time between two messages to the same address. */
export const RESEND_MS = 60_000;
const PASSWORD_MIN = 8;
const PASSWORD_MAX = 256;

type Purpose = "verify" | "reset";

interface CodeRow {
  code: string;
  expires_ms: number;
  sent_ms: number;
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

export function accountRoutes(s: Service): Route[] {
  const signIns = new SignInThrottle(s.now);

  const codeRow = (email: string, purpose: Purpose) =>
    s.db.prepare("SELECT code, expires_ms, sent_ms FROM codes WHERE email = ? AND purpose = ?").get(email, purpose) as CodeRow | undefined;

  /**
   * Checks the resend pause, stores a fresh code and mails it, all in one
   * step with nothing awaited in between, so that requests side by side send
   * one code. The mail failing puts the previous code back.
   */
  const sendCode = (email: string, purpose: Purpose) =>
    s.db.transaction(() => {
      const previous = codeRow(email, purpose);
      if (previous && s.now() - previous.sent_ms < RESEND_MS) throw fail(429, "tooSoon");
      const code = Service.sixDigits();
      const expires = s.now() + (purpose === "verify" ? VERIFY_CODE_MS : RESET_CODE_MS);
      s.db
        .prepare("INSERT OR REPLACE INTO codes (email, purpose, code, expires_ms, sent_ms) VALUES (?, ?, ?, ?, ?)")
        .run(email, purpose, code, expires, s.now());
      const extra = purpose === "reset" ? { link: `${s.portalBase}/reset/?email=${encodeURIComponent(email)}&code=${code}` } : {};
      const mailed = s.log.mail(purpose, email, { code, ...extra, expires: new Date(expires).toISOString() });
      if (!mailed.sent) throw fail(502, "mailFailed");
    })();

  /** When the wrong tries of an address and purpose run out, how long until they come back; 0 while some are left. */
  const lockedMs = (email: string, purpose: Purpose) => {
    const row = s.db.prepare("SELECT wrong, since_ms FROM code_tries WHERE email = ? AND purpose = ?").get(email, purpose) as
      | { wrong: number; since_ms: number }
      | undefined;
    if (!row || row.wrong < CODE_ATTEMPTS) return 0;
    return Math.max(0, row.since_ms + CODE_TRIES_MS - s.now());
  };

  /** Counts a wrong code; returns the wrong tries so far. */
  const countWrong = (email: string, purpose: Purpose): number => {
    const now = s.now();
    s.db
      .prepare(
        `INSERT INTO code_tries (email, purpose, wrong, since_ms) VALUES (?, ?, 1, ?)
         ON CONFLICT (email, purpose) DO UPDATE SET
           wrong = CASE WHEN ? - since_ms >= ? THEN 1 ELSE wrong + 1 END,
           since_ms = CASE WHEN ? - since_ms >= ? THEN ? ELSE since_ms END`,
      )
      .run(email, purpose, now, now, CODE_TRIES_MS, now, CODE_TRIES_MS, now);
    return s.db.prepare("SELECT wrong FROM code_tries WHERE email = ? AND purpose = ?").pluck().get(email, purpose) as number;
  };

  /** Checks a typed code; a match spends it. */
  const useCode = (email: string, purpose: Purpose, code: string) => {
    if (!/^\d{6}$/.test(code)) throw fail(400, "codeFormat");
    const locked = lockedMs(email, purpose);
    if (locked > 0) throw tooMany("tooManyAttempts", locked);
    const row = codeRow(email, purpose);
    if (!row) throw fail(400, "codeWrong");
    if (s.now() > row.expires_ms) throw fail(400, "codeExpired");
    if (!timingSafeEqual(Buffer.from(code), Buffer.from(row.code))) {
      if (countWrong(email, purpose) < CODE_ATTEMPTS) throw fail(400, "codeWrong");
      // The last wrong try spends the code (kept, lapsed, for the resend pause).
      s.db.prepare("UPDATE codes SET expires_ms = 0 WHERE email = ? AND purpose = ?").run(email, purpose);
      throw tooMany("tooManyAttempts", lockedMs(email, purpose));
    }
    s.db.prepare("DELETE FROM codes WHERE email = ? AND purpose = ?").run(email, purpose);
    s.db.prepare("DELETE FROM code_tries WHERE email = ? AND purpose = ?").run(email, purpose);
  };

  return [
    {
      method: "POST",
      path: "auth/register/",
      open: true,
      handler: async ({ body }) => {
        const email = address(body);
        const pw = password(body, "password");
        const existing = s.accountByEmail(email);
        if (existing?.verified) throw fail(409, "emailExists");
        // An account keeps the password it was made with: registering an address that
        // waits for verification only sends its code again, so a stranger cannot set it.
        if (!existing) {
          const digest = await hashPassword(pw);
          // A registration of the same address that finished hashing first made the account.
          s.db.prepare("INSERT OR IGNORE INTO accounts (email, password, created) VALUES (?, ?, ?)").run(email, digest, s.iso());
          if (s.accountByEmail(email)?.verified) throw fail(409, "emailExists");
        }
        sendCode(email, "verify");
        return { status: 201, body: { email, verification: "sent" } };
      },
    },
    {
      method: "POST",
      path: "auth/verify/resend/",
      open: true,
      handler: ({ body }) => {
        const email = address(body);
        const account = s.accountByEmail(email);
        // Nothing tells a stranger whether the address has an account.
        if (account && !account.verified) sendCode(email, "verify");
        return { body: {} };
      },
    },
    {
      method: "POST",
      path: "auth/verify/",
      open: true,
      handler: ({ body }) => {
        const email = canonicalEmail(body.str("email"));
        const code = body.str("code").trim();
        const account = s.accountByEmail(email);
        if (!/^\d{6}$/.test(code)) throw fail(400, "codeFormat");
        if (!account) throw fail(400, "codeWrong");
        useCode(email, "verify", code);
        s.activate(account);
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
        const account = s.accountByEmail(email);
        if (!account) {
          s.log.write("reset-unknown", { email });
          return { body: {} };
        }
        sendCode(email, "reset");
        return { body: {} };
      },
    },
    {
      method: "POST",
      path: "auth/password/reset/confirm/",
      open: true,
      handler: async ({ body }) => {
        const email = canonicalEmail(body.str("email"));
        const code = body.str("code").trim();
        const pw = password(body, "password");
        const account = s.accountByEmail(email);
        if (!/^\d{6}$/.test(code)) throw fail(400, "codeFormat");
        if (!account) throw fail(400, "codeWrong");
        useCode(email, "reset", code);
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
        const row = s.db.prepare("SELECT password FROM accounts WHERE id = ?").get(account.id) as { password: string };
        if (!(await verifyPassword(current, row.password))) throw fail(400, "badCredentials");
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
