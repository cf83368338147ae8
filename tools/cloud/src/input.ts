// Errors that become answers, and readers for JSON bodies and query strings
// that refuse wrong member types with a message naming the member.

export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    readonly extra: Record<string, unknown> = {},
    /** Answer headers, such as Retry-After. */
    readonly headers: Record<string, string> = {},
  ) {
    super(code);
  }
}

/** 429 with the whole seconds to wait in Retry-After. */
export function tooMany(code: string, waitMs: number): HttpError {
  return new HttpError(429, code, {}, { "Retry-After": String(Math.max(1, Math.ceil(waitMs / 1000))) });
}

/** 400 for a request whose shape is wrong (missing member, wrong type, malformed JSON). */
export const badRequest = (message: string) => new HttpError(400, message);
/** 422 for a well-formed request whose values are refused. */
export const unprocessable = (message: string) => new HttpError(422, message);
export const forbidden = () => new HttpError(403, "forbidden");
export const notAuthorised = () => new HttpError(401, "not authorised");

const HKEY = /^[0-9a-f]{32}$/;

export function isHkey(text: string): boolean {
  return HKEY.test(text);
}

/** The address check the interface uses: something@something.xx, no spaces. */
export function isValidEmail(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/.test(text.trim());
}

export function canonicalEmail(text: string): string {
  return text.trim().toLowerCase();
}

export class Body {
  constructor(private readonly o: Record<string, unknown>) {}

  static parse(text: string): Body {
    if (text.trim() === "") return new Body({});
    let value: unknown;
    try {
      value = JSON.parse(text);
    } catch (e) {
      throw badRequest(`malformed JSON: ${(e as Error).message}`);
    }
    if (typeof value !== "object" || value === null || Array.isArray(value)) throw badRequest("the body must be a JSON object");
    return new Body(value as Record<string, unknown>);
  }

  has(name: string): boolean {
    return this.o[name] !== undefined && this.o[name] !== null;
  }

  str(name: string): string {
    const v = this.o[name];
    if (v === undefined || v === null) throw badRequest(`${name} is missing`);
    if (typeof v !== "string") throw badRequest(`${name} must be text`);
    return v;
  }

  optStr(name: string): string | undefined {
    return this.has(name) ? this.str(name) : undefined;
  }

  bool(name: string): boolean {
    const v = this.o[name];
    if (v === undefined || v === null) throw badRequest(`${name} is missing`);
    if (typeof v !== "boolean") throw badRequest(`${name} must be true or false`);
    return v;
  }

  strList(name: string): string[] | undefined {
    const v = this.o[name];
    if (v === undefined || v === null) return undefined;
    if (!Array.isArray(v) || !v.every((x) => typeof x === "string")) throw badRequest(`${name} must be a list of texts`);
    return v as string[];
  }

  /** Identifiers that the service hands out as numbers; accepted as numbers or numeric texts. */
  idList(name: string): number[] | undefined {
    const v = this.o[name];
    if (v === undefined || v === null) return undefined;
    if (!Array.isArray(v)) throw badRequest(`${name} must be a list of identifiers`);
    return v.map((x) => {
      const n = typeof x === "number" ? x : typeof x === "string" && /^\d+$/.test(x) ? Number(x) : NaN;
      if (!Number.isSafeInteger(n) || n < 0) throw badRequest(`${name} must be a list of identifiers`);
      return n;
    });
  }

  object(name: string): Record<string, unknown> {
    const v = this.o[name];
    if (v === undefined || v === null) throw badRequest(`${name} is missing`);
    if (typeof v !== "object" || Array.isArray(v)) throw badRequest(`${name} must be an object`);
    return v as Record<string, unknown>;
  }
}

export class Query {
  constructor(private readonly params: URLSearchParams) {}

  optStr(name: string): string | undefined {
    const v = this.params.get(name);
    return v === null || v === "" ? undefined : v;
  }

  limit(name: string, fallback: number, max: number): number {
    const v = this.params.get(name);
    if (v === null || v === "") return fallback;
    if (!/^\d+$/.test(v) || Number(v) < 1 || Number(v) > max) throw badRequest(`${name} must be a whole number from 1 to ${max}`);
    return Number(v);
  }

  /** A comma-joined list; empty pieces are left out. */
  list(name: string): string[] | undefined {
    const v = this.params.get(name);
    if (v === null || v.trim() === "") return undefined;
    return v
      .split(",")
      .map((s) => s.trim())
      .filter((s) => s !== "");
  }
}
