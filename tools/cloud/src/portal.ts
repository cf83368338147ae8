// The few portal pages a person reaches from the service's messages and
// hand-offs: the sign-in page, a flight-records session, the password-reset
// form and the invitation landing page. Plain HTML, no scripts.
import type { Service } from "./service.js";

export interface Page {
  status: number;
  html: string;
}

type OpenCall = (path: string, body: Record<string, unknown>) => Promise<{ status: number; body: Record<string, unknown> }>;

const escape = (t: string) =>
  t.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);

function page(status: number, title: string, inner: string): Page {
  const html = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escape(title)} · KALVERON portal</title>
<style>body{font-family:sans-serif;max-width:36rem;margin:3rem auto;padding:0 1rem;color:#1f2937}
label,input,button{display:block;margin:.4rem 0}input{padding:.4rem;width:100%}.err{color:#b91c1c}</style></head>
<body><p><strong>KALVERON portal</strong> (local stand-in)</p><h1>${escape(title)}</h1>
${inner}</body></html>`;
  return { status, html };
}

const RESET_ERRORS: Record<string, string> = {
  codeFormat: "The link is damaged: its code is not six digits.",
  codeWrong: "This link is not valid. Ask for a new one from the sign-in page.",
  codeExpired: "This link has expired. Ask for a new one from the sign-in page.",
  tooManyAttempts: "Too many attempts. Ask for a new link from the sign-in page.",
  passwordWeak: "Use at least 8 characters.",
};

function resetForm(email: string, code: string, error = ""): Page {
  return page(
    error ? 400 : 200,
    "Set a new password",
    `${error ? `<p class="err">${escape(error)}</p>` : ""}
<form method="post">
<input type="hidden" name="email" value="${escape(email)}"><input type="hidden" name="code" value="${escape(code)}">
<p>For ${escape(email)}</p>
<label for="pw">New password</label><input id="pw" name="password" type="password" minlength="8" autocomplete="new-password" required>
<button type="submit">Set password</button></form>`,
  );
}

export async function portalPage(s: Service, method: string, path: string, query: URLSearchParams, body: string, open: OpenCall): Promise<Page> {
  if (method === "GET" && (path === "/" || path === "/login/"))
    return page(200, "Sign in", "<p>The portal's own pages are not part of this stand-in. Sign in through the application.</p>");

  if (method === "GET" && path === "/records/") {
    const row = await s.db.get<{ key_id: string; expires_ms: number; email: string }>(
      "SELECT r.key_id, r.expires_ms, a.email FROM records_sessions r JOIN accounts a ON a.id = r.account_id WHERE r.session = ?",
      query.get("session") ?? "",
    );
    if (!row || row.expires_ms < s.now()) return page(404, "Flight records", "<p>This link has expired or is not valid. Open the flight records again from the application.</p>");
    return page(200, "Flight records", `<p>Signed in as ${escape(row.email)}.</p><p>Client ${escape(row.key_id)}: no flight records are kept by this stand-in.</p>`);
  }

  if (method === "GET" && path === "/reset/") return resetForm(query.get("email") ?? "", query.get("code") ?? "");

  if (method === "POST" && path === "/reset/") {
    const form = new URLSearchParams(body);
    const email = form.get("email") ?? "";
    const code = form.get("code") ?? "";
    const answer = await open("auth/password/reset/confirm/", { email, code, password: form.get("password") ?? "" });
    if (answer.status >= 300) {
      const code_ = String(answer.body.error ?? "");
      return resetForm(email, code, RESET_ERRORS[code_] ?? code_);
    }
    return page(200, "Password changed", "<p>Your password is set. Sign in with it in the application.</p>");
  }

  if (method === "GET" && path === "/invite/") {
    const ws = await s.workspace(query.get("workspace") ?? "");
    const email = query.get("email") ?? "";
    if (!ws) return page(404, "Invitation", "<p>That workspace no longer exists.</p>");
    return page(
      200,
      `Join ${ws.name}`,
      `<p>Already have an account with ${escape(email)}? Sign in to the application and accept the invitation from its notifications.</p>
<p>No account yet? Create one with ${escape(email)} in the application: you join ${escape(ws.name)} as soon as the address is verified.</p>`,
    );
  }

  return page(404, "Not found", "<p>There is no such page.</p>");
}
