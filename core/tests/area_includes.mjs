// The core's shape, checked: the command table and handlers (core/src) may
// include any area; an area includes only itself, `runtime` and `net`; `net`
// only itself and `runtime`; `runtime` only itself; and the public headers
// (core/include/vuvi) only each other. Exits 1 naming every include that breaks it.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const core = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const allowed = { runtime: ['runtime'], net: ['net', 'runtime'] };

function* files(dir) {
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name);
    if (statSync(full).isDirectory()) yield* files(full);
    else if (/\.(cpp|hpp|ipp)$/.test(name)) yield full;
  }
}

function includes(file) {
  return [...readFileSync(file, 'utf8').matchAll(/^#include "([^"]+)"/gm)].map((m) => m[1]);
}

const broken = [];
const src = path.join(core, 'src');
for (const file of files(src)) {
  const relative = path.relative(src, file);
  const area = relative.includes(path.sep) ? relative.split(path.sep)[0] : null;
  if (area === null) continue; // the command table and handlers
  const mayInclude = allowed[area] ?? [area, 'runtime', 'net'];
  for (const target of includes(file)) {
    const targetArea = target.includes('/') ? target.split('/')[0] : null;
    if (targetArea === 'vuvi') continue;
    if (targetArea === null || !mayInclude.includes(targetArea)) broken.push(`core/src/${relative}: ${target}`);
  }
}
const publicDir = path.join(core, 'include', 'vuvi');
for (const file of files(publicDir)) {
  for (const target of includes(file)) {
    if (!target.startsWith('vuvi/')) broken.push(`core/include/vuvi/${path.basename(file)}: ${target}`);
  }
}

if (broken.length > 0) {
  console.error(`includes across the core's areas that its shape does not allow:\n  ${broken.join('\n  ')}`);
  process.exit(1);
}
console.log('core includes follow the areas');
