// The on-board web service on port 8080: telemetry, password state,
// settings and camera choice, password operations, the public address and the
// camera picture. While a password is set, every page but /pass/{digest}
// answers with the login page to a computer that has not given it.
import { renderFrame, streamFrames, STREAM_BOUNDARY } from "../camera.js";
import { LOGIN_PAGE_HTML } from "../forms.js";
import { parseAssignments } from "../settings.js";
import { html, json, text, type Reply, type RequestContext, type Route, type ServiceDefinition } from "./service.js";

const DIGEST = /^[0-9a-f]{32}$/;

function homePage(id: string): string {
  return `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Helmor ${id}</title></head>\n<body><h1>Helmor</h1><p>Drone ${id}</p>` +
    '<p><img src="/quality" alt="camera"></p></body></html>\n';
}

function wrongPasswordPage(): string {
  return LOGIN_PAGE_HTML.replace("<h1>Password required</h1>", "<h1>Password required</h1><p>Wrong password</p>");
}

function cameraOff(): Reply {
  return text("camera not streaming\n", 503);
}

/** A route that answers with the login page until this computer has given the password. */
function guarded(route: Route): Route {
  return {
    ...route,
    handle: (ctx: RequestContext, match) => (ctx.drone.allows(ctx.remote) ? route.handle(ctx, match) : html(LOGIN_PAGE_HTML)),
  };
}

const open: Route[] = [
  {
    path: /^\/pass\/([^/]*)$/,
    handle: ({ drone, remote }, m) => (drone.unlock(remote, m![1]!) ? text("ok\n") : html(wrongPasswordPage())),
  },
];

const protectedRoutes: Route[] = [
  { path: "/", handle: ({ drone }) => html(homePage(drone.id)) },
  { path: "/cpujson", handle: ({ drone }) => json(drone.cpuJson()) },
  {
    path: "/localrev",
    handle: ({ drone }) =>
      json({
        rev: drone.settingsRev,
        manage: { hash: drone.passwordHash, serial: drone.settings.get("manage.serial") ?? "", uuid: drone.settings.get("manage.uuid") ?? "" },
      }),
  },
  { path: "/locals", handle: ({ drone }) => text(drone.localsText()) },
  { path: "/camstate", handle: ({ drone }) => json(drone.camState()) },
  { path: "/localsettings", handle: ({ drone }) => ({ contentType: "application/json", body: drone.schemaText() }) },
  {
    path: "/setlocals",
    methods: ["POST"],
    handle: ({ drone, remote, body }) => {
      const textBody = body.toString("utf8");
      const parsed = parseAssignments(textBody);
      if ("error" in parsed) return text(`${parsed.error}\n`, 400);
      drone.writeSettings(parsed.entries, remote, textBody);
      return text("ok\n");
    },
  },
  {
    path: /^\/setcamid\/([^/]+)$/,
    handle: ({ drone, remote }, m) => {
      const r = drone.selectCamera(m![1]!, remote);
      return text(r.body, r.status);
    },
  },
  {
    path: /^\/setpass\/([^/]*)$/,
    handle: ({ drone, remote }, m) => {
      if (!DIGEST.test(m![1]!)) return text("bad password digest\n", 400);
      drone.setPassword(m![1]!, remote);
      return text("ok\n");
    },
  },
  {
    path: "/removepass",
    handle: ({ drone, remote }) => {
      drone.setPassword("", remote, "removepass");
      return text("ok\n");
    },
  },
  {
    path: "/pubaddr/start",
    handle: ({ drone, remote, query }) => {
      const ttl = query.get("ttl");
      drone.pub.note("start", ttl, remote, drone.nowMs());
      if (ttl === null || !/^\d{1,6}$/.test(ttl)) return text("bad ttl\n", 400);
      drone.pub.start(Number(ttl), drone.profile.pubaddr);
      return json(drone.pub.status(drone.profile.pubaddr));
    },
  },
  {
    path: "/pubaddr/stop",
    handle: ({ drone, remote }) => {
      drone.pub.note("stop", null, remote, drone.nowMs());
      drone.pub.stop();
      return json(drone.pub.status(drone.profile.pubaddr));
    },
  },
  { path: "/pubaddr/status", handle: ({ drone }) => json(drone.pub.status(drone.profile.pubaddr)) },
  {
    path: "/camera",
    handle: ({ drone, query }) => {
      if (!drone.profile.camera.valid) return cameraOff();
      const t = Number(query.get("t") ?? 0);
      return { contentType: "image/jpeg", headers: { "cache-control": "no-store" }, body: renderFrame(drone.flight(), Number.isFinite(t) ? t & 0xffff : 0) };
    },
  },
  {
    path: "/quality",
    handle: ({ drone }) => {
      if (!drone.profile.camera.valid) return cameraOff();
      let frame = 0;
      const next = () => (drone.profile.camera.valid ? renderFrame(drone.flight(), frame++ & 0xffff) : null);
      return {
        contentType: `multipart/x-mixed-replace; boundary=${STREAM_BOUNDARY}`,
        headers: { "cache-control": "no-store" },
        body: "",
        stream: (res) => streamFrames(res, next, () => undefined),
      };
    },
  },
];

export const webService: ServiceDefinition = {
  name: "web",
  routes: [...open, ...protectedRoutes.map(guarded)],
};
