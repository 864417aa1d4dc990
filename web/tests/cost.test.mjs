// What the page costs on inputs that look ordinary but are large: a put into a large image, a long
// file to put back, and zips whose entries pass the run's budget only together. The large files
// are sparse, so that they cost no space on the disk.
//
//   TAVIK_BUILD=build TAVIK_PAGE=build-web/tavik.html node --test web/tests/cost.test.mjs

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { closeSync, copyFileSync, mkdtempSync, openSync, readFileSync, readSync, rmSync, statSync,
         truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { build, fixtures, openPage, putLinesOnPage, require, settled, setUp, shots, tearDown }
  from "./helpers.mjs";

const { unzipSync, zipSync } = require("fflate");

const MiB = 1024 * 1024;

// tavik --put in folder, in English, the copy written to output.
function nativePut(folder, output, ...inputs) {
  return spawnSync(join(build, "tavik"), ["--put", "-o", output, ...inputs],
                   { cwd: folder, env: { ...process.env, LC_ALL: "C.UTF-8" } });
}

// A folder with the files given, { name: bytes or a size to make sparse }.
function folderOf(files) {
  const folder = mkdtempSync(join(fixtures, "files-"));
  for (const [name, bytes] of Object.entries(files)) {
    if (typeof bytes === "number") {
      writeFileSync(join(folder, name), "x");
      truncateSync(join(folder, name), bytes);
    } else {
      writeFileSync(join(folder, name), bytes);
    }
  }
  return folder;
}

// True when two files hold the same bytes, read in pieces.
function sameBytes(a, b) {
  if (statSync(a).size !== statSync(b).size) return false;
  const [fa, fb] = [openSync(a, "r"), openSync(b, "r")];
  const [pa, pb] = [Buffer.alloc(8 * MiB), Buffer.alloc(8 * MiB)];
  try {
    for (;;) {
      const got = readSync(fa, pa, 0, pa.length, null);
      if (readSync(fb, pb, 0, pb.length, null) !== got || !pa.subarray(0, got).equals(pb.subarray(0, got))) return false;
      if (got === 0) return true;
    }
  } finally {
    closeSync(fa);
    closeSync(fb);
  }
}

// Gives the page the files at paths and waits for the verdict.
async function drop(page, paths) {
  await page.setInputFiles("#pick", paths);
  return settled(page);
}

const wasmMemory = (page) => page.evaluate(() => window.tavikTimings.wasmMemory);

before(setUp);
after(tearDown);

describe("the page at native cost", () => {
  test("a put into a 600 MiB image: the same bytes as tavik --put, the image never in memory", async () => {
    // The set, then zeros to 600 MiB, left as a hole on the disk.
    const large = join(fixtures, "large.d88");
    copyFileSync(join(fixtures, "set.d88"), large);
    truncateSync(large, 600 * MiB);
    const cut = mkdtempSync(join(fixtures, "cut-"));
    spawnSync(join(build, "tavik"), [join(fixtures, "set.d88")], { cwd: cut });
    const folder = folderOf({ MUS101: readFileSync(join(cut, "MUS101")).map((byte) => byte ^ 0xa5),
                              MUS102: Buffer.from("short") });
    const native = join(fixtures, "large-native.d88");
    const cli = nativePut(folder, native, large);
    assert.equal(cli.status, 0, cli.stderr.toString());

    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, [large, join(folder, "MUS101"), join(folder, "MUS102")]), "done");
    assert.deepEqual(await page.locator("ul.put-lines li").allTextContents(), cli.stderr.toString().trimEnd().split("\n"));
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-put")]);
    assert.equal(download.suggestedFilename(), "large-changed.d88");
    const saved = join(fixtures, "large-page.d88");
    await download.saveAs(saved);
    assert.ok(sameBytes(saved, native), "the page's copy is tavik --put's, byte for byte");
    assert.ok(await wasmMemory(page) <= 32 * MiB, `the module grew to ${await wasmMemory(page)} bytes`);
    assert.deepEqual(errors, []);
    await context.close();
    for (const path of [saved, native]) rmSync(path);
  });

  test("a put into six files: one zip of the six copies, each tavik --put's", async () => {
    const disks = [0, 1, 2, 3, 4, 5].map((i) => join(fixtures, `disk${i}.d88`));
    const cut = mkdtempSync(join(fixtures, "cut-"));
    spawnSync(join(build, "tavik"), disks, { cwd: cut });
    const folder = folderOf({ MUS001: readFileSync(join(cut, "MUS001")).map((byte) => byte ^ 0x3c) });
    const out = mkdtempSync(join(fixtures, "six-"));
    const cli = nativePut(folder, out, ...disks);
    assert.equal(cli.status, 0, cli.stderr.toString());

    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, [...disks, join(folder, "MUS001")]), "done");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-put")]);
    assert.equal(download.suggestedFilename(), "tavik-images.zip");
    const saved = join(fixtures, "six-page.zip");
    await download.saveAs(saved);
    const copies = unzipSync(new Uint8Array(readFileSync(saved)));
    assert.deepEqual(Object.keys(copies), [0, 1, 2, 3, 4, 5].map((i) => `disk${i}-changed.d88`));
    for (const [name, bytes] of Object.entries(copies)) {
      const native = name.replace("-changed", "");
      assert.ok(Buffer.from(bytes).equals(readFileSync(join(out, native))), name);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a file to put back longer than planned is refused with both sizes, without being read", async () => {
    // 1.5 GB, a hole on the disk: read whole, it would take the tab past its memory.
    const folder = folderOf({ MUS101: 1500 * 1000 * 1000 });
    const cli = nativePut(folder, join(fixtures, "long-native.d88"), join(fixtures, "set.d88"));
    const said = cli.stderr.toString().trimEnd().split("\n");
    assert.ok(said.some((line) => line.includes("1500000000") || line.includes("1,500,000,000")), said.join("\n"));

    const { context, page, errors } = await openPage();
    const started = Date.now();
    assert.equal(await drop(page, [join(fixtures, "set.d88"), join(folder, "MUS101")]), "done");
    assert.ok(Date.now() - started < 10000, `the run took ${Date.now() - started} ms`);
    assert.deepEqual(await page.locator("ul.put-lines li").allTextContents(), putLinesOnPage(said));
    assert.ok(await wasmMemory(page) <= 32 * MiB, `the module grew to ${await wasmMemory(page)} bytes`);
    await page.locator("#download-row").screenshot({ path: join(shots, "put-refused-1280.png") });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("two zips whose entries pass the run's budget only together", async () => {
    // Each zip alone is within the budget: 192 MiB in three entries, 600 entries.
    const zeros = new Uint8Array(64 * MiB);
    const big = zipSync({ "a1.d88": zeros, "a2.d88": zeros, "a3.d88": zeros }, { level: 1 });
    writeFileSync(join(fixtures, "first.zip"), big);
    writeFileSync(join(fixtures, "second.zip"), big);
    const many = Object.fromEntries(Array.from({ length: 600 }, (_, i) =>
      [`e${String(i).padStart(3, "0")}.d88`, new Uint8Array(8)]));
    writeFileSync(join(fixtures, "many1.zip"), zipSync(many, { level: 0 }));
    writeFileSync(join(fixtures, "many2.zip"), zipSync(many, { level: 0 }));
    const cases = [
      { zips: ["first.zip"], problems: [], images: 3 },
      { zips: ["first.zip", "second.zip"], images: 4,
        problems: ["second.zip takes the zips given together past 256 MiB unpacked: its images past that are not read."] },
      { zips: ["many1.zip", "many2.zip"], images: 1000,
        problems: ["many2.zip takes the zips given together past 1,000 entries: its entries past that are not looked at."] },
    ];
    for (const c of cases) {
      const { context, page, errors } = await openPage();
      assert.equal(await drop(page, c.zips.map((name) => join(fixtures, name))), "done");
      assert.deepEqual(await page.locator("p.problem").allTextContents(), c.problems, c.zips.join(" "));
      assert.equal((await page.evaluate(() => window.tavikPage.report)).files.length, c.images, c.zips.join(" "));
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});
