// Dumps straight from the drive dropped on the page: an SCP file, the files of a KryoFlux stream
// folder, an HFE file, and the sector images a flux tool writes (IMD, raw), beside a D88 image,
// loose or in a zip. The page's report and zip are
// tavik-info's and tavik's on the same files in the same order. How to run it: helpers.mjs.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { build, drop, fixtures, openPage, require, settled, setUp, shots, tavikFiles, tavikInfo, tavikInfoText, tearDown,
  widest }
  from "./helpers.mjs";

const { unzipSync, zipSync } = require("fflate");

const zipFiles = async (page) => {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  const path = join(fixtures, `download-${Date.now()}.zip`);
  await download.saveAs(path);
  return { ...unzipSync(new Uint8Array(readFileSync(path))) };
};

// The report with the folder's name taken out of its files' paths: the page is given the files,
// which carry no folder.
const withoutFolder = (report) => JSON.parse(JSON.stringify(report).replaceAll("streams/", ""));

before(setUp);
after(tearDown);

describe("dumps straight from the drive", () => {
  const streams = () => readdirSync(join(fixtures, "streams")).sort().map((name) => `streams/${name}`);
  // A disk of the set in each kind; the game disk as a D88 image.
  const given = () => ["disk0.2d", "disk1.d88", "disk2.scp", ...streams(), "disk4.hfe", "disk5.imd"];

  test("every kind of dump gives tavik-info's report and tavik's zip", async () => {
    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, given()), "done");
    const native = tavikInfo(...given());
    assert.equal(native.status, 0);
    assert.deepEqual(await page.evaluate(() => window.tavikPage.report), withoutFolder(native.report));
    assert.equal(await page.textContent("#verdict"), native.report.set.verdict);
    const written = tavikFiles(...given());
    assert.equal(Object.keys(written).length, 70);
    assert.deepEqual(await zipFiles(page), written);
    await page.screenshot({ path: join(shots, "flux-1280.png"), fullPage: true });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a folder dropped gives its files in the order of their names, as one dump", async () => {
    const { context, page, errors } = await openPage();
    // The folder's files, got into the page through an input of its own, which the page does not
    // listen to; then dropped as a folder whose reader hands them back out of order, in two
    // batches, beside the SCP file dropped as a file.
    await page.evaluate(() => {
      const input = Object.assign(document.createElement("input"), { type: "file", multiple: true, id: "folder" });
      document.body.append(input);
    });
    await page.setInputFiles("#folder", [join(fixtures, "disk2.scp"), ...streams().map((name) => join(fixtures, name))]);
    await page.evaluate(() => {
      const [scp, ...files] = [...document.getElementById("folder").files];
      const fileEntry = (file) => ({ isFile: true, isDirectory: false, name: file.name, file: (resolve) => resolve(file) });
      const shuffled = files.map(fileEntry).reverse();
      const batches = [shuffled.slice(0, 30), shuffled.slice(30), []];
      const folder = { isFile: false, isDirectory: true, name: "streams",
                       createReader: () => ({ readEntries: (resolve) => resolve(batches.shift()) }) };
      const dataTransfer = { files: [scp], items: [{ webkitGetAsEntry: () => fileEntry(scp) }, { webkitGetAsEntry: () => folder }] };
      const drop = new Event("drop", { cancelable: true });
      Object.defineProperty(drop, "dataTransfer", { value: dataTransfer });
      document.dispatchEvent(drop);
    });
    await page.waitForFunction(() => ["done", "failed"].includes(document.body.dataset.state), null, { timeout: 60000 });
    const order = ["disk2.scp", ...streams()];
    assert.deepEqual(await page.evaluate(() => window.tavikPage.report), withoutFolder(tavikInfo(...order).report));
    assert.deepEqual(await zipFiles(page), tavikFiles(...order));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a folder picked gives its files in the order of their names, as one dump", async () => {
    const { context, page, errors } = await openPage();
    await page.setInputFiles("#pick-folder", join(fixtures, "streams"));
    assert.equal(await settled(page), "done");
    assert.deepEqual(await page.evaluate(() => window.tavikPage.report), withoutFolder(tavikInfo(...streams()).report));
    assert.deepEqual(await zipFiles(page), tavikFiles(...streams()));
    assert.deepEqual(errors, []);
    await context.close();
  });

  const words = [
    { locale: "en-US", lang: "en", intro: "dumps straight from the drive", hint: "dump", folder: "Add a folder" },
    { locale: "ja-JP", lang: "ja", intro: "ドライブから直接読んだダンプ", hint: "ダンプ", folder: "フォルダーを追加" },
  ];
  for (const { locale, lang, intro, hint, folder } of words) {
    test(`the intro and the drop hint say dumps are taken, beside a folder button (${lang})`, async () => {
      for (const width of [1280, 390]) {
        const { context, page, errors } = await openPage({ width, height: 844, locale });
        await page.waitForFunction(() => document.getElementById("intro").textContent !== "");
        assert.ok((await page.textContent("#intro")).includes(intro));
        assert.ok((await page.textContent("#drop-text")).includes(hint));
        assert.equal(await page.textContent("#pick-folder-text"), folder);
        assert.ok(await widest(page) <= width, `the page reaches ${await widest(page)} px`);
        await page.screenshot({ path: join(shots, `intro-${lang}-${width}.png`) });
        assert.deepEqual(errors, []);
        await context.close();
      }
    });
  }

  test("dumps alone give the D88 file that tavik --repair writes of them", async () => {
    const dumps = ["disk0.2d", "disk2.scp", ...streams(), "disk4.hfe", "disk5.imd"];
    const out = join(mkdtempSync(join(fixtures, "repaired-")), "set.d88");
    const run = spawnSync(join(build, "tavik"), ["--repair", "-o", out, ...dumps], { cwd: fixtures });
    assert.equal(run.status, 0, run.stderr.toString());
    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, dumps), "done");
    await page.waitForSelector("#download-repaired");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-repaired")]);
    assert.equal(download.suggestedFilename(), "tavik-repaired.d88");
    const path = join(fixtures, `download-${Date.now()}.d88`);
    await download.saveAs(path);
    assert.deepEqual(new Uint8Array(readFileSync(path)), new Uint8Array(readFileSync(out)));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a dump beside a D88 image of its disk gives the zip, and no repaired images", async () => {
    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, ["damaged.d88", "disk2.scp"]), "done");
    assert.deepEqual(await page.evaluate(() => window.tavikPage.report), tavikInfo("damaged.d88", "disk2.scp").report);
    assert.deepEqual(await zipFiles(page), tavikFiles("damaged.d88", "disk2.scp"));
    // The worker answers the other language's words after it has done with the run's repair.
    await page.click("#language");
    await page.waitForFunction(() => window.tavikPage.shownLanguage === "ja");
    assert.equal(await page.locator("#download-repaired").count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the SCP file alone, at 390 px", async () => {
    const phone = await openPage({ width: 390, height: 844 });
    assert.equal(await drop(phone.page, ["disk2.scp"]), "done");
    assert.deepEqual(await phone.page.evaluate(() => window.tavikPage.report), tavikInfo("disk2.scp").report);
    assert.deepEqual(await zipFiles(phone.page), tavikFiles("disk2.scp"));
    // Below its row, what the dump holds, in tavik-info's lines: from the kind to the blank line.
    const told = tavikInfoText("en", "disk2.scp");
    const from = told.indexOf("  a dump straight from the drive");
    const lines = told.slice(from, told.indexOf("\n\n", from)).split("\n").map((line) => line.trim());
    assert.equal(lines.length, 3);
    const shown = await phone.page.locator("section[aria-labelledby=files-heading] p.note").allTextContents();
    assert.deepEqual(shown, lines);
    assert.ok(await widest(phone.page) <= 390, `the page reaches ${await widest(phone.page)} px`);
    await phone.page.screenshot({ path: join(shots, "flux-390.png"), fullPage: true });
    assert.deepEqual(phone.errors, []);
    await phone.context.close();
  });

  test("the dumps in a zip, a stream folder in it, give the same files", async () => {
    const entries = {};
    for (const name of given()) entries[`dumps/${name}`] = new Uint8Array(readFileSync(join(fixtures, name)));
    const zip = { name: "dumps.zip", mimeType: "application/zip", buffer: Buffer.from(zipSync(entries, { level: 0 })) };
    const { context, page, errors } = await openPage();
    assert.equal(await drop(page, [zip]), "done");
    // The zip's entries in the order of their names: the stream folder's files last.
    const order = ["disk0.2d", "disk1.d88", "disk2.scp", "disk4.hfe", "disk5.imd", ...streams()];
    assert.deepEqual(await zipFiles(page), tavikFiles(...order));
    assert.deepEqual(errors, []);
    await context.close();
  });
});
