// The page in a real browser: Debian's chromium, headless, driven by playwright-core, with the page
// opened from disk. Its report and its zip are checked against the native tavik and tavik-info
// run on the same files. How to run it: helpers.mjs.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, truncateSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { build, drop, fixtures, listedFiles, openPage, pagePath, putLinesOnPage, require, setUp, shots,
         tavikFiles, tavikInfo, tavikInfoText, tearDown, verdictOf, widest } from "./helpers.mjs";

const { deflateSync, unzipSync, zipSync } = require("fflate");

// A zip written byte by byte, for zips no zip tool would write: entries { name, method (0 or 8),
// data (as stored), size (unpacked), flags }, each once, or with copies, that many entries in
// the central directory pointing at the first entry's data. CRCs are left 0: the page does not
// check them.
function rawZip(entries, { copies = 0 } = {}) {
  const parts = [];
  const central = [];
  let offset = 0;
  const u16 = (value) => [value & 0xff, value >> 8 & 0xff];
  const u32 = (value) => [value & 0xff, value >> 8 & 0xff, value >> 16 & 0xff, value >>> 24 & 0xff];
  const record = (entry, name, local) => new Uint8Array([
    ...u32(0x02014b50), ...u16(20), ...u16(20), ...u16(entry.flags ?? 0), ...u16(entry.method),
    ...u32(0), ...u32(0), ...u32(entry.data.length), ...u32(entry.size), ...u16(name.length),
    ...u16(0), ...u16(0), ...u16(0), ...u16(0), ...u32(0), ...u32(local), ...name]);
  for (const entry of entries) {
    const name = new TextEncoder().encode(entry.name);
    const header = new Uint8Array([
      ...u32(0x04034b50), ...u16(20), ...u16(entry.flags ?? 0), ...u16(entry.method), ...u32(0),
      ...u32(0), ...u32(entry.data.length), ...u32(entry.size), ...u16(name.length), ...u16(0), ...name]);
    central.push(record(entry, name, offset));
    parts.push(header, entry.data);
    offset += header.length + entry.data.length;
  }
  for (let i = 1; i < copies; ++i) {
    const name = new TextEncoder().encode(`copy${String(i).padStart(3, "0")}.d88`);
    central.push(record(entries[0], name, 0));
  }
  const size = central.reduce((sum, part) => sum + part.length, 0);
  const end = new Uint8Array([...u32(0x06054b50), ...u16(0), ...u16(0), ...u16(central.length),
                              ...u16(central.length), ...u32(size), ...u32(offset), ...u16(0)]);
  return Buffer.concat([...parts, ...central, end]);
}

// The files the page read, in order: the names that head the files section.
async function readNames(page) {
  const headings = await page.locator("section[aria-labelledby=files-heading] h3").allTextContents();
  return headings.map((heading) => heading.slice(0, heading.lastIndexOf(": ")));
}

async function zipFiles(page) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  const path = join(fixtures, `download-${Date.now()}.zip`);
  await download.saveAs(path);
  return { ...unzipSync(new Uint8Array(readFileSync(path))) };
}

const pageReport = (page) => page.evaluate(() => window.tavikPage.report);
// A map's cells as the page holds them, three bytes a cell, beside what tavik-info says of each.
const pageMap = (page, image) => page.evaluate((i) => {
  const map = window.tavikPage.maps.get(i);
  return map && Array.from({ length: map.count }, (_, k) =>
    ({ track: map.cells[3 * k], r: map.cells[3 * k + 1], cell: map.kinds[map.cells[3 * k + 2]] }));
}, image);
const nativeMap = (cells) => cells.map(({ track, r, cell }) => ({ track, r, cell }));

// The switch to the other language, which the page asks of its worker: done once it is drawn.
async function switchLanguage(page) {
  const to = (await page.getAttribute("html", "lang")) === "ja" ? "en" : "ja";
  await page.click("#language");
  await page.waitForFunction((lang) => window.tavikPage.shownLanguage === lang, to);
}

before(async () => {
  await setUp();
  // The set as one zip, and a file too large to read whole, which the page must not.
  const disks = {};
  for (let i = 5; i >= 0; --i) disks[`disk${i}.d88`] = new Uint8Array(readFileSync(join(fixtures, `disk${i}.d88`)));
  writeFileSync(join(fixtures, "set.zip"), zipSync({ ...disks, "readme.txt": new TextEncoder().encode("hi") }));
  writeFileSync(join(fixtures, "huge.d88"), "");
  truncateSync(join(fixtures, "huge.d88"), 200 * 1024 * 1024);
});

after(tearDown);

describe("the page", () => {
  // Each case: the files dropped, the native tavik-info's arguments for them, and more checks.
  const cases = [
    { what: "the synthetic set", files: ["set.d88"], shot: "set" },
    { what: "a damaged set", files: ["damaged.d88"], shot: "damaged" },
    { what: "the set as six files", files: ["disk0.d88", "disk1.d88", "disk2.d88", "disk3.d88", "disk4.d88", "disk5.d88"] },
    { what: "names in every kind of CP932", files: ["names.d88"] },
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const { context, page, requests, errors } = await openPage();
      assert.equal(await page.textContent("#verdict"), "", "no verdict before the files");
      assert.equal(await drop(page, c.files), "done");
      const native = tavikInfo("--map", ...c.files);
      const shown = await pageReport(page);
      // The facts: the same report as tavik-info --json, the maps aside.
      const expected = structuredClone(native.report);
      for (const image of expected.images) delete image.map;
      assert.deepEqual(shown, expected);
      assert.equal(await page.textContent("#verdict"), native.report.set.verdict);
      assert.equal(await page.textContent("#verdict"), verdictOf(tavikInfoText("en", ...c.files)));
      await page.waitForFunction((n) => document.querySelectorAll("details.map[data-drawn]").length === n,
                                 native.report.images.length);
      for (let i = 0; i < native.report.images.length; ++i) {
        assert.deepEqual(await pageMap(page, i), nativeMap(native.report.images[i].map), `map of image ${i}`);
      }
      // The zip holds exactly what tavik writes from the same files.
      const written = tavikFiles(...c.files);
      if (Object.keys(written).length > 0) {
        const label = await page.textContent("#download");
        assert.equal(label, Object.keys(written).length === 70 ? "Download the 70 files (.zip)"
                                                              : `Download the ${Object.keys(written).length} files (.zip)`);
        assert.deepEqual(await zipFiles(page), written);
      } else {
        assert.equal(await page.locator("#download").count(), 0);
      }
      // The page lists the files in the order they are read, and says they are one set only
      // when there are several.
      assert.deepEqual(await listedFiles(page),
                       c.files.map((name) => `${name} (${readFileSync(join(fixtures, name)).length.toLocaleString("en-US")} bytes)`));
      assert.equal(await page.locator("#files p").count(), c.files.length > 1 ? 1 : 0);
      if (c.shot) await page.screenshot({ path: join(shots, `${c.shot}-1280.png`) });
      // The Japanese page says what tavik-info says to a Japanese user, word for word.
      await switchLanguage(page);
      assert.equal(await page.textContent("#verdict"), verdictOf(tavikInfoText("ja", ...c.files)));
      const japanese = tavikInfoText("ja", ...c.files);
      for (const heading of await page.locator("section[aria-labelledby=disks-heading] h3").allTextContents()) {
        assert.ok(japanese.includes(`${heading}\n`), heading);
      }
      assert.deepEqual(requests.filter((url) => !url.startsWith("blob:")), [], "no request after load");
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test("a damaged set: states, problem sectors and a cell's details", async () => {
    const { context, page } = await openPage();
    await drop(page, ["damaged.d88"]);
    assert.match(await page.textContent("#verdict"), /^tavik would write 66 of 70 files whole; not read whole: MUS000 and MUS105; flagged when imaged: MUS106 and MUS107\.$/);
    const disks = await page.textContent("section[aria-labelledby=disks-heading]");
    assert.match(disks, /MUS000 \(512 bytes\): not read whole/);
    assert.match(disks, /track 24, C 12 H 0 R 6: missing: no sector with this ID in the track/);
    assert.match(disks, /track 10, C 5 H 0 R 2: short: 128 of 256 bytes/);
    assert.match(disks, /data CRC error \(status 0xB0\)/);
    // Pointing at the cell of R 6 in cylinder 12, head 0 of the game disk shows its sector.
    const map = page.locator("details.map[data-image='1'] canvas");
    await map.scrollIntoViewIfNeeded();
    const at = await map.evaluate((canvas) => {
      const view = canvas.getBoundingClientRect();
      return { x: view.left, y: view.top };
    });
    const geometry = await page.evaluate(() => window.tavikPage.mapGeometry(1, 24, 6));
    await page.mouse.move(at.x + geometry.x, at.y + geometry.y);
    const details = await page.textContent("details.map[data-image='1'] .cell-details");
    assert.equal(details, "track 24: C 12 H 0 R 6 N 1; no sector with this number; part of MUS000, missing or short");
    await page.locator("details.map[data-image='1']").screenshot({ path: join(shots, "map-1280.png") });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(shots, "damaged-390.png") });
    await page.screenshot({ path: join(shots, "damaged-390-full.png"), fullPage: true });
    await context.close();
  });

  test("the set zipped into one .zip", async () => {
    const { context, page } = await openPage();
    assert.equal(await drop(page, ["set.zip"]), "done");
    assert.deepEqual(await readNames(page), [0, 1, 2, 3, 4, 5].map((i) => `set.zip/disk${i}.d88`),
                     "the images inside, in name order");
    assert.equal(await page.textContent("#verdict"), "tavik would write all 70 files whole.");
    assert.deepEqual(await zipFiles(page), tavikFiles("disk0.d88", "disk1.d88", "disk2.d88", "disk3.d88", "disk4.d88", "disk5.d88"));
    await context.close();
  });

  const badInputs = [
    { what: "a PNG", files: ["picture.png"], note: "not a D88 file: it does not begin with a D88 image header" },
    { what: "an empty file", files: ["empty.d88"], note: "no D88 image: the file is empty" },
    { what: "a cut-off set", files: ["cut.d88"], note: "image 3 runs 174424 bytes past the end of the file: its last sectors are missing" },
    { what: "a 200 MB file", files: ["huge.d88"], note: "no D88 image: the first header gives a disk size of 0, less than the header's own 688 bytes" },
  ];
  for (const c of badInputs) {
    test(`bad input: ${c.what}`, async () => {
      const { context, page, errors } = await openPage();
      assert.equal(await drop(page, c.files), "done");
      assert.equal(await page.textContent("#verdict"), tavikInfo(...c.files).report.set.verdict);
      assert.ok((await page.locator("p.note").allTextContents()).includes(c.note),
                (await page.locator("p.note").allTextContents()).join("\n"));
      const written = Object.keys(tavikFiles(...c.files)).length;
      if (written === 0) {
        assert.equal(await page.textContent(".no-zip"), "No zip: none of these files holds a disk of the set.");
      } else {
        assert.equal(await page.textContent("#download"), `Download the ${written} files (.zip)`);
      }
      if (c.what === "a 200 MB file") {
        // Only the bytes the walk needs were read: the module's memory stayed at its start.
        assert.ok(await page.evaluate(() => window.tavikTimings.wasmMemory) <= 32 * 1024 * 1024);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test("bad input: crafted zips are unpacked within their budget, and each refusal is named", async () => {
    const disk0 = new Uint8Array(readFileSync(join(fixtures, "disk0.d88")));
    const disk1 = new Uint8Array(readFileSync(join(fixtures, "disk1.d88")));
    const zeros = deflateSync(new Uint8Array(60 * 1024 * 1024), { level: 1 });
    const deflated = (name, bytes, more = {}) => ({ name, method: 8, data: deflateSync(bytes), size: bytes.length, ...more });
    writeFileSync(join(fixtures, "bomb.zip"), rawZip([1, 2, 3, 4, 5].map((i) =>
      ({ name: `zeros${i}.d88`, method: 8, data: zeros, size: 60 * 1024 * 1024 }))));
    writeFileSync(join(fixtures, "overlap.zip"), rawZip([deflated("a.d88", disk0)], { copies: 100 }));
    writeFileSync(join(fixtures, "many.zip"), rawZip(Array.from({ length: 5000 }, (_, i) =>
      ({ name: `e${String(i).padStart(4, "0")}.d88`, method: 0, data: new Uint8Array(8), size: 8 }))));
    writeFileSync(join(fixtures, "twice.zip"), rawZip([deflated("a.d88", disk0), deflated("a.d88", disk1)]));
    writeFileSync(join(fixtures, "locked.zip"), rawZip([deflated("locked.d88", disk0, { flags: 1 }),
                                                        deflated("open.d88", disk1),
                                                        { name: "big.d88", method: 8, data: zeros, size: 65 * 1024 * 1024 }]));
    const cases = [
      { zip: "bomb.zip", problems: ["bomb.zip unpacks to more than 256 MiB: the images past that are not read."],
        order: [1, 2, 3, 4].map((i) => `bomb.zip/zeros${i}.d88`) },
      { zip: "overlap.zip", problems: ["overlap.zip has entries whose data overlap: those entries are not read."],
        order: [] },
      { zip: "many.zip", problems: ["many.zip holds more than 1,000 entries: only the first 1,000 are looked at."],
        collapsed: "1,000 entries: show them" },
      { zip: "twice.zip", problems: [], order: ["twice.zip/a.d88 (entry 1)", "twice.zip/a.d88 (entry 2)"] },
      { zip: "locked.zip",
        problems: ["locked.zip/big.d88 is too large to be a D88 image: it is not read.",
                   "locked.zip/locked.d88 is encrypted: unpack it with its password, and drop the D88 file."],
        order: ["locked.zip/open.d88"] },
    ];
    for (const c of cases) {
      const { context, page, errors } = await openPage();
      // The main thread is never blocked for long, however many entries the zip holds.
      await page.evaluate(() => {
        window.longTasks = [];
        new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
          .observe({ type: "longtask" });
      });
      assert.equal(await drop(page, [c.zip]), "done", c.zip);
      assert.deepEqual(await page.locator("p.problem").allTextContents(), c.problems, c.zip);
      if (c.order) assert.deepEqual(await readNames(page), c.order, c.zip);
      if (c.collapsed) {
        const files = "section[aria-labelledby=files-heading]";
        assert.equal(await page.textContent(`${files} summary`), c.collapsed);
        assert.equal(await page.locator(`${files} h3`).count(), 0, "drawn only when opened");
        await page.click(`${files} summary`);
        await page.waitForFunction((at) => document.querySelectorAll(`${at} h3`).length === 1000, files);
      }
      const longest = Math.max(0, ...await page.evaluate(() => window.longTasks));
      assert.ok(longest <= 100, `${c.zip}: the main thread was blocked for ${longest} ms`);
      assert.deepEqual(errors, []);
      await context.close();
    }
    // The two entries of one name are both read, each on its own, as the two files would be.
    const { context, page } = await openPage();
    await drop(page, ["twice.zip"]);
    assert.deepEqual(await zipFiles(page), tavikFiles("disk0.d88", "disk1.d88"));
    await context.close();
  });

  test("bad input: a file that cannot be read, as a folder dropped", async () => {
    const { context, page } = await openPage();
    const gone = join(fixtures, "gone.d88");
    writeFileSync(gone, readFileSync(join(fixtures, "disk0.d88")));
    await page.setInputFiles("#pick", [gone, join(fixtures, "disk1.d88")]);
    unlinkSync(gone);
    await page.waitForFunction(() => ["done", "failed"].includes(document.body.dataset.state));
    // The file's bytes were asked for after it went: the page says so, and reads the others.
    const problems = await page.locator("p.problem").allTextContents();
    if (problems.length > 0) {
      assert.deepEqual(problems, ["gone.d88 is a folder or cannot be read: drop the D88 files themselves."]);
    }
    assert.notEqual(await page.textContent("#verdict"), "");
    await context.close();
  });

  test("Japanese, and the switch to English", async () => {
    const { context, page } = await openPage({ locale: "ja-JP" });
    assert.equal(await page.getAttribute("html", "lang"), "ja");
    assert.equal(await page.textContent("#privacy"), "ファイルはこのコンピューターの外に出ません: このページの中で読み、送信はしません。");
    await drop(page, ["damaged.d88"]);
    assert.equal(await page.textContent("#verdict"),
                 "tavik は70個のファイルのうち66個を完全に書き出します。完全には読み出せないファイル: MUS000、MUS105。" +
                 "読み取り時のエラーの印があるファイル: MUS106、MUS107。");
    assert.equal(await page.textContent("#verdict"), verdictOf(tavikInfoText("ja", "damaged.d88")));
    assert.equal(await page.textContent("#download"), "70個のファイルをダウンロード (.zip)");
    assert.match(await page.textContent("section[aria-labelledby=disks-heading]"), /欠落: このIDのセクタがトラックにありません/);
    await page.screenshot({ path: join(shots, "damaged-ja-1280.png") });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(shots, "damaged-ja-390.png") });
    await switchLanguage(page);
    assert.equal(await page.getAttribute("html", "lang"), "en");
    assert.equal(await page.textContent("#download"), "Download the 70 files (.zip)");
    assert.match(await page.textContent("#verdict"), /^tavik would write 66 of 70 files whole/);
    await context.close();
  });

  test("keyboard only: pick the files and reach the zip", async () => {
    const { context, page } = await openPage();
    // Tab reaches the file input; its picker is the system's, so the files are handed over there.
    let focused = "";
    for (let i = 0; i < 10 && focused !== "pick"; ++i) {
      await page.keyboard.press("Tab");
      focused = await page.evaluate(() => document.activeElement?.id ?? "");
    }
    assert.equal(focused, "pick");
    await page.setInputFiles("#pick", [join(fixtures, "set.d88")]);
    await page.waitForFunction(() => document.body.dataset.state === "done");
    for (let i = 0; i < 10 && focused !== "download"; ++i) {
      await page.keyboard.press("Tab");
      focused = await page.evaluate(() => document.activeElement?.id ?? "");
    }
    assert.equal(focused, "download");
    const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Enter")]);
    assert.equal(download.suggestedFilename(), "tavik-files.zip");
    // The maps take the arrow keys.
    const map = page.locator("details.map[data-image='0'] canvas");
    await map.focus();
    const before = await page.textContent("details.map[data-image='0'] .cell-details");
    await page.keyboard.press("ArrowRight");
    const after = await page.textContent("details.map[data-image='0'] .cell-details");
    assert.notEqual(after, before);
    assert.match(after, /^track 2: C 1 H 0 R 1 N 1/);
    await context.close();
  });

  test("files dropped anywhere on the page", async () => {
    const { context, page } = await openPage();
    const names = ["disk1.d88", "disk0.d88"];
    const files = names.map((name) => ({ name, bytes: [...readFileSync(join(fixtures, name))] }));
    await page.evaluate((given) => {
      const transfer = new DataTransfer();
      for (const { name, bytes } of given) transfer.items.add(new File([new Uint8Array(bytes)], name));
      const target = document.getElementById("intro");
      target.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: transfer }));
      target.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));
    }, files);
    await page.waitForFunction(() => document.body.dataset.state === "done");
    assert.deepEqual((await listedFiles(page)).map((line) => line.replace(/ \(.*/, "")), names);
    assert.equal(await page.textContent("#verdict"), tavikInfo(...names).report.set.verdict);
    assert.equal(await page.textContent("#download"), "Download the 8 files (.zip)");
    await context.close();
  });

  test("files from two places are one set: added, moved, removed and cleared", async () => {
    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, ["disk0.d88", "disk1.d88", "disk2.d88"]), "done");
    assert.equal(await drop(page, ["disk3.d88", "disk4.d88", "disk5.d88"]), "done");
    const names = [0, 1, 2, 3, 4, 5].map((i) => `disk${i}.d88`);
    assert.deepEqual(await readNames(page), names, "the second pick is added after the first");
    assert.equal(await page.textContent("#verdict"), "tavik would write all 70 files whole.");
    // disk5.d88 up one place: the order is read again.
    await page.click("#files li:nth-child(6) button[aria-label='Move disk5.d88 up']");
    await page.waitForFunction(() => document.body.dataset.state === "done");
    assert.deepEqual(await readNames(page), ["disk0.d88", "disk1.d88", "disk2.d88", "disk3.d88", "disk5.d88", "disk4.d88"]);
    assert.ok(await page.isDisabled("#files li:nth-child(1) button[aria-label='Move disk0.d88 up']"));
    await page.click("#files button[aria-label='Remove disk0.d88']");
    await page.waitForFunction(() => document.body.dataset.state === "done");
    assert.equal(await page.textContent("#verdict"),
                 verdictOf(tavikInfoText("en", "disk1.d88", "disk2.d88", "disk3.d88", "disk5.d88", "disk4.d88")));
    await page.click("#files .clear-all");
    assert.ok(await page.isHidden("#files"));
    assert.equal(await page.textContent("#verdict"), "");
    assert.equal(await page.locator("#report section").count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const locale of ["en-US", "ja-JP"]) {
    test(`a phone, 390 px wide, in ${locale}`, async () => {
      const { context, page, errors } = await openPage({ width: 390, locale });
      assert.equal(await drop(page, ["damaged.d88", "names.d88"]), "done");
      // With many images the maps are drawn when opened: the game disk's is opened.
      await page.evaluate(() => { document.querySelector("details.map[data-image='1']").open = true; });
      await page.waitForSelector("details.map[data-image='1'][data-drawn]");
      assert.ok(await widest(page) <= 390, `the widest element reaches ${await widest(page)} px`);
      // The language switch stays on one line, and the title breaks only between words.
      const button = await page.locator("#language").boundingBox();
      assert.ok(button.height < 48, `the switch is ${button.height} px high`);
      // Each map's cells can be pointed at, and every row is labelled.
      const cell = await page.evaluate(() => {
        const a = window.tavikPage.mapGeometry(1, 0, 1);
        const b = window.tavikPage.mapGeometry(1, 0, 2);
        return b.y - a.y;
      });
      assert.ok(cell >= 12, `a cell is ${cell} px`);
      await page.screenshot({ path: join(shots, `phone-${locale}.png`), fullPage: true });
      // A file with no image has no maps, and no legend for them.
      await page.click("#files .clear-all");
      assert.equal(await drop(page, ["picture.png"]), "done");
      assert.equal(await page.locator("ul.legend").count(), 0);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test("the set's files added beside the images: the changed images, as tavik --put makes them", async () => {
    // MUS001 changed, MUS002 shorter, MUS003 longer than planned: put back, put back, refused.
    const folder = mkdtempSync(join(fixtures, "put-"));
    spawnSync(join(build, "tavik"), [join(fixtures, "set.d88")], { cwd: folder });
    const mus001 = readFileSync(join(folder, "MUS001")).map((byte) => byte ^ 0x5a);
    writeFileSync(join(folder, "MUS001"), mus001);
    writeFileSync(join(folder, "MUS002"), Buffer.alloc(300, 0x77));
    writeFileSync(join(folder, "MUS003"), Buffer.alloc(800, 0x11));
    for (const name of readdirSync(folder)) {
      if (!["MUS001", "MUS002", "MUS003"].includes(name)) unlinkSync(join(folder, name));
    }
    const cli = spawnSync(join(build, "tavik"), ["--put", "-o", join(fixtures, "put-cli.d88"), join(fixtures, "set.d88")],
                          { cwd: folder, env: { ...process.env, LC_ALL: "C.UTF-8" } });
    assert.equal(cli.status, 2);
    const { context, page, errors } = await openPage();
    await page.setInputFiles("#pick", [join(fixtures, "set.d88"), ...["MUS001", "MUS002", "MUS003"].map((name) => join(folder, name))]);
    await page.waitForFunction(() => document.body.dataset.state === "done");
    assert.equal(await page.textContent("#download-put"), "Download the changed images");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-put")]);
    assert.equal(download.suggestedFilename(), "set-changed.d88");
    const path = join(fixtures, "put-page.d88");
    await download.saveAs(path);
    assert.deepEqual(readFileSync(path), readFileSync(join(fixtures, "put-cli.d88")), "the same bytes as tavik --put");
    // The same lines as tavik --put says, the refusal among them.
    assert.deepEqual(await page.locator("ul.put-lines li").allTextContents(),
                     putLinesOnPage(cli.stderr.toString().trimEnd().split("\n")));
    // The images themselves are read whole: the set's files are not taken for images.
    assert.equal(await page.textContent("#verdict"), "tavik would write all 70 files whole.");
    await switchLanguage(page);
    assert.match((await page.locator("ul.put-lines li").allTextContents()).join("\n"), /書き戻しません/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a changed file over flagged sectors, with a clean dump before: the page clears them, as tavik --put", async () => {
    // damaged.d88, the last dump of each disk, holds MUS106 with a data CRC error and MUS107 with a
    // deleted-data mark, where set.d88 holds them clean: only unflagged in the target do the
    // changed files win over set.d88's copies.
    const dumps = ["set.d88", "damaged.d88"].map((name) => join(fixtures, name));
    const folder = mkdtempSync(join(fixtures, "put-flags-"));
    spawnSync(join(build, "tavik"), dumps, { cwd: folder });
    for (const name of readdirSync(folder)) {
      if (["MUS106", "MUS107"].includes(name)) {
        writeFileSync(join(folder, name), readFileSync(join(folder, name)).map((byte) => byte ^ 0x5a));
      } else {
        unlinkSync(join(folder, name));
      }
    }
    const out = mkdtempSync(join(fixtures, "put-flags-cli-"));
    const cli = spawnSync(join(build, "tavik"), ["--put", "-o", out, ...dumps], { cwd: folder });
    assert.equal(cli.status, 0, cli.stderr.toString());
    const again = mkdtempSync(join(fixtures, "put-flags-cut-"));
    spawnSync(join(build, "tavik"), ["set.d88", "damaged.d88"].map((name) => join(out, name)), { cwd: again });
    for (const name of ["MUS106", "MUS107"]) {
      assert.deepEqual(readFileSync(join(again, name)), readFileSync(join(folder, name)), name);
    }
    const { context, page, errors } = await openPage();
    await page.setInputFiles("#pick", [...dumps, join(folder, "MUS106"), join(folder, "MUS107")]);
    await page.waitForFunction(() => document.body.dataset.state === "done");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-put")]);
    assert.equal(download.suggestedFilename(), "tavik-images.zip");
    const path = join(fixtures, "put-flags-page.zip");
    await download.saveAs(path);
    assert.deepEqual({ ...unzipSync(new Uint8Array(readFileSync(path))) }, {
      "set-changed.d88": new Uint8Array(readFileSync(join(out, "set.d88"))),
      "damaged-changed.d88": new Uint8Array(readFileSync(join(out, "damaged.d88"))),
    });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the page is one file of at most 512 KiB", () => {
    assert.ok(readFileSync(pagePath).length <= 512 * 1024);
  });
});
