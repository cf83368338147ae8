import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Tile hosts of the two map services the interface draws from.
const MAP_TILE_ORIGINS = ['https://tiles.openfreemap.org', 'https://server.arcgisonline.com'];

// The origin of the cloud service the bundle calls (the setting
// cloud_config.ts reads, with its fallback); anything a policy cannot name
// stops the build.
function cloudOrigin(configured: unknown): string {
  const text = (typeof configured === 'string' ? configured : '').trim().replace(/\/+$/, '');
  const origin = new URL(text === '' ? 'http://127.0.0.1:8731' : text).origin;
  if (!/^https?:\/\/[a-z0-9.-]+(:\d+)?$/.test(origin)) throw new Error(`no content policy can name the cloud origin ${origin}`);
  return origin;
}

// What the web view may load: scripts and everything unlisted only from the
// bundle; images also from the drones' camera (port 8080 of any host) and the
// tile services; connections only to the cloud service and the tile services.
// Drone traffic goes through the core, never the page.
function contentPolicyText(cloudBaseUrl: unknown): string {
  return [
    "default-src 'self'",
    "script-src 'self'",
    `img-src 'self' asset: data: blob: http://*:8080 ${MAP_TILE_ORIGINS.join(' ')}`,
    "style-src 'self' 'unsafe-inline'",
    "font-src 'self' data:",
    `connect-src 'self' ${cloudOrigin(cloudBaseUrl)} ${MAP_TILE_ORIGINS.join(' ')}`,
    "base-uri 'self'",
    "form-action 'self'",
  ].join('; ');
}

// Only the built bundle carries the policy: the dev server injects inline
// scripts for hot reload that it would block. It goes right after the charset
// so that it governs every script and style the page loads.
function contentPolicy(): Plugin {
  const anchor = '<meta charset="UTF-8" />';
  let cloudBaseUrl: unknown;
  return {
    name: 'vuvi-content-policy',
    apply: 'build',
    configResolved(config) {
      cloudBaseUrl = config.env.VITE_CLOUD_BASE_URL; // what import.meta.env holds
    },
    transformIndexHtml(html) {
      if (!html.includes(anchor)) throw new Error(`index.html lost its ${anchor}`);
      const tag = `<meta http-equiv="Content-Security-Policy" content="${contentPolicyText(cloudBaseUrl)}" />`;
      return html.replace(anchor, `${anchor}\n    ${tag}`);
    },
  };
}

export default defineConfig({
  // Relative URLs: the desktop serves the bundle from its own scheme.
  base: './',
  plugins: [react(), contentPolicy()],
  build: {
    // The bundle is compiled into the program; stable names keep its
    // resource list readable and nothing is cached across versions anyway.
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/[name].js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // Page-level tests render the whole overview; a busy two-core machine needs more than the default 5 s.
    testTimeout: 20_000,
  },
});
