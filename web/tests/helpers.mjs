// What the browser tests share: the native programs, the fixtures that make_page_fixtures writes,
// Debian's chromium driven by playwright-core, and the page opened from disk.
//
//   TAVIK_BUILD=build TAVIK_PAGE=build-web/tavik.html node --test web/tests/
//
// TAVIK_BUILD is a native build folder (tavik, tavik-info, make_page_fixtures); CHROMIUM names the
// browser when it is not chromium on PATH. Screenshots go next to the page, in screenshots/.

import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

export const build = resolve(process.env.TAVIK_BUILD ?? "build");
export const pagePath = resolve(process.env.TAVIK_PAGE ?? "build-web/tavik.html");
const modules = join(dirname(pagePath), "npm", "node_modules");
// The page's own npm packages, as npm ci put them in the build folder.
export const require = createRequire(join(modules, "package.json"));
const { chromium } = require("playwright-core");

export const fixtures = mkdtempSync(join(tmpdir(), "tavik-page-"));
export const shots = join(dirname(pagePath), "screenshots");
export let browser;

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const found = spawnSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]);
  return found.stdout.toString().trim();
}

// The fixtures and the browser, for a file's before(); tearDown() for its after().
export async function setUp() {
  execFileSync(join(build, "make_page_fixtures"), [fixtures]);
  mkdirSync(shots, { recursive: true });
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run"],
  });
}

export async function tearDown() {
  await browser?.close();
  rmSync(fixtures, { recursive: true, force: true });
}

// The native programs, run in the fixtures folder on names relative to it, so that their report
// names the files as the page does.
export function tavikInfo(...args) {
  const run = spawnSync(join(build, "tavik-info"), ["--json", ...args], { cwd: fixtures });
  return { status: run.status, report: JSON.parse(run.stdout.toString()) };
}

// tavik-info's text in a user's language, and its last line, the verdict.
export function tavikInfoText(lang, ...args) {
  const env = { ...process.env, LANG: lang === "ja" ? "ja_JP.UTF-8" : "en_US.UTF-8" };
  for (const name of ["LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"]) delete env[name];
  const run = spawnSync(join(build, "tavik-info"), args, { cwd: fixtures, env });
  return run.stdout.toString();
}

export const verdictOf = (text) => text.trimEnd().split("\n").pop();

// tavik --put's lines in English as the page shows them: all but the one that its copy is
// written with the refused files' sectors as they were, which the page says beside its download.
export const putLinesOnPage = (lines) =>
  lines.filter((line) => !line.startsWith("Its copy is written all the same"));

// The set's images as the page lists them, each with its size, in reading order.
export const listedFiles = (page) => page.locator("#files ol.order .file-name").allTextContents();

export function tavikFiles(...names) {
  const out = mkdtempSync(join(fixtures, "native-"));
  spawnSync(join(build, "tavik"), names.map((name) => join(fixtures, name)), { cwd: out });
  const files = {};
  for (const name of readdirSync(out).sort()) files[name] = new Uint8Array(readFileSync(join(out, name)));
  rmSync(out, { recursive: true });
  return files;
}

// Every line start of the text the page shows, as { text, at }: the text node's words and the
// index of the character that begins a line.
export function lineStarts(page) {
  return page.evaluate(() => {
    const starts = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent;
      let lastTop = null;
      for (let i = 0; i < text.length; ++i) {
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = range.getClientRects()[0];
        if (!box || box.width === 0) continue;
        if (lastTop !== null && box.top > lastTop + box.height / 2) starts.push({ text, at: i });
        lastTop = box.top;
      }
    }
    return starts;
  });
}

// Nothing may stand wider than a phone's screen: the widest element's right edge, in CSS pixels.
export const widest = (page) => page.evaluate(() => {
  let right = document.documentElement.scrollWidth;
  for (const node of document.querySelectorAll("body *")) {
    const box = node.getBoundingClientRect();
    if (box.width > 0) right = Math.max(right, box.right);
  }
  return right;
});

// A fresh page; touch gives a phone's touch screen, for taps.
export async function openPage({ width = 1280, height = 900, locale = "en-US", touch = false } = {}) {
  const context = await browser.newContext({
    viewport: { width, height },
    locale,
    acceptDownloads: true,
    deviceScaleFactor: 1,
    hasTouch: touch,
  });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(pathToFileURL(pagePath).href);
  page.on("request", (request) => requests.push(request.url()));
  return { context, page, requests, errors };
}

// Waits until the page has read what it was given, and says how that ended.
export async function settled(page) {
  await page.waitForFunction(() => ["done", "failed"].includes(document.body.dataset.state),
                             null, { timeout: 60000 });
  return page.evaluate(() => document.body.dataset.state);
}

// Gives the page the files through its file input (paths in the fixtures folder, or files as
// { name, mimeType, buffer }) and waits for the verdict.
export async function drop(page, names) {
  await page.setInputFiles("#pick", names.map((name) => (typeof name === "string" ? join(fixtures, name) : name)));
  return settled(page);
}
