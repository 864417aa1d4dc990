// Several dumps of one disk dropped together: the page takes every image of a disk as a copy of
// it, as tavik does, so its report and its zip are those of the set the copies make up.
// How to run it: helpers.mjs.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, truncateSync } from "node:fs";
import { join } from "node:path";
import { build, drop, fixtures, openPage, require, setUp, shots, tavikFiles, tavikInfo, tavikInfoText, tearDown }
  from "./helpers.mjs";

const { unzipSync } = require("fflate");

async function downloaded(page, link) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(link)]);
  const path = join(fixtures, `download-${Date.now()}-${download.suggestedFilename()}`);
  await download.saveAs(path);
  return { name: download.suggestedFilename(), bytes: new Uint8Array(readFileSync(path)) };
}

const zipFiles = async (page) => ({ ...unzipSync((await downloaded(page, "#download")).bytes) });

// What native tavik --repair writes of the files, by name.
function repairedCopies(...names) {
  const out = mkdtempSync(join(fixtures, "repaired-"));
  const run = spawnSync(join(build, "tavik"), ["--repair", "-o", out, ...names], { cwd: fixtures });
  assert.equal(run.status, 0, run.stderr.toString());
  const copies = {};
  for (const name of readdirSync(out).sort()) copies[name] = new Uint8Array(readFileSync(join(out, name)));
  return copies;
}

// The lines of the several-dumps sections, in the order the page shows them.
const shownDumps = (page) => page.evaluate(() => {
  const lines = [];
  for (const disk of document.querySelectorAll(".several-dumps")) {
    for (const node of disk.querySelectorAll("h3, h4, p, ul.gives > li, ul.files > li > span, ul.sectors > li")) {
      lines.push(node.textContent);
    }
  }
  return lines;
});

// The same lines in tavik-info's text: from the first heading of a disk read from several images
// to the blank line that ends them, without their indents.
function toldDumps(text, heading) {
  const from = text.indexOf(`\n${heading}`) + 1;
  return text.slice(from, text.indexOf("\n\n", from)).split("\n").map((line) => line.trimStart());
}

// Nothing in the several-dumps sections stands wider than the screen.
const widestDump = (page) => page.evaluate(() => {
  let right = 0;
  for (const node of document.querySelectorAll(".several-dumps, .several-dumps *")) {
    const box = node.getBoundingClientRect();
    if (box.width > 0) right = Math.max(right, box.right, node.scrollWidth + box.left);
  }
  return right;
});

before(setUp);
after(tearDown);

describe("several dumps of a disk", () => {
  // dump-a has R 5 of track 9 short and R 6 flagged, dump-b lacks R 4, dump-c lacks R 5: MUS101
  // (R 4 to R 6) is whole only from all three.
  const dumps = ["dump-a.d88", "dump-b.d88", "dump-c.d88"];

  test("the zip and the repaired images are what tavik writes from every dump; the report names the sources", async () => {
    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, dumps), "done");
    const native = tavikInfo(...dumps);
    const shown = await page.evaluate(() => window.tavikPage.report);
    assert.deepEqual(shown, native.report);
    const mus101 = shown.images[0].planned.find((file) => file.name === "MUS101");
    const at = (r) => ({ track: 9, c: 4, h: 1, r });
    assert.deepEqual(mus101.sources, [{ image: 2, sectors: [at(4)] }, { image: 1, sectors: [at(5)] },
                                      { image: 2, sectors: [at(6)] }]);
    assert.equal(await page.textContent("#verdict"), native.report.set.verdict);
    // The sources and each copy's damage as tavik-info's text tells them, in the page's language,
    // as lists; no older copy's damage is red beside the whole set.
    const english = await shownDumps(page);
    assert.match(english[0], /^data disk 1, read from 3 images: all 16 files whole$/);
    assert.deepEqual(english, toldDumps(tavikInfoText("en", ...dumps), "data disk 1, read from"));
    assert.equal(await page.locator(".several-dumps .state-incomplete, .several-dumps .state-flagged").count(), 0);
    assert.ok(await page.locator(".several-dumps .state-filled").count() > 0);
    assert.equal(await page.locator("pre").count(), 0);

    const written = tavikFiles(...dumps);
    assert.equal(Object.keys(written).length, 16);
    assert.equal(await page.textContent("#download"), "Download the 16 files (.zip)");
    const zipped = await zipFiles(page);
    assert.deepEqual(zipped, written);
    // Not the last dump's cut alone, which lacks R 5 of MUS101.
    assert.notDeepEqual(zipped.MUS101, tavikFiles("dump-c.d88").MUS101);
    // The repaired images: of what tavik --repair writes, a copy of every dump, only the one that
    // changes, the last dump, named as repaired.
    const repaired = await downloaded(page, "#download-repaired");
    assert.equal(await page.textContent("#download-repaired"), "Download the repaired images");
    const copies = repairedCopies(...dumps);
    assert.deepEqual(Object.keys(copies), dumps);
    assert.deepEqual(copies["dump-a.d88"], new Uint8Array(readFileSync(join(fixtures, "dump-a.d88"))));
    assert.deepEqual(copies["dump-b.d88"], new Uint8Array(readFileSync(join(fixtures, "dump-b.d88"))));
    assert.notDeepEqual(copies["dump-c.d88"], new Uint8Array(readFileSync(join(fixtures, "dump-c.d88"))));
    assert.equal(repaired.name, "dump-c-repaired.d88");
    assert.deepEqual(repaired.bytes, copies["dump-c.d88"]);
    await page.screenshot({ path: join(shots, "dumps-1280.png"), fullPage: true });
    await page.locator("section[aria-labelledby=disks-heading]").screenshot({ path: join(shots, "dumps-disks-1280.png") });
    await page.click("#language");
    await page.waitForFunction(() => window.tavikPage.shownLanguage === "ja");
    const japanese = await shownDumps(page);
    assert.match(japanese[0], /^ディスク1、イメージ3個から読み取り: /);
    assert.deepEqual(japanese, toldDumps(tavikInfoText("ja", ...dumps), "ディスク1、イメージ3個"));
    assert.equal(await page.textContent("#download-repaired"), "修復したイメージをダウンロード");
    assert.deepEqual(errors, []);
    await context.close();

    // At 390 px the section wraps within the screen, in both languages.
    for (const locale of ["en-US", "ja-JP"]) {
      const phone = await openPage({ width: 390, height: 844, locale });
      assert.equal(await drop(phone.page, dumps), "done");
      assert.ok(await widestDump(phone.page) <= 390, `${locale}: the section reaches ${await widestDump(phone.page)} px`);
      await phone.page.locator("section[aria-labelledby=disks-heading]")
        .screenshot({ path: join(shots, `dumps-disks-390-${locale}.png`) });
      assert.deepEqual(phone.errors, []);
      await phone.context.close();
    }

    // One dump alone has nothing to repair from.
    const alone = await openPage();
    assert.equal(await drop(alone.page, ["dump-c.d88"]), "done");
    assert.equal(await alone.page.locator("#download").count(), 1);
    assert.equal(await alone.page.locator("#download-repaired").count(), 0);
    await alone.context.close();

    // Two images changed, the damaged set's from the whole one and the last dump: one zip of the
    // two, each under its repaired name.
    const two = ["set.d88", "damaged.d88", ...dumps];
    const both = await openPage();
    assert.equal(await drop(both.page, two), "done");
    const zipped2 = await downloaded(both.page, "#download-repaired");
    assert.equal(zipped2.name, "tavik-repaired.zip");
    const native2 = repairedCopies(...two);
    assert.deepEqual({ ...unzipSync(zipped2.bytes) },
                     { "damaged-repaired.d88": native2["damaged.d88"], "dump-c-repaired.d88": native2["dump-c.d88"] });
    await both.context.close();
  });

  test("a repaired image is handed back without its copy in memory: a dump with 200 MiB of zeros after its image", async () => {
    const padded = "dump-padded.d88";
    copyFileSync(join(fixtures, "dump-c.d88"), join(fixtures, padded));
    truncateSync(join(fixtures, padded), 200 * 1024 * 1024);
    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, ["dump-a.d88", "dump-b.d88", padded]), "done");
    const repaired = await downloaded(page, "#download-repaired");
    assert.equal(repaired.name, "dump-padded-repaired.d88");
    assert.ok(Buffer.from(repaired.bytes).equals(repairedCopies("dump-a.d88", "dump-b.d88", padded)[padded]));
    // The module's files held the laid image alone, and its memory stayed small.
    const memory = await page.evaluate(() => window.tavikTimings.repairMemory);
    assert.ok(memory.files <= 4 * 1024 * 1024, `the module's files held ${memory.files} bytes`);
    assert.ok(memory.wasm <= 64 * 1024 * 1024, `the module's memory grew to ${memory.wasm} bytes`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
