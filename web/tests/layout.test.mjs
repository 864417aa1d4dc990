// The page's layout on a phone, 390 px wide, with many files: nothing wider than the screen, the
// verdict before the list, names whole on their lines, the row buttons beside every name, the
// legend's symbols while every map is closed, and a slow run's progress line in view as the page
// scrolls. Then the READMEs' screenshots, made from make_test_set's sets. Each is shot at 390 and
// 1280 px in English and Japanese, into screenshots/. How to run it: helpers.mjs.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { build, drop, fixtures, lineStarts, openPage, setUp, shots, tearDown, widest } from "./helpers.mjs";

const locales = [{ locale: "en-US", lang: "en" }, { locale: "ja-JP", lang: "ja" }];
const phone = { width: 390, height: 844 };
// Forty copies of the program disk under names a browser would break after their hyphen, and
// the three dumps of data disk 1: more images than the page opens maps for at once.
const copies = Array.from({ length: 40 }, (_, i) => `program-${i + 1}.d88`);
const many = [...copies, "dump-a.d88", "dump-b.d88", "dump-c.d88"];

before(async () => {
  await setUp();
  for (const name of copies) copyFileSync(join(fixtures, "disk0.d88"), join(fixtures, name));
});

after(tearDown);

// Every element's box, as { top, bottom, left, right }.
const box = (page, selector) => page.locator(selector).first().evaluate((node) => {
  const { top, bottom, left, right } = node.getBoundingClientRect();
  return { top, bottom, left, right };
});

describe("the page's layout on a phone", () => {
  for (const { locale, lang } of locales) {
    test(`many files at 390 px (${lang})`, async () => {
      const { context, page, errors } = await openPage({ ...phone, locale });
      assert.equal(await drop(page, many), "done");
      assert.ok(await widest(page) <= phone.width, `the widest element reaches ${await widest(page)} px`);
      assert.ok((await box(page, "#verdict")).bottom < (await box(page, "#files")).top, "the verdict comes before the list");

      // Every map is closed, and the legend shows a symbol beside each of its words.
      assert.equal(await page.locator("details.map[open]").count(), 0);
      const legend = await page.locator("ul.legend li").count();
      assert.ok(legend > 0);
      assert.equal(await page.locator("ul.legend li canvas").count(), legend);
      await page.locator("ul.legend").screenshot({ path: join(shots, `legend-${lang}-390.png`) });

      // No line starts inside a name but after a separator.
      const names = [...many, "program.d88"];
      for (const { text, at } of await lineStarts(page)) {
        for (const name of names) {
          for (let from = text.indexOf(name); from >= 0; from = text.indexOf(name, from + 1)) {
            assert.ok(at <= from || at >= from + name.length, `${text.slice(0, at)}／${text.slice(at)}`);
          }
        }
      }
      // Each row's buttons stand beside its name, at the same place in every row.
      const rows = await page.locator("#files ol.order li").evaluateAll((items) => items.map((item) => {
        const name = item.querySelector(".file-name").getBoundingClientRect();
        const actions = item.querySelector(".file-actions").getBoundingClientRect();
        return { right: actions.right, actionsTop: actions.top, nameBottom: name.bottom, nameRight: name.right, left: actions.left };
      }));
      assert.equal(rows.length, many.length);
      assert.equal(new Set(rows.map((row) => row.right)).size, 1, "the buttons end at one place");
      for (const row of rows) {
        assert.ok(row.actionsTop < row.nameBottom && row.nameRight <= row.left, JSON.stringify(row));
      }
      await page.screenshot({ path: join(shots, `many-${lang}-390.png`) });
      await page.locator("#files").scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, `many-list-${lang}-390.png`) });

      // A run started from the foot of the list: its line stands near the top of the screen, and
      // counts the files and bytes read.
      await page.evaluate(() => {
        window.tavikPage.slowRunMs = 0;
        window.progressSeen = [];
        const row = document.querySelector(".progress-row");
        new MutationObserver(() => {
          const { top, bottom } = row.getBoundingClientRect();
          if (!document.getElementById("cancel").hidden) {
            window.progressSeen.push({ text: document.getElementById("progress").textContent, top, bottom });
          }
        }).observe(row, { subtree: true, childList: true, characterData: true, attributes: true });
      });
      const last = page.locator("#files ol.order li").last().locator("button").first();
      await last.scrollIntoViewIfNeeded();
      await last.click();
      await page.waitForFunction(() => document.body.dataset.state === "done");
      const seen = await page.evaluate(() => window.progressSeen);
      assert.ok(seen.length > 0);
      for (const line of seen) assert.ok(line.top >= 0 && line.bottom <= 120, JSON.stringify(line));
      const counted = lang === "en" ? /^Reading 43 files: \d+ read, [\d,]+ bytes\.\.\.$/
                                    : /^43個のファイルを読んでいます: \d+個を読み終え、[\d,]+バイトを読みました…$/;
      assert.ok(seen.some((line) => counted.test(line.text)), seen.map((line) => line.text).join("\n"));
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: join(shots, `many-${lang}-1280.png`) });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe("the READMEs' screenshots", () => {
  // The damaged set of the READMEs' examples, as make_test_set writes it, in the READMEs' order:
  // page.png for README.md, page-ja.png for README.ja.md (copied into doc/ by hand).
  test("the damaged set, at 1280 and 390 px, in English and Japanese", async () => {
    const folder = join(fixtures, "readme");
    mkdirSync(folder);
    execFileSync(join(build, "make_test_set"), ["--split", folder, "--damage"]);
    const files = ["program.d88", "game.d88", "data1.d88", "data2.d88", "data4.d88"].map((name) => join("readme", name));
    for (const { locale, lang } of locales) {
      const { context, page, errors } = await openPage({ locale });
      assert.equal(await drop(page, files), "done");
      assert.match(await page.textContent("#verdict"), lang === "en" ? /^tavik would write \d+ of 70 files whole/ : /70個のファイルのうち/);
      await page.screenshot({ path: join(shots, lang === "en" ? "page.png" : "page-ja.png") });
      await page.setViewportSize(phone);
      await page.screenshot({ path: join(shots, `page-${lang}-390.png`) });
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});
