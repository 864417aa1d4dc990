// The page as a person on a phone meets it: a tapped map cell's words beside the cell, Japanese
// lines broken as Japanese is, the files to put back listed apart, the changed images named
// safely, Cancel, and files that hold no image. Each change is shot at 390 px in English and
// Japanese, into screenshots/. How to run it: helpers.mjs.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { build, drop, fixtures, lineStarts, listedFiles, openPage, putLinesOnPage, require, settled,
         setUp, shots, tearDown } from "./helpers.mjs";

const { unzipSync, zipSync } = require("fflate");
const locales = [{ locale: "en-US", lang: "en" }, { locale: "ja-JP", lang: "ja" }];
const phone = { width: 390, height: 844 };

// The set's files as tavik cuts them from set.d88, with MUS001 changed, MUS002 shorter and MUS003
// longer than planned: put back, put back, refused.
let changedFiles;

before(async () => {
  await setUp();
  const folder = mkdtempSync(join(fixtures, "put-"));
  spawnSync(join(build, "tavik"), [join(fixtures, "set.d88")], { cwd: folder });
  writeFileSync(join(folder, "MUS001"), readFileSync(join(folder, "MUS001")).map((byte) => byte ^ 0x5a));
  writeFileSync(join(folder, "MUS002"), Buffer.alloc(300, 0x77));
  writeFileSync(join(folder, "MUS003"), Buffer.alloc(800, 0x11));
  for (const name of readdirSync(folder)) {
    if (!["MUS001", "MUS002", "MUS003"].includes(name)) unlinkSync(join(folder, name));
  }
  changedFiles = folder;
  // A run long enough to be cancelled: a zip that unpacks to four large images.
  const zeros = new Uint8Array(60 * 1024 * 1024);
  writeFileSync(join(fixtures, "slow.zip"), zipSync(Object.fromEntries([1, 2, 3, 4].map((i) =>
    [`zeros${i}.d88`, [zeros, { level: 1 }]]))));
  writeFileSync(join(fixtures, "set.d88.gz"), gzipSync(readFileSync(join(fixtures, "set.d88"))));
});

after(tearDown);

// The native tavik --put of the files of folder (the changed files by default) into a copy of
// the D88 file named, in the fixtures folder.
function nativePut(name, folder = changedFiles) {
  const out = join(fixtures, `native-put-${name}`);
  const run = spawnSync(join(build, "tavik"), ["--put", "-o", out, join(fixtures, name)],
                        { cwd: folder, env: { ...process.env, LC_ALL: "C.UTF-8" } });
  return { status: run.status, bytes: new Uint8Array(readFileSync(out)), lines: run.stderr.toString().trimEnd().split("\n") };
}

const changed = (name) => join(changedFiles, name);

// Where the box of a map cell's words stands against the cell, on the screen.
async function tapCell(page, image, track, r, screenY) {
  const canvas = page.locator(`details.map[data-image='${image}'] canvas`);
  const geometry = await page.evaluate(([i, t, s]) => window.tavikPage.mapGeometry(i, t, s), [image, track, r]);
  // The page scrolled so that the cell stands screenY from the screen's top.
  await canvas.evaluate((node, [y, at]) => {
    window.scrollBy(0, node.getBoundingClientRect().top + y - at);
  }, [geometry.y, screenY]);
  const bounds = await canvas.boundingBox();
  const cell = { x: bounds.x + geometry.x, y: bounds.y + geometry.y };
  await page.touchscreen.tap(cell.x, cell.y);
  const details = page.locator(`details.map[data-image='${image}'] .cell-details`);
  await details.waitFor({ state: "visible" });
  return { cell, box: await details.boundingBox(), text: await details.textContent() };
}

// What Japanese never puts at a line's start: small kana, the long vowel mark, closing marks.
const NO_LINE_START = /[ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶー、。，．）」』】]/;

describe("the page on a phone", () => {
  for (const { locale, lang } of locales) {
    test(`a tapped map cell's words stand beside it, on the screen (${lang})`, async () => {
      const { context, page, errors } = await openPage({ ...phone, locale, touch: true });
      assert.equal(await drop(page, ["damaged.d88"]), "done");
      await page.waitForSelector("details.map[data-image='1'][data-drawn]");
      const details = page.locator("details.map[data-image='1'] .cell-details");
      assert.ok(await details.isHidden(), "no box before a cell is tapped");
      // A cell in the middle of the screen, and one at its foot: the box goes under the first and
      // over the second, each time on the screen and over the cell's column.
      for (const [screenY, side, shot] of [[300, "under", "cell-tap"], [phone.height - 20, "over", "cell-tap-foot"]]) {
        const { cell, box, text } = await tapCell(page, 1, 24, 6, screenY);
        if (lang === "en") {
          assert.equal(text, "track 24: C 12 H 0 R 6 N 1; no sector with this number; part of MUS000, missing or short");
        } else {
          assert.match(text, /MUS000/);
        }
        assert.ok(box.x >= 0 && box.x + box.width <= phone.width, `the box spans ${box.x}..${box.x + box.width}`);
        assert.ok(box.y >= 0 && box.y + box.height <= phone.height, `the box spans ${box.y}..${box.y + box.height}`);
        assert.ok(box.x <= cell.x && cell.x <= box.x + box.width, "the box stands over the cell's column");
        const gap = side === "under" ? box.y - cell.y : cell.y - (box.y + box.height);
        assert.ok(gap > 0 && gap <= 16, `the box is ${gap} px ${side} the cell's middle`);
        await page.screenshot({ path: join(shots, `${shot}-${lang}-390.png`) });
      }
      // Another tap moves the box to the cell tapped: the box lets the tap through.
      const next = await tapCell(page, 1, 24, 7, 300);
      assert.match(next.text, /R 7/);
      // A tap outside the map puts the box away.
      await page.touchscreen.tap(5, 5);
      await details.waitFor({ state: "hidden" });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test("Japanese lines break by the rules of Japanese text", async () => {
    const { context, page, errors } = await openPage({ ...phone, locale: "ja-JP" });
    assert.equal(await drop(page, ["damaged.d88", "names.d88", "picture.png"]), "done");
    await page.evaluate(() => { document.querySelector("details.map[data-image='1']").open = true; });
    await page.waitForSelector("details.map[data-image='1'][data-drawn]");
    const check = async (phrases) => {
      const starts = await lineStarts(page);
      assert.ok(starts.length > 20, `${starts.length} line breaks`);
      for (const { text, at } of starts) {
        const shown = `${text.slice(0, at)}／${text.slice(at)}`;
        assert.doesNotMatch(text[at], NO_LINE_START, shown);
        if (!phrases) continue;
        // A katakana word such as イメージ or ファイル stays whole.
        for (const word of text.matchAll(/[ァ-ヶー]{2,}/g)) {
          assert.ok(at <= word.index || at >= word.index + word[0].length, shown);
        }
      }
    };
    await check(true);
    await page.screenshot({ path: join(shots, "line-breaks-ja-390.png"), fullPage: true });
    // Where a browser knows no phrases, the strict rules alone still hold.
    await page.addStyleTag({ content: ":lang(ja) { word-break: normal !important; }" });
    await check(false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const { locale, lang } of locales) {
    test(`the files to put back stand apart, and what was not put back beside the download (${lang})`, async () => {
      const { context, page, errors } = await openPage({ ...phone, locale });
      await page.setInputFiles("#pick", [join(fixtures, "set.d88"), changed("MUS003"), changed("MUS001")]);
      assert.equal(await settled(page), "done");
      // A second pick with MUS001 again and MUS002: the later MUS001 takes the earlier one's place.
      await page.setInputFiles("#pick", [changed("MUS002"), changed("MUS001")]);
      assert.equal(await settled(page), "done");
      const sizes = lang === "en" ? ["768 bytes", "300 bytes", "800 bytes"] : ["768バイト", "300バイト", "800バイト"];
      assert.deepEqual(await page.locator("#files ul.put-files .file-name").allTextContents(),
                       ["MUS001", "MUS002", "MUS003"].map((name, i) => `${name} (${sizes[i]})`));
      assert.equal((await listedFiles(page)).length, 1, "only the image is in the reading order");
      // The files to put back can be taken out, not moved: they have no order.
      assert.deepEqual(await page.locator("#files ul.put-files button").allTextContents(), ["✕", "✕", "✕"]);
      assert.equal(await page.locator("#files ol.order button").count(), 3);
      assert.equal(await page.textContent("#put-heading"), lang === "en" ? "Files to put back into the images" : "イメージに書き戻すファイル");
      // The changed image has a name of its own, with the refusal and its count beside it.
      const native = nativePut("set.d88");
      assert.equal(native.status, 2);
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-put")]);
      assert.equal(download.suggestedFilename(), "set-changed.d88");
      const saved = join(fixtures, `put-${lang}.d88`);
      await download.saveAs(saved);
      assert.deepEqual(new Uint8Array(readFileSync(saved)), native.bytes);
      assert.equal(await page.textContent("#put .put-head #not-put-back"),
                   lang === "en" ? "1 file is not put back: its sectors keep the image's bytes."
                                 : "1個のファイルは書き戻しません: そのセクタはイメージのバイトのままです。");
      if (lang === "en") assert.deepEqual(await page.locator("#put ul.put-lines li").allTextContents(), putLinesOnPage(native.lines));
      await page.locator("#files").scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, `put-files-${lang}-390.png`) });
      await page.locator("#put").scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, `put-download-${lang}-390.png`) });
      // Only files that are what tavik cuts: nothing changes, and no image is offered.
      await page.click("#files .clear-all");
      const folder = mkdtempSync(join(fixtures, "same-"));
      spawnSync(join(build, "tavik"), [join(fixtures, "set.d88")], { cwd: folder });
      await page.setInputFiles("#pick", [join(fixtures, "set.d88"), join(folder, "MUS001")]);
      assert.equal(await settled(page), "done");
      assert.equal(await page.locator("#download-put").count(), 0);
      assert.equal(await page.textContent("#not-put-back"),
                   lang === "en" ? "No file was put back: no image changes."
                                 : "書き戻したファイルはないので、変更したイメージはありません。");
      // A file over a missing sector, which only tavik --put can put back by laying its track:
      // refused, and said so; the words agree that no copy is made.
      await page.click("#files .clear-all");
      const over = mkdtempSync(join(fixtures, "over-"));
      writeFileSync(join(over, "MUS000"), Buffer.alloc(512, 0x42));
      await page.setInputFiles("#pick", [join(fixtures, "damaged.d88"), join(over, "MUS000")]);
      assert.equal(await settled(page), "done");
      assert.equal(await page.locator("#download-put").count(), 0);
      assert.equal(await page.textContent("#not-put-back"),
                   lang === "en" ? "No file was put back: no image changes."
                                 : "書き戻したファイルはないので、変更したイメージはありません。");
      const lines = await page.locator("#put ul.put-lines li").allTextContents();
      assert.equal(lines.length, 2, lines.join("\n"));
      assert.match(lines[1], lang === "en"
        ? /^MUS000 is not put back: its sector at track 24, C 12 H 0 R 6 N 1 is missing\. tavik --put puts it back, laying its track anew\.$/
        : /^MUS000は書き戻しません: .*tavik --put なら、トラックを並べ直して書き戻せます。$/);
      assert.doesNotMatch(lines.join("\n"), /written|書き出し/);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test("the changed images carry safe names of their own, and a newline splits nothing", async () => {
    // One file whose name holds a newline and a bidi override, and a zip whose entries share a name.
    const disk = (i) => new Uint8Array(readFileSync(join(fixtures, `disk${i}.d88`)));
    writeFileSync(join(fixtures, "folders.zip"), zipSync({ "a/x.d88": disk(2), "b/x.d88": disk(3), "c/1-x.d88": disk(4) }));
    const given = (name, path) => ({ name, mimeType: "application/octet-stream", buffer: readFileSync(path) });
    writeFileSync(join(fixtures, "game.d88"), disk(1));
    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, [given("two\nlines\u202e.d88", join(fixtures, "game.d88")),
                                   given("folders.zip", join(fixtures, "folders.zip")),
                                   given("MUS001", changed("MUS001"))]), "done");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-put")]);
    const saved = join(fixtures, "put-names.zip");
    await download.saveAs(saved);
    const images = unzipSync(new Uint8Array(readFileSync(saved)));
    assert.deepEqual(Object.keys(images), ["two_lines_-changed.d88", "x-changed.d88", "x-changed-2.d88", "1-x-changed.d88"]);
    // The game disk took MUS001 as tavik --put puts it; the others are copies as they were.
    const onlyMus001 = mkdtempSync(join(fixtures, "mus001-"));
    writeFileSync(join(onlyMus001, "MUS001"), readFileSync(changed("MUS001")));
    assert.deepEqual(images["two_lines_-changed.d88"], nativePut("game.d88", onlyMus001).bytes);
    assert.deepEqual(images["x-changed.d88"], disk(2));
    assert.deepEqual(images["x-changed-2.d88"], disk(3));
    assert.deepEqual(images["1-x-changed.d88"], disk(4));
    // The image's name stands whole in the one line that names it.
    assert.deepEqual(await page.locator("#put ul.put-lines li").allTextContents(),
                     ["Putting files back into game disk, image 0 of two lines\u202e.d88."]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const { locale, lang } of locales) {
    test(`Cancel takes the files of the cancelled pick out of the list (${lang})`, async () => {
      const { context, page, errors } = await openPage({ ...phone, locale });
      assert.equal(await drop(page, ["set.d88"]), "done");
      await page.evaluate(() => { window.tavikPage.slowRunMs = 0; });
      await page.setInputFiles("#pick", [join(fixtures, "slow.zip"), changed("MUS001")]);
      await page.waitForSelector("#cancel:not([hidden])");
      assert.notEqual(await page.textContent("#progress"), "");
      await page.click("#cancel");
      assert.equal(await page.textContent("#stopped"),
                   lang === "en" ? "Stopped: the files added last were not read to the end, and are out of the list again."
                                 : "中止しました: 最後に追加したファイルは最後まで読んでいないので、一覧から外しました。");
      const size = readFileSync(join(fixtures, "set.d88")).length.toLocaleString("en-US");
      assert.deepEqual(await listedFiles(page), [lang === "en" ? `set.d88 (${size} bytes)` : `set.d88 (${size}バイト)`]);
      assert.equal(await page.locator("#files ul.put-files").count(), 0);
      // What is left was read before, and is read again: the page is where it was before the pick.
      assert.equal(await settled(page), "done");
      assert.ok(await page.isHidden("#cancel"));
      assert.match(await page.textContent("#verdict"), lang === "en" ? /all 70 files whole/ : /すべて完全に/);
      await page.screenshot({ path: join(shots, `cancelled-${lang}-390.png`) });
      // The next pick reads the set and the new file, never the cancelled zip.
      await page.evaluate(() => { window.tavikPage.slowRunMs = 60000; });
      assert.equal(await drop(page, ["disk0.d88"]), "done");
      assert.equal((await listedFiles(page)).length, 2);
      assert.ok(await page.isHidden("#stopped"));
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test("a run that only reorders the list keeps it when cancelled", async () => {
    const { context, page } = await openPage();
    assert.equal(await drop(page, ["disk0.d88", "slow.zip"]), "done");
    await page.evaluate(() => { window.tavikPage.slowRunMs = 0; });
    await page.click("#files button[aria-label='Move slow.zip up']");
    await page.waitForSelector("#cancel:not([hidden])");
    await page.click("#cancel");
    assert.equal(await page.evaluate(() => document.body.dataset.state), "cancelled");
    assert.equal(await page.textContent("#stopped"),
                 "Stopped: the files were not read to the end. Add files, or remove one, to start again.");
    assert.equal((await listedFiles(page)).length, 2);
    await context.close();
  });

  for (const { locale, lang } of locales) {
    test(`a .gz says what it is, and nothing of images it does not hold (${lang})`, async () => {
      const { context, page, errors } = await openPage({ ...phone, locale });
      assert.equal(await drop(page, ["set.d88.gz"]), "done");
      const notes = await page.locator("p.note").allTextContents();
      assert.equal(notes.length, 1);
      // The advice speaks of the page, where the files inside are dropped.
      assert.match(notes[0], lang === "en" ? /^a gzip archive, not a D88 file: unpack it, and drop the D88 files inside on this page$/
                                           : /^gzipアーカイブで.*このページに置いてください$/);
      const report = await page.textContent("#report");
      assert.doesNotMatch(report, /None of these images|どのイメージもセットのディスクではありません/);
      assert.equal(await page.locator("#disks-heading, #maps-heading").count(), 0);
      await page.screenshot({ path: join(shots, `gz-${lang}-390.png`), fullPage: true });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
