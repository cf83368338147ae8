// The drone agent on port 5050: identity key, network interfaces, SD card
// lock (a change takes a reboot), power, liveness and build installation.
import { renderIfconfig } from "../ifconfig.js";
import { json, text, type RequestContext, type ServiceDefinition } from "./service.js";

/** The query text as it arrived, before any decoding. */
function rawQuery(ctx: RequestContext): string {
  return ctx.rawUrl.includes("?") ? ctx.rawUrl.slice(ctx.rawUrl.indexOf("?") + 1) : "";
}

export const agentService: ServiceDefinition = {
  name: "agent",
  routes: [
    {
      path: "/hkey",
      handle: ({ drone }) => {
        const body = drone.hkeyBody();
        // An agent that writes a login page says so in its content type too.
        return drone.keyForm === "html" ? { contentType: "text/html; charset=utf-8", body } : text(body);
      },
    },
    {
      path: "/ifconfig",
      handle: ({ drone }) => text(renderIfconfig(drone.hkey, drone.interfaces(), drone.config.ifconfig, drone.uptimeS())),
    },
    { path: "/ping", handle: () => text("pong\n") },
    { path: "/getlock", handle: ({ drone }) => text(drone.sdLocked ? "1\n" : "0\n") },
    {
      path: /^\/(lock|unlock)$/,
      handle: ({ drone, remote }, m) => {
        drone.requestSdLock(m![1] === "lock", remote);
        return { ...text("ok, rebooting\n"), after: () => drone.reboot(m![1]!) };
      },
    },
    {
      path: "/reboot",
      handle: ({ drone }) => ({ ...text("ok, rebooting\n"), after: () => drone.reboot("reboot") }),
    },
    {
      path: "/shutdown",
      handle: ({ drone }) => ({ ...text("ok, shutting down\n"), after: () => drone.shutdown("shutdown") }),
    },
    { path: "/devices", handle: ({ drone }) => json(drone.profile.install.devices) },
    {
      path: "/download/",
      handle: (ctx) => {
        const r = ctx.drone.startInstall({
          key: ctx.query.get("KEY") ?? "",
          device: ctx.query.get("device") ?? "",
          rawQuery: rawQuery(ctx),
          remote: ctx.remote,
        });
        return text(r.body, r.status);
      },
    },
    { path: "/progress", handle: ({ drone }) => text(drone.install.progress()) },
  ],
};
