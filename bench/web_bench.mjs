// Times the page's work in headless chromium: from the files given to its file input to the
// verdict shown and to the zip ready for download, as the page measures them, over several runs,
// each in a fresh tab. In the same turns it times the floor: a page that hands the same files to
// a worker and takes its answer, and does nothing else. Prints one line: the median milliseconds
// to the verdict, to the zip and of the floor, the largest peak resident memory of the tab's
// renderer process in KiB, the largest WebAssembly memory in KiB, and the page's size in KiB.
//
//   node bench/web_bench.mjs PAGE.html RUNS [--maps] FILE...
//   node bench/web_bench.mjs --make-zips FOLDER COUNT
//
// --maps opens every sector map and waits for it to be drawn. --make-zips writes COUNT zips,
// each of four entries of 64 MiB of zeros, deflated to about 64 KB each.
// playwright-core and fflate are taken from the page build's npm folder; CHROMIUM names the
// browser when it is not chromium on PATH.

import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const npm = (page) => createRequire(join(dirname(page), "npm", "node_modules", "package.json"));

if (process.argv[2] === "--make-zips") {
  const [folder, count] = process.argv.slice(3);
  const { zipSync } = npm(join(root, "build-web", "tavik.html"))("fflate");
  const zeros = new Uint8Array(64 * 1024 * 1024);
  const zip = zipSync({ "a.d88": zeros, "b.d88": zeros, "c.d88": zeros, "d.d88": zeros }, { level: 9 });
  for (let i = 0; i < Number(count); ++i) writeFileSync(join(folder, `zeros${i}.zip`), zip);
  process.exit(0);
}

const [pagePath, runsText, ...rest] = process.argv.slice(2);
const openMaps = rest[0] === "--maps";
const files = (openMaps ? rest.slice(1) : rest).map((file) => resolve(file));
const page = resolve(pagePath);
const { chromium } = npm(page)("playwright-core");
const executablePath = process.env.CHROMIUM ||
  spawnSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).stdout.toString().trim();

// The floor: the files handed to a worker made as the page makes its own, each read whole once,
// as the page must read what tavik-info reads, and the worker's answer.
const floorFolder = mkdtempSync(join(tmpdir(), "tavik-floor-"));
const floorPage = join(floorFolder, "floor.html");
writeFileSync(floorPage, `<!doctype html><meta charset="utf-8"><input type="file" id="pick" multiple>
<script>
const source = "self.onmessage = ({ data }) => { const reader = new FileReaderSync(); " +
  "for (const file of data.files) if (file.size <= 32 * 1024 * 1024) reader.readAsArrayBuffer(file); " +
  "self.postMessage({ files: data.files.length }); }; self.postMessage({ ready: true });";
const worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
worker.onmessage = ({ data }) => {
  if (data.ready) {
    document.body.dataset.worker = "ready";
    return;
  }
  window.tavikTimings.zipReady = performance.now();
  document.body.dataset.state = "done";
};
document.getElementById("pick").addEventListener("change", (event) => {
  window.tavikTimings = { started: performance.now() };
  worker.postMessage({ kind: "run", files: [...event.target.files] });
});
</script>`);

// The peak resident memory of a process, from the kernel's own count.
function peakKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] ?? 0);
}

const browser = await chromium.launch({
  executablePath,
  args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--no-first-run"],
});
const cdp = await browser.newBrowserCDPSession();

async function renderersPeak() {
  let peak = 0;
  const { processInfo } = await cdp.send("SystemInfo.getProcessInfo");
  for (const process of processInfo.filter((info) => info.type === "renderer")) {
    try {
      peak = Math.max(peak, peakKiB(process.id));
    } catch {
      // A renderer that has gone already.
    }
  }
  return peak;
}

// One run of a page in a fresh tab: its timings, and the tab's peak memory.
async function runOnce(url, maps) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.goto(url);
  // As a user would, the files are given once the page is ready for them: its worker started.
  await tab.waitForFunction(() => document.body.dataset.worker === "ready", null, { timeout: 60000 });
  await tab.setInputFiles("#pick", files);
  await tab.waitForFunction(() => document.body.dataset.state === "done", null, { timeout: 300000 });
  if (maps) {
    await tab.evaluate(() => { for (const details of document.querySelectorAll("details.map")) details.open = true; });
    await tab.waitForFunction(() => document.querySelectorAll("details.map:not([data-drawn])").length === 0,
                              null, { timeout: 300000 });
  }
  const timings = await tab.evaluate(() => window.tavikTimings);
  const peak = await renderersPeak();
  await context.close();
  return { timings, peak };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 === 1 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};

const verdicts = [];
const zips = [];
const floors = [];
let peak = 0;
let wasm = 0;
for (let run = 0; run < Number(runsText) + 1; ++run) {
  const measured = await runOnce(pathToFileURL(page).href, openMaps);
  const floor = await runOnce(pathToFileURL(floorPage).href, false);
  peak = Math.max(peak, measured.peak);
  wasm = Math.max(wasm, measured.timings.wasmMemory ?? 0);
  // The first run warms the browser up and is not counted.
  if (run === 0) continue;
  verdicts.push(measured.timings.verdict - measured.timings.started);
  zips.push(measured.timings.zipReady - measured.timings.started);
  floors.push(floor.timings.zipReady - floor.timings.started);
}
await browser.close();
rmSync(floorFolder, { recursive: true, force: true });
console.log(`${median(verdicts).toFixed(2)} ${median(zips).toFixed(2)} ${median(floors).toFixed(2)} ${peak} ` +
            `${Math.round(wasm / 1024)} ${(statSync(page).size / 1024).toFixed(1)}`);
