import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Tile hosts of the two map services the interface draws from.
const MAP_TILE_ORIGINS = ['https://tiles.openfreemap.org', 'https://server.arcgisonline.com'];

// What the web view may load: scripts and everything unlisted only from the
// bundle; images also from plain-HTTP hosts (drone cameras) and the tile
// services; connections to the loopback stand-ins and any HTTPS origin (the
// cloud service). Drone traffic goes through the core, never the page.
const CONTENT_POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  `img-src 'self' asset: data: blob: http: ${MAP_TILE_ORIGINS.join(' ')}`,
  "style-src 'self' 'unsafe-inline'",
  "font-src 'self' data:",
  "connect-src 'self' http://127.0.0.1:* http://localhost:* https:",
  "base-uri 'self'",
  "form-action 'self'",
].join('; ');

// Only the built bundle carries the policy: the dev server injects inline
// scripts for hot reload that it would block. It goes right after the charset
// so that it governs every script and style the page loads.
function contentPolicy(): Plugin {
  const anchor = '<meta charset="UTF-8" />';
  const tag = `<meta http-equiv="Content-Security-Policy" content="${CONTENT_POLICY}" />`;
  return {
    name: 'vuvi-content-policy',
    apply: 'build',
    transformIndexHtml(html) {
      if (!html.includes(anchor)) throw new Error(`index.html lost its ${anchor}`);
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
