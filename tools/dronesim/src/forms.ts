// Malformed forms of a drone's answer, made from the answer it would give:
// the login page where JSON is expected, members of the wrong type, null
// members, a member given twice, text after the document, half a document.
// They apply to any path, so the live telemetry can be broken the same way
// as a settings read. Two hostile forms replace the answer whatever it was:
// a 1 MiB object of 100,000 members and a listing of 100,000 networks.
export const BODY_FORMS = [
  "html",
  "wrong-types",
  "nulls",
  "null-lists",
  "duplicate-member",
  "trailing-garbage",
  "not-object",
  "leading-space",
  "half",
  "wide-object",
  "many-networks",
] as const;
export type BodyForm = (typeof BODY_FORMS)[number];

export const LOGIN_PAGE_HTML =
  "\n<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Drone login</title></head>\n" +
  "<body><h1>Password required</h1>\n" +
  '<form onsubmit="location.href=\'/pass/\'+md5(this.p.value);return false"><input type="password" name="p" autofocus><button>Unlock</button></form>\n' +
  "</body></html>\n";

/** The same value with the other JSON type: numbers become text, text a number, and so on. */
function retyped(v: unknown): unknown {
  if (typeof v === "number") return String(v);
  if (typeof v === "string") return v.length;
  if (typeof v === "boolean") return v ? 1 : 0;
  if (Array.isArray(v)) return v.map((x) => String(x)).join(",");
  if (v === null) return false;
  return JSON.stringify(v);
}

function members(doc: Record<string, unknown>, only: string[] | undefined): string[] {
  return Object.keys(doc).filter((k) => only === undefined || only.includes(k));
}

export type FormResult = { body: Buffer; contentType?: string } | { error: string };

/** Members of the wide object and networks of the long listing. */
export const HOSTILE_COUNT = 100_000;
const WIDE_OBJECT_BYTES = 1024 * 1024;

let wideObject: Buffer | undefined;
let manyNetworks: Buffer | undefined;

/** {"0":0,"1":0,…} with 100,000 members, padded with white space to 1 MiB. */
export function wideObjectBody(): Buffer {
  if (!wideObject) {
    const members = Array.from({ length: HOSTILE_COUNT }, (_, i) => `"${i}":0`).join(",");
    wideObject = Buffer.from(`{${members}}`.padEnd(WIDE_OBJECT_BYTES, " "));
  }
  return wideObject;
}

/** 100,000 interfaces, each with an address in a /30 of its own (10.0.0.0 upwards). */
export function manyNetworksBody(): Buffer {
  if (!manyNetworks) {
    const lines: string[] = [];
    for (let i = 0; i < HOSTILE_COUNT; i++) {
      const a = 4 * i;
      lines.push(`tun${i}: flags=4305<UP,POINTOPOINT,RUNNING>  mtu 1500`);
      lines.push(`        inet 10.${(a >> 16) & 255}.${(a >> 8) & 255}.${(a & 255) + 1}  netmask 255.255.255.252`);
    }
    manyNetworks = Buffer.from(lines.join("\n") + "\n");
  }
  return manyNetworks;
}

/** Applies a form to an answer body. JSON forms need a JSON body; `only` limits them to some members. */
export function applyForm(form: BodyForm, body: Buffer, only?: string[]): FormResult {
  switch (form) {
    case "html":
      return { body: Buffer.from(LOGIN_PAGE_HTML), contentType: "text/html; charset=utf-8" };
    case "leading-space":
      return { body: Buffer.concat([Buffer.from(" \r\n\t"), body]) };
    case "half":
      return { body: body.subarray(0, Math.floor(body.length / 2)) };
    case "trailing-garbage":
      return { body: Buffer.concat([Buffer.from(body.toString("utf8").trimEnd()), Buffer.from(" x\n")]) };
    case "wide-object":
      return { body: wideObjectBody(), contentType: "application/json" };
    case "many-networks":
      return { body: manyNetworksBody(), contentType: "text/plain; charset=utf-8" };
  }
  let doc: unknown;
  try {
    doc = JSON.parse(body.toString("utf8"));
  } catch {
    return { error: `form "${form}" needs a JSON answer` };
  }
  if (form === "not-object") {
    return { body: Buffer.from(JSON.stringify(Array.isArray(doc) ? { items: doc } : [doc]) + "\n") };
  }
  if (Array.isArray(doc)) {
    // A list: its items take the form (/devices).
    const items = doc.map((x) => (form === "wrong-types" ? retyped(x) : form === "nulls" ? null : x));
    if (form === "duplicate-member" || form === "null-lists") return { error: `form "${form}" needs a JSON object` };
    return { body: Buffer.from(JSON.stringify(items) + "\n") };
  }
  if (typeof doc !== "object" || doc === null) return { error: `form "${form}" needs a JSON object or list` };
  const o = doc as Record<string, unknown>;
  const picked = members(o, only);
  switch (form) {
    case "wrong-types":
      for (const k of picked) o[k] = retyped(o[k]);
      break;
    case "nulls":
      for (const k of picked) if (!Array.isArray(o[k])) o[k] = null;
      break;
    case "null-lists":
      for (const k of picked) if (Array.isArray(o[k])) o[k] = null;
      break;
    case "duplicate-member": {
      const twice = only ? picked : picked.slice(0, 1);
      if (twice.length === 0) return { error: 'form "duplicate-member" found no member to repeat' };
      const text = JSON.stringify(o);
      const extra = twice.map((k) => `${JSON.stringify(k)}:${JSON.stringify(o[k])}`).join(",");
      return { body: Buffer.from(text === "{}" ? `{${extra},${extra}}\n` : `${text.slice(0, -1)},${extra}}\n`) };
    }
  }
  return { body: Buffer.from(JSON.stringify(o) + "\n") };
}
