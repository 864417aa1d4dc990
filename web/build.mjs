// Builds tavik.html, one file that works opened from disk: the page's modules bundled by esbuild,
// the worker with the WebAssembly module inside it, and the style sheet, all inlined.
//
//   node build.mjs path/to/tavik_core.mjs path/to/tavik.html path/to/node_modules
//
// The node_modules folder is the one that npm ci made from package-lock.json: esbuild and fflate.

import { readFile, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const [core, out, modules] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const npm = createRequire(join(modules, "package.json"));
const { build } = npm("esbuild");
const { deflateSync } = npm("fflate");

async function bundle(entry, options) {
  const result = await build({
    entryPoints: [join(here, entry)],
    bundle: true,
    format: "iife",
    minify: true,
    write: false,
    legalComments: "none",
    target: "es2020",
    logLevel: "warning",
    nodePaths: [modules],
    ...options,
  });
  return result.outputFiles[0].text;
}

// The WebAssembly is built for speed, and carried deflated: a third of its size, inflated by the
// worker in a few milliseconds while the page waits for files.
const wasm = deflateSync(await readFile(core.replace(/\.mjs$/, ".wasm")), { level: 9 });
const worker = await bundle("worker.js", {
  alias: { "tavik-core": core },
  define: { TAVIK_WASM_DEFLATED_BASE64: JSON.stringify(Buffer.from(wasm).toString("base64")) },
  // The module is an ES module that looks for its folder; in the worker it needs none.
  logOverride: { "empty-import-meta": "silent" },
});
const page = await bundle("main.js", { define: { TAVIK_WORKER_SOURCE: JSON.stringify(worker) } });
const style = await readFile(join(here, "style.css"), "utf8");
const template = await readFile(join(here, "tavik.html"), "utf8");

// Inline text must not close its element early.
for (const [what, text, closer] of [["script", page, "</script"], ["style", style, "</style"]]) {
  if (text.toLowerCase().includes(closer)) throw new Error(`the ${what} holds ${closer}`);
}
const html = template.replace("<!-- style -->", () => `<style>${style}</style>`)
                     .replace("<!-- script -->", () => `<script>${page}</script>`);
await writeFile(out, html);
console.log(`${out}: ${(Buffer.byteLength(html) / 1024).toFixed(1)} KiB`);
