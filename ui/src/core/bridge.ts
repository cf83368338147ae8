// The one door from the interface to Vuvi Core. The desktop host registers a
// WebKit script message handler named "vuvi" with reply: posting
// {cmd, args} returns a promise that the host always rejects with a tagged
// text, "answer\n" and the command's JSON text or "failure\n" and the core's
// English error text (see `postCommand`).

export const COMMAND_NAMES = [
  'discover_drone',
  'list_drones',
  'poll_drone',
  'read_settings',
  'read_setting_values',
  'write_settings',
  'copy_settings',
  'run_op',
  'pub_status',
  'sd_locked',
  'wait_sd_locked',
  'install_start',
  'install_progress',
  'install_devices',
  'install_default_device',
  'probe_modules',
  'open_module',
  'open_flight_records',
  'open_portal_link',
  'app_info',
  'restart_app',
] as const;

export type CommandName = (typeof COMMAND_NAMES)[number];

export type CommandArgs = Readonly<Record<string, unknown>>;

export interface CoreMessage {
  cmd: CommandName;
  args: CommandArgs;
}

export interface CoreMessageHandler {
  /** Settles with the command's outcome, as `postCommand` reads it. */
  postMessage(message: CoreMessage): Promise<string>;
}

/** Answer of `app_info`. */
export interface AppInfo {
  name: string;
  version: string;
  platform: string;
  store: boolean;
}

/** Text of every call made where the page runs without the core (a plain browser). */
export const NO_CORE_TEXT = 'Vuvi Core is not available';

/** A failed core call; `message` is the core's error text, unchanged. */
export class CoreError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CoreError';
  }
}

function coreHandler(): CoreMessageHandler | undefined {
  return globalThis.window?.webkit?.messageHandlers?.vuvi;
}

/** Whether the page runs inside the desktop program with its core. */
export function hasCore(): boolean {
  return coreHandler() !== undefined;
}

// WebKit may hand the rejection over as the bare text or wrapped in an Error
// (or DOMException) carrying it; either way the page sees only the text.
function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (typeof reason === 'object' && reason !== null && 'message' in reason) {
    const { message } = reason as { message: unknown };
    if (typeof message === 'string') return message;
  }
  return String(reason);
}

// The desktop host settles every message by rejecting it with a tagged text
// (answering with a script value could crash its engine): the answer's JSON
// text after ANSWER_TAG, the failure's text after FAILURE_TAG. Kept in step
// with desktop/page_reply.hpp.
const ANSWER_TAG = 'answer\n';
const FAILURE_TAG = 'failure\n';

function parseAnswer<T>(answer: unknown): T {
  // JSON text, so that member order survives the crossing.
  if (typeof answer === 'string') {
    try {
      return JSON.parse(answer) as T;
    } catch {
      // falls through to the error below
    }
  }
  throw new CoreError('Vuvi Core answered in an unexpected form');
}

/**
 * Posts one message and reads the outcome: the tagged texts above, a plain
 * resolution with JSON text, or any other rejection as a failure whose text
 * is kept. Shared by the core's and the host's handler.
 */
export async function postCommand<T>(post: () => Promise<unknown>): Promise<T> {
  let answer: unknown;
  try {
    answer = await post();
  } catch (reason) {
    const text = errorText(reason);
    if (text.startsWith(ANSWER_TAG)) return parseAnswer<T>(text.slice(ANSWER_TAG.length));
    throw new CoreError(text.startsWith(FAILURE_TAG) ? text.slice(FAILURE_TAG.length) : text);
  }
  return parseAnswer<T>(answer);
}

/** Calls one core command; rejects with a CoreError holding the core's text. */
export async function callCore<T>(name: CommandName, args: CommandArgs = {}): Promise<T> {
  // Looked up at every call, so a page never holds a stale handler.
  const handler = coreHandler();
  if (handler === undefined) throw new CoreError(NO_CORE_TEXT);
  return postCommand<T>(() => handler.postMessage({ cmd: name, args }));
}
