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
    s.db.all<Registration>("SELECT id, password, code, expires_ms, sent_ms, wrong FROM registrations WHERE email = ? ORDER BY sent_ms DESC, id DESC", email);
  /** Changes to one address's registrations and codes queue up, whichever process serves them. */
  const byAddress = (email: string) => ({ lock: [`address ${email}`] });
  const isLive = (c: CodeRow) => s.now() <= c.expires_ms && c.wrong < CODE_ATTEMPTS;
  /** How long until another message may go to the address, after one sent at `sentMs`. */
  const pauseLeft = (sentMs: number | undefined) => (sentMs === undefined ? 0 : Math.max(0, sentMs + RESEND_MS - s.now()));

  // Mailed inside the transaction that stores the code, so that a mail that cannot go stores nothing.
  const mailVerify = async (email: string, code: string, expires: number) => {
    const mailed = await s.log.mail("verify", email, { code, expires: new Date(expires).toISOString() });
    if (!mailed.sent) throw fail(502, "mailFailed");
  };

  /**
   * Stores a registration with its own password and code and mails the code,
   * checking the resend pause in the same transaction, queued per address,
   * so that registrations side by side (through any process) send one code.
   * The mail failing stores nothing.
   */
  const addRegistration = (email: string, digest: string) =>
    s.db.transaction(async () => {
      if ((await s.accountByEmail(email))?.verified) throw fail(409, "emailExists");
      if (pauseLeft((await registrations(email))[0]?.sent_ms) > 0) throw fail(429, "tooSoon");
      await s.db.run("DELETE FROM registrations WHERE expires_ms < ?", s.now() - REGISTRATION_KEPT_MS);
      const code = Service.sixDigits();
      const expires = s.now() + VERIFY_CODE_MS;
      await s.db.run("INSERT INTO registrations (email, password, code, expires_ms, sent_ms) VALUES (?, ?, ?, ?, ?)", email, digest, code, expires, s.now());
      await mailVerify(email, code, expires);
    }, byAddress(email));

  /** A wrong code, or one too late: the answer, once the client's try is counted. */
  const refusedCode = async (remote: string, spent: CodeRow | undefined): Promise<HttpError> => {
    await codeTries.wrong(remote);
    if (!spent) return fail(400, "codeWrong");
    // Spent by wrong tries: a new code is the way on, once one may be sent.
    if (spent.wrong >= CODE_ATTEMPTS) return tooMany("tooManyAttempts", pauseLeft(spent.sent_ms));
    return fail(400, "codeExpired");
  };

  /** A client that typed too many wrong codes waits, whatever it types now. */
  const checkCodeClient = async (remote: string) => {
    const wait = await codeTries.waitMs(remote);
    if (wait > 0) throw tooMany("tooManyAttempts", wait);
  };

  /** Checks a typed verification code against the address's live registrations; answers the one it belongs to. */
  const verifiedRegistration = async (email: string, code: string, remote: string): Promise<Registration> => {
    await checkCodeClient(remote);
    const refused = await s.db.transaction(async () => {
      const all = await registrations(email);
      const live = all.filter(isLive);
      const match = live.find((r) => sameCode(code, r.code));
      if (match) return match;
      if (!live.length) return { spent: all[0] };
      // The code names no registration, so each live one loses a try: a stranger's guesses
      // spend codes, but never one sent afterwards.
      for (const r of live) await s.db.run("UPDATE registrations SET wrong = wrong + 1 WHERE id = ?", r.id);
      const after = await registrations(email);
      return { spent: after.some(isLive) ? undefined : after[0] };
    }, byAddress(email));
    if ("password" in refused) return refused;
    throw await refusedCode(remote, refused.spent);
  };

  const resetRow = (email: string) =>
    s.db.get<CodeRow>("SELECT code, expires_ms, sent_ms, wrong FROM codes WHERE email = ? AND purpose = 'reset'", email);

  /** Checks a typed reset code; a match spends it, in the same transaction, so that it works once. */
  const useResetCode = async (email: string, code: string, remote: string) => {
    await checkCodeClient(remote);
    const refused = await s.db.transaction(async () => {
      const row = await resetRow(email);
      if (!row || !isLive(row)) return { spent: row };
      if (!sameCode(code, row.code)) {
        await s.db.run("UPDATE codes SET wrong = wrong + 1 WHERE email = ? AND purpose = 'reset'", email);
        const after = (await resetRow(email))!;
        return { spent: isLive(after) ? undefined : after };
      }
      await s.db.run("DELETE FROM codes WHERE email = ? AND purpose = 'reset'", email);
      return null;
    }, byAddress(email));
    if (refused) throw await refusedCode(remote, refused.spent);
  };

  return [
    {
      method: "POST",
      path: "auth/register/",
      open: true,
      handler: async ({ body }) => {
        const email = address(body);
        const pw = password(body, "password");
        if ((await s.accountByEmail(email))?.verified) throw fail(409, "emailExists");
        // Refused before the costly digest; checked again where it is stored.
        if (pauseLeft((await registrations(email))[0]?.sent_ms) > 0) throw fail(429, "tooSoon");
        // Each registration keeps its own password: the code mailed for it activates that
        // one, so someone registering an address that is not theirs gets no working password.
        await addRegistration(email, await hashPassword(pw));
        return { status: 201, body: { email, verification: "sent" } };
      },
    },
    {
      method: "POST",
      path: "auth/verify/resend/",
      open: true,
      handler: async ({ body }) => {
        const email = address(body);
        // Nothing tells a stranger whether the address waits for verification.
        if ((await s.accountByEmail(email))?.verified) return { body: {} };
        await s.db.transaction(async () => {
          const newest = (await registrations(email))[0];
          if (!newest) return;
          if (pauseLeft(newest.sent_ms) > 0) throw fail(429, "tooSoon");
          // A new code for the newest registration, with tries of its own.
          const code = Service.sixDigits();
          const expires = s.now() + VERIFY_CODE_MS;
          await s.db.run("UPDATE registrations SET code = ?, expires_ms = ?, sent_ms = ?, wrong = 0 WHERE id = ?", code, expires, s.now(), newest.id);
          await mailVerify(email, code, expires);
        }, byAddress(email));
        return { body: {} };
      },
    },
    {
      method: "POST",
      path: "auth/verify/",
      open: true,
      handler: async ({ body, remote }) => {
        const email = canonicalEmail(body.str("email"));
        const code = typedCode(body);
        // Outside the transaction below: a wrong code stays counted.
        const reg = await verifiedRegistration(email, code, remote);
        const verified = await s.db.transaction(async () => {
          const existing = await s.accountByEmail(email);
          if (existing?.verified) {
            await s.db.run("DELETE FROM registrations WHERE email = ?", email);
            throw fail(409, "emailExists");
          }
          // The registration may have gone meanwhile (verified through another process).
          if (!(await s.db.get("SELECT 1 FROM registrations WHERE id = ?", reg.id))) return null;
          if (existing) await s.db.run("UPDATE accounts SET password = ? WHERE id = ?", reg.password, existing.id);
          else await s.db.run("INSERT INTO accounts (email, password, created) VALUES (?, ?, ?)", email, reg.password, s.iso());
          await s.db.run("DELETE FROM registrations WHERE email = ?", email);
          const account = (await s.accountByEmail(email))!;
          await s.activate(account);
          return account;
        }, byAddress(email));
        if (!verified) throw fail(409, "emailExists");
        return { body: { token: await s.issueToken(verified.id), email } };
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
        const { waitMs } = await signIns.begin(email, remote);
        if (waitMs > 0) throw tooMany("tooManyRequests", waitMs);
        const row = await s.db.get<{ id: number; password: string; verified: number }>("SELECT id, password, verified FROM accounts WHERE email = ?", email);
        const ok = await verifyPassword(pw, row ? row.password : await decoyHash());
        if (!row || !ok) throw fail(400, "badCredentials");
        await signIns.succeeded(email, remote);
        if (row.verified !== 1) throw fail(403, "emailUnverified");
        return { body: { token: await s.issueToken(row.id), email } };
      },
    },
    {
      method: "POST",
      path: "auth/logout/",
      open: true,
      handler: async ({ token }) => {
        const account = await s.accountByToken(token);
        if (token) await s.db.run("DELETE FROM tokens WHERE digest = ?", tokenDigest(token));
        return { body: { signed_out: account !== null } };
      },
    },
    {
      method: "POST",
      path: "auth/password/reset/",
      open: true,
      handler: async ({ body }) => {
        const email = address(body);
        // Known or not, mailed now or held back by the resend pause: the same answer.
        if (!(await s.accountByEmail(email))) {
          s.log.write("reset-unknown", { email });
          return { body: {} };
        }
        await s.db.transaction(async () => {
          if (pauseLeft((await resetRow(email))?.sent_ms) > 0) return;
          const code = Service.sixDigits();
          const expires = s.now() + RESET_CODE_MS;
          await s.db.run(
            `INSERT INTO codes (email, purpose, code, expires_ms, sent_ms, wrong) VALUES (?, 'reset', ?, ?, ?, 0)
             ON CONFLICT (email, purpose) DO UPDATE SET code = excluded.code, expires_ms = excluded.expires_ms, sent_ms = excluded.sent_ms, wrong = 0`,
            email,
            code,
            expires,
            s.now(),
          );
          const link = `${s.portalBase}/reset/?email=${encodeURIComponent(email)}&code=${code}`;
          const mailed = await s.log.mail("reset", email, { code, link, expires: new Date(expires).toISOString() });
          if (!mailed.sent) throw fail(502, "mailFailed");
        }, byAddress(email));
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
        const account = await s.accountByEmail(email);
        if (!account) {
          await checkCodeClient(remote);
          throw await refusedCode(remote, undefined);
        }
        // Spent before the new password is set, so that the code works once.
        await useResetCode(email, code, remote);
        await setPassword(account, pw);
        await s.db.run("DELETE FROM tokens WHERE account_id = ?", account.id);
        // The code came through the mailbox, which is what verification proves.
        await s.activate(account);
        return { body: { token: await s.issueToken(account.id), email } };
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
        const { waitMs } = await signIns.begin(account.email, call.remote);
        if (waitMs > 0) throw tooMany("tooManyRequests", waitMs);
        const row = (await s.db.get<{ password: string }>("SELECT password FROM accounts WHERE id = ?", account.id))!;
        if (!(await verifyPassword(current, row.password))) throw fail(400, "badCredentials");
        await signIns.succeeded(account.email, call.remote);
        await setPassword(account, next);
        // Other sign-ins end; this one goes on.
        await s.db.run("DELETE FROM tokens WHERE account_id = ? AND digest != ?", account.id, tokenDigest(call.token!));
        return { body: { changed: true } };
      },
    },
  ];

  async function setPassword(account: Account, pw: string) {
    const digest = await hashPassword(pw);
    await s.db.run("UPDATE accounts SET password = ? WHERE id = ?", digest, account.id);
  }
}
