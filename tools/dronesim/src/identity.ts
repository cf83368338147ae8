// A drone's identity key and the ways an agent may write it at /hkey.
import { createHash } from "node:crypto";

export const KEY_FORMS = ["plain", "upper-newline", "padded", "short", "long", "bad-char", "html", "empty"] as const;
export type KeyForm = (typeof KEY_FORMS)[number];

export const KEY_PATTERN = /^[0-9a-f]{32}$/;

/** A stable key for a drone that the scenario gives none, so runs are repeatable. */
export function keyFromId(id: string): string {
  return createHash("sha256").update(`dronesim:${id}`).digest("hex").slice(0, 32);
}

export const PASSWORD_PAGE_HTML =
  "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n" +
  '<body><form method="post" action="/login"><input type="password" name="p"><button>Sign in</button></form></body></html>\n';

/** The /hkey body for a key in the given form. */
export function hkeyBody(key: string, form: KeyForm): string {
  switch (form) {
    case "plain":
      return key;
    case "upper-newline":
      return key.toUpperCase() + "\n";
    case "padded":
      return `  ${key}\r\n`;
    case "short":
      return key.slice(0, 31);
    case "long":
      return key + key[0];
    case "bad-char":
      return key.slice(0, 31) + "g";
    case "html":
      return PASSWORD_PAGE_HTML;
    case "empty":
      return "";
  }
}

/** Whether a body, trimmed, is a key a client would accept. */
export function isValidKeyBody(body: string): boolean {
  return /^[0-9a-fA-F]{32}$/.test(body.trim());
}
