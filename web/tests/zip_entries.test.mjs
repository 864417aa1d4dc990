// The page's zip limits at their exact bounds, without a browser: zip_entries.js run in node, with
// fflate taken from the page build's npm folder.
//
//   TAVIK_PAGE=build-web/tavik.html node --test web/tests/zip_entries.test.mjs

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { register } from "node:module";
import { dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const pagePath = resolve(process.env.TAVIK_PAGE ?? "build-web/tavik.html");
const modules = join(dirname(pagePath), "npm", "node_modules");
// zip_entries.js imports fflate by its bare name, as the bundler finds it: here node finds it in
// the build's npm folder.
const parent = pathToFileURL(join(modules, "package.json")).href;
register(`data:text/javascript,${encodeURIComponent(`
  export async function resolve(specifier, context, next) {
    return next(specifier, specifier === "fflate" ? { ...context, parentURL: ${JSON.stringify(parent)} }
                                                  : context);
  }`)}`);
const { runBudget, zipImages } = await import("../zip_entries.js");
const { deflateSync } = await import("fflate");

const MiB = 1024 * 1024;
// The limits as tavik_web.cpp gives them (tavikLimits), which the cases below stand at the bounds of.
const LIMITS = { zip_unpacked_bytes: 256 * MiB, zip_entries: 1000, image_bytes: 64 * MiB };

// A zip written byte by byte: entries { name, method (0 or 8), data (as stored), size
// (unpacked), at (where its local header starts; after the one before when not given) }. An
// entry placed with at may lie inside another's data, as crafted zips place them. CRCs are 0:
// the page does not check them.
function rawZip(entries) {
  const u16 = (value) => [value & 0xff, value >> 8 & 0xff];
  const u32 = (value) => [value & 0xff, value >> 8 & 0xff, value >> 16 & 0xff, value >>> 24 & 0xff];
  const placed = [];
  let end = 0;
  for (const entry of entries) {
    const name = new TextEncoder().encode(entry.name);
    const at = entry.at ?? end;
    const local = new Uint8Array([...u32(0x04034b50), ...u16(20), ...u16(0), ...u16(entry.method), ...u32(0),
                                  ...u32(0), ...u32(entry.data.length), ...u32(entry.size),
                                  ...u16(name.length), ...u16(0), ...name]);
    placed.push({ entry, name, at, local });
    end = Math.max(end, at + local.length + entry.data.length);
  }
  const central = placed.map(({ entry, name, at }) => new Uint8Array([
    ...u32(0x02014b50), ...u16(20), ...u16(20), ...u16(0), ...u16(entry.method), ...u32(0), ...u32(0),
    ...u32(entry.data.length), ...u32(entry.size), ...u16(name.length), ...u16(0), ...u16(0), ...u16(0),
    ...u16(0), ...u32(0), ...u32(at), ...name]));
  const size = central.reduce((sum, part) => sum + part.length, 0);
  const bytes = new Uint8Array(end + size + 22);
  // Later entries are written last, so that one placed inside another's data stands whole.
  for (const { entry, at, local } of placed) {
    bytes.set(local, at);
    bytes.set(entry.data, at + local.length);
  }
  let at = end;
  for (const part of central) {
    bytes.set(part, at);
    at += part.length;
  }
  bytes.set([...u32(0x06054b50), ...u16(0), ...u16(0), ...u16(central.length), ...u16(central.length),
             ...u32(size), ...u32(end), ...u16(0)], at);
  return bytes;
}

// n stored entries of 8 bytes each, named from first on.
const small = (n, first = 0) => rawZip(Array.from({ length: n }, (_, i) =>
  ({ name: `e${String(first + i).padStart(4, "0")}.d88`, method: 0, data: new Uint8Array(8), size: 8 })));

const kinds = (result) => result.problems.map((problem) => problem.kind);

describe("the zips of one run share one budget", () => {
  test("1,000 entries are all looked at; one more is left out and said", () => {
    const cases = [
      { zips: [1000], looked: [1000], problems: [[]] },
      { zips: [1001], looked: [1000], problems: [["zip_too_many_entries"]] },
      // Two zips pass the limit only together: the second is told so.
      { zips: [600, 400], looked: [600, 400], problems: [[], []] },
      { zips: [600, 401], looked: [600, 400], problems: [[], ["zip_run_too_many_entries"]] },
      { zips: [1000, 1], looked: [1000, 0], problems: [[], ["zip_run_too_many_entries"]] },
    ];
    for (const c of cases) {
      const budget = runBudget(LIMITS);
      let first = 0;
      c.zips.forEach((count, i) => {
        const result = zipImages(`z${i}.zip`, small(count, first), budget);
        first += count;
        assert.equal(result.images.length, c.looked[i], JSON.stringify(c));
        assert.deepEqual(kinds(result), c.problems[i], JSON.stringify(c));
      });
    }
  });

  test("256 MiB unpack in all; one byte more is not read, in one zip or across two", () => {
    // Stored, so that the test copies bytes rather than inflates them; one deflated entry shows
    // that what an entry unpacks to is what counts.
    const quarter = new Uint8Array(64 * MiB);
    const four = (prefix) => [1, 2, 3, 4].map((i) => ({ name: `${prefix}${i}.d88`, method: 0, data: quarter,
                                                          size: quarter.length }));
    const one = { name: "z5.d88", method: 0, data: new Uint8Array(1), size: 1 };
    const deflated = { name: "a0.d88", method: 8, data: deflateSync(new Uint8Array(MiB)), size: MiB };
    const rest = { name: "a1.d88", method: 0, data: quarter.subarray(MiB), size: quarter.length - MiB };

    let result = zipImages("over.zip", rawZip([deflated, rest, ...four("a").slice(1), one]), runBudget(LIMITS));
    assert.deepEqual(result.images.map((image) => image.name), [0, 1, 2, 3, 4].map((i) => `over.zip/a${i}.d88`));
    assert.deepEqual(kinds(result), ["zip_over_budget"]);

    // Across zips: 192 MiB, then 64 MiB less a byte, leave one byte; two do not fit in it, one
    // does, and then nothing more.
    const budget = runBudget(LIMITS);
    result = zipImages("first.zip", rawZip(four("a").slice(0, 3)), budget);
    assert.deepEqual([result.images.length, kinds(result)], [3, []]);
    const most = { name: "b1.d88", method: 0, data: quarter.subarray(1), size: quarter.length - 1 };
    const two = { name: "b2.d88", method: 0, data: new Uint8Array(2), size: 2 };
    result = zipImages("second.zip", rawZip([most, two]), budget);
    assert.deepEqual(result.images.map((image) => image.name), ["second.zip/b1.d88"]);
    assert.deepEqual(kinds(result), ["zip_run_over_budget"]);
    result = zipImages("third.zip", rawZip([one]), budget);
    assert.deepEqual([result.images.length, kinds(result)], [1, []]);
    result = zipImages("fourth.zip", rawZip([one]), budget);
    assert.deepEqual([result.images.length, kinds(result)], [0, ["zip_run_over_budget"]]);
  });

  test("entries whose data overlap by one byte are refused; entries that touch are read", () => {
    const data = new Uint8Array(100).fill(7);
    // a.d88's data run from 35 to 135; b.d88's local header is 35 bytes, so its data start at
    // its place plus 35.
    for (const [start, overlaps] of [[134, true], [135, false]]) {
      const zip = rawZip([{ name: "a.d88", method: 0, data, size: 100 },
                          { name: "b.d88", method: 0, data, size: 100, at: start - 35 }]);
      const result = zipImages("o.zip", zip, runBudget(LIMITS));
      assert.deepEqual(kinds(result), overlaps ? ["zip_entries_overlap"] : [], `b.d88 from ${start}`);
      assert.equal(result.images.length, overlaps ? 0 : 2, `b.d88 from ${start}`);
    }
  });
});
