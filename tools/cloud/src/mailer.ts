// Messages to people (codes, reset links, invitations) as mail through an
// SMTP server, when one is set; without one they are only log lines.
import nodemailer from "nodemailer";
import type { Fields } from "./service_log.js";

/** Longest wait for the SMTP server at each step: a mail that cannot go is answered mailFailed. */
const SMTP_TIMEOUT_MS = 10_000;

export interface Mailer {
  send(kind: string, to: string, fields: Fields): Promise<void>;
  close(): void;
}

const str = (v: Fields[string]) => (v === undefined || v === null ? "" : String(v));

/** Subject and text of each kind of message the service sends. */
export function message(kind: string, f: Fields): { subject: string; text: string } {
  switch (kind) {
    case "verify":
      return {
        subject: "Your KALVERON Vuvi verification code",
        text: `Your verification code is ${str(f.code)}.\nType it in the application to finish creating your account. It works until ${str(f.expires)}.\n\nIf you did not ask for an account, ignore this message.\n`,
      };
    case "reset":
      return {
        subject: "Reset your KALVERON Vuvi password",
        text: `Your password reset code is ${str(f.code)}, or open this link to set a new password:\n${str(f.link)}\nIt works until ${str(f.expires)}.\n\nIf you did not ask for this, ignore this message; your password stays as it is.\n`,
      };
    case "invite":
      return {
        subject: `Invitation to ${str(f.name)}`,
        text: `${str(f.by)} invited you to the workspace ${str(f.name)} as ${str(f.role)}.\n${str(f.link)}\n`,
      };
    default:
      throw new Error(`no message of kind ${kind}`);
  }
}

/** smtp://[user:password@]host[:port] (STARTTLS when the server offers it) or smtps://... */
export function smtpMailer(url: string, from: string): Mailer {
  const transport = nodemailer.createTransport(url, {
    from,
    connectionTimeout: SMTP_TIMEOUT_MS,
    greetingTimeout: SMTP_TIMEOUT_MS,
    socketTimeout: SMTP_TIMEOUT_MS,
  } as nodemailer.TransportOptions);
  return {
    async send(kind, to, fields) {
      const { subject, text } = message(kind, fields);
      await transport.sendMail({ from, to, subject, text });
    },
    close: () => transport.close(),
  };
}
