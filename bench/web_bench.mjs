// Times the page's work in headless chromium: from the files given to its file input to the zip
// ready for download, as the page measures it, over several runs, each in a fresh tab. Prints one
// line: the median milliseconds, the largest peak resident memory of the tab's renderer process
// in KiB, the largest WebAssembly memory in KiB, and the page's size in KiB.
//
//   node bench/web_bench.mjs PAGE.html RUNS FILE.d88...
//
// playwright-core is taken from the page build's npm folder; CHROMIUM names the browser when it is
// not chromium on PATH.

import { spawnSync } from "node:child_process";
import { readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [pagePath, runsText, ...files] = process.argv.slice(2);
const page = resolve(pagePath);
const { chromium } = createRequire(join(dirname(page), "npm", "node_modules", "package.json"))("playwright-core");
const executablePath = process.env.CHROMIUM ||
  spawnSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).stdout.toString().trim();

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
const times = [];
let peak = 0;
let wasm = 0;
for (let run = 0; run < Number(runsText) + 1; ++run) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.goto(pathToFileURL(page).href);
  await tab.setInputFiles("#pick", files.map((file) => resolve(file)));
  await tab.waitForFunction(() => document.body.dataset.state === "done", null, { timeout: 120000 });
  const timings = await tab.evaluate(() => window.tavikTimings);
  const { processInfo } = await cdp.send("SystemInfo.getProcessInfo");
  for (const process of processInfo.filter((info) => info.type === "renderer")) {
    try {
      peak = Math.max(peak, peakKiB(process.id));
    } catch {
      // A renderer that has gone already.
    }
  }
  wasm = Math.max(wasm, timings.wasmMemory);
  // The first run warms the browser up and is not counted.
  if (run > 0) times.push(timings.zipReady - timings.started);
  await context.close();
}
await browser.close();
times.sort((a, b) => a - b);
const median = times.length % 2 === 1 ? times[(times.length - 1) / 2]
                                      : (times[times.length / 2 - 1] + times[times.length / 2]) / 2;
console.log(`${median.toFixed(2)} ${peak} ${Math.round(wasm / 1024)} ${(statSync(page).size / 1024).toFixed(1)}`);
