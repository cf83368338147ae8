// Account calls: registration with an e-mailed code, sign-in, sign-out,
// password reset and change. Codes and links go to the service log.
import { timingSafeEqual } from "node:crypto";
import { badRequest, canonicalEmail, HttpError, isValidEmail, type Body } from "./input.js";
import { decoyHash, hashPassword, verifyPassword } from "./passwords.js";
import { Service, tokenDigest, type Account, type Route } from "./service.js";

export const VERIFY_CODE_MS = 15 * 60_000;
export const RESET_CODE_MS = 30 * 60_000;
/** Wrong tries a code survives; the next wrong one spends it. */
export const CODE_ATTEMPTS = 5;
/** Least time between two messages to the same address. */
export const RESEND_MS = 60_000;
const PASSWORD_MIN = 8;
const PASSWORD_MAX = 256;

type Purpose = "verify" | "reset";

interface CodeRow {
  code: string;
  expires_ms: number;
  sent_ms: number;
  attempts: number;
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
  const codeRow = (email: string, purpose: Purpose) =>
    s.db.prepare("SELECT code, expires_ms, sent_ms, attempts FROM codes WHERE email = ? AND purpose = ?").get(email, purpose) as
      | CodeRow
      | undefined;

  const throttle = (email: string, purpose: Purpose) => {
    const row = codeRow(email, purpose);
    if (row && s.now() - row.sent_ms < RESEND_MS) throw fail(429, "tooSoon");
  };

  /** Stores a fresh code and mails it; the mail failing takes the code back. */
  const sendCode = (email: string, purpose: Purpose) => {
    const code = Service.sixDigits();
    const lifetime = purpose === "verify" ? VERIFY_CODE_MS : RESET_CODE_MS;
    const expires = s.now() + lifetime;
    s.db
      .prepare("INSERT OR REPLACE INTO codes (email, purpose, code, expires_ms, sent_ms, attempts) VALUES (?, ?, ?, ?, ?, 0)")
      .run(email, purpose, code, expires, s.now());
    const extra =
      purpose === "reset"
        ? { link: `${s.portalBase}/reset/?email=${encodeURIComponent(email)}&code=${code}` }
        : {};
    const mailed = s.log.mail(purpose, email, { code, ...extra, expires: new Date(expires).toISOString() });
    if (!mailed.sent) {
      s.db.prepare("DELETE FROM codes WHERE email = ? AND purpose = ?").run(email, purpose);
      throw fail(502, "mailFailed");
    }
  };

  /** Checks a typed code; a match spends it. */
  const useCode = (email: string, purpose: Purpose, code: string) => {
    if (!/^\d{6}$/.test(code)) throw fail(400, "codeFormat");
    const row = codeRow(email, purpose);
    if (!row) throw fail(400, "codeWrong");
    if (row.attempts >= CODE_ATTEMPTS) throw fail(429, "tooManyAttempts");
    if (s.now() > row.expires_ms) throw fail(400, "codeExpired");
    if (!timingSafeEqual(Buffer.from(code), Buffer.from(row.code))) {
      s.db.prepare("UPDATE codes SET attempts = attempts + 1 WHERE email = ? AND purpose = ?").run(email, purpose);
      throw row.attempts + 1 >= CODE_ATTEMPTS ? fail(429, "tooManyAttempts") : fail(400, "codeWrong");
    }
    s.db.prepare("DELETE FROM codes WHERE email = ? AND purpose = ?").run(email, purpose);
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
        // Registering again before verifying replaces the password and sends a new code.
        if (existing) throttle(email, "verify");
        const digest = await hashPassword(pw);
        const again = s.accountByEmail(email);
        if (again?.verified) throw fail(409, "emailExists");
        if (again) s.db.prepare("UPDATE accounts SET password = ? WHERE id = ?").run(digest, again.id);
        else s.db.prepare("INSERT INTO accounts (email, password, created) VALUES (?, ?, ?)").run(email, digest, s.iso());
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
        if (account && !account.verified) {
          throttle(email, "verify");
          sendCode(email, "verify");
        }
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
      handler: async ({ body }) => {
        const email = canonicalEmail(body.str("email"));
        const pw = body.str("password");
        const row = s.db.prepare("SELECT id, password, verified FROM accounts WHERE email = ?").get(email) as
          | { id: number; password: string; verified: number }
          | undefined;
        const ok = await verifyPassword(pw, row ? row.password : await decoyHash());
        if (!row || !ok) throw fail(400, "badCredentials");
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
        throttle(email, "reset");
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
