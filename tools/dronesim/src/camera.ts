// The camera picture: a small grey view from the drone, the horizon tilted by
// its roll and shifted by its pitch, the ground scrolling by its heading, a
// cross in the middle and the frame number as a bar code along the bottom.
// Served as single JPEG snapshots (/camera?t=) and as an MJPEG stream (/quality).
import type { ServerResponse } from "node:http";
import { encodeGrey } from "./jpeg.js";
import type { FlightState } from "./telemetry.js";

export const FRAME_WIDTH = 192;
export const FRAME_HEIGHT = 108;
export const STREAM_BOUNDARY = "vuviframe";
/** Frames per second of the stream. */
const STREAM_FPS = 10;
/** A stream ends by itself after this long, so a forgotten viewer cannot hold it for ever. */
const STREAM_LIMIT_MS = 10 * 60_000;

export function renderFrame(f: FlightState, frame: number): Buffer {
  const w = FRAME_WIDTH;
  const h = FRAME_HEIGHT;
  const px = new Uint8Array(w * h);
  const roll = (f.rollDeg * Math.PI) / 180;
  const sin = Math.sin(roll);
  const cos = Math.cos(roll);
  const horizon = h / 2 + f.pitchDeg * 2.2;
  const heading = (f.headingDeg * Math.PI) / 180;
  const scroll = frame * 0.8 * Math.max(0.5, f.speedMs / 4);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      // Screen point in the drone's level frame.
      const dx = x - w / 2;
      const dy = y - h / 2;
      const ly = dx * sin + dy * cos + h / 2;
      const lx = dx * cos - dy * sin;
      let v: number;
      if (ly < horizon) {
        v = 200 - Math.round(((horizon - ly) / h) * 90); // sky, brighter towards the horizon
      } else {
        const depth = Math.max(1, ly - horizon);
        const gx = (lx * 40) / depth;
        const gy = 400 / depth + scroll;
        const u = gx * Math.cos(heading) - gy * Math.sin(heading);
        const t = gx * Math.sin(heading) + gy * Math.cos(heading);
        const grid = (Math.floor(u / 12) + Math.floor(t / 12)) & 1;
        // Far away the fields blur into haze.
        const haze = Math.min(1, depth / 14);
        v = Math.round(95 - 25 * haze + (grid - 0.5) * 36 * haze - Math.min(20, depth / 4));
      }
      px[y * w + x] = v;
    }
  }
  // Cross in the middle.
  for (let i = -8; i <= 8; i++) {
    px[(h >> 1) * w + (w >> 1) + i] = 255;
    px[((h >> 1) + i) * w + (w >> 1)] = 255;
  }
  // Frame number, 16 bits, as white and black cells in the bottom rows.
  for (let b = 0; b < 16; b++) {
    const on = (frame >> (15 - b)) & 1;
    for (let y = h - 6; y < h - 1; y++) for (let x = 4 + b * 6; x < 9 + b * 6; x++) px[y * w + x] = on ? 250 : 10;
  }
  return encodeGrey(px, w, h, 70);
}

/**
 * Sends frames as multipart/x-mixed-replace until the viewer goes away, the
 * drone stops serving, or the stream's time is up. A viewer that reads slowly
 * misses frames instead of queueing them.
 */
export function streamFrames(res: ServerResponse, next: () => Buffer | null, onEnd: () => void): void {
  const started = performance.now();
  let waiting = false;
  const send = () => {
    if (res.destroyed) return stop();
    if (performance.now() - started > STREAM_LIMIT_MS) {
      res.end(`--${STREAM_BOUNDARY}--\r\n`);
      return stop();
    }
    if (waiting) return;
    const jpeg = next();
    if (jpeg === null) {
      res.end(`--${STREAM_BOUNDARY}--\r\n`);
      return stop();
    }
    const head = `--${STREAM_BOUNDARY}\r\nContent-Type: image/jpeg\r\nContent-Length: ${jpeg.length}\r\n\r\n`;
    const ok = res.write(Buffer.concat([Buffer.from(head), jpeg, Buffer.from("\r\n")]));
    if (!ok) {
      waiting = true;
      res.once("drain", () => (waiting = false));
    }
  };
  const timer = setInterval(send, 1000 / STREAM_FPS);
  let stopped = false;
  function stop() {
    if (stopped) return;
    stopped = true;
    clearInterval(timer);
    onEnd();
  }
  res.on("close", stop);
  send();
}
