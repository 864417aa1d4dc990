// The page's worker: it runs the C++ report and extractor over the dropped files, read through
// WORKERFS so that only the bytes the walk needs are read, and zips the files that the extractor
// wrote to memory. The page itself only draws. Words come in the language the page shows; the
// other language is made when the page asks for it.

import createTavik from "tavik-core";
import { Zip, ZipPassThrough, inflateSync, zipSync } from "fflate";
import { runBudget, setFileName, zipImages } from "./zip_entries.js";

// Each read of a dropped file costs milliseconds however small it is, so files up to this size
// are read in one read, into memory, up to this much in all; larger ones are read through
// WORKERFS, only as far as the walk over their images goes. A put reads every file through
// WORKERFS: its copies are made of slices of the files, never of a copy in memory.
const WHOLE_FILE_BYTES = 32 * 1024 * 1024;
const WHOLE_FILES_BYTES = 96 * 1024 * 1024;
// The zip of the cut files is stored: the set's files are 2 MB, and deflating them costs more time
// than the smaller download saves.
const ZIP_LEVEL = 0;
// Copies zipped together are read in pieces of this size.
const COPY_PIECE = 8 * 1024 * 1024;

let tavik = null;
let runs = 0;
// The last run's files stay mounted until the next run, for the words and maps asked later.
let last = null;

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function module() {
  // The WebAssembly comes with the page, deflated; nothing is fetched.
  tavik ??= createTavik({
    wasmBinary: inflateSync(decodeBase64(TAVIK_WASM_DEFLATED_BASE64)),
    // Without it the module would look for its file next to a script that has no address.
    locateFile: (name) => name,
    print: () => {},
    printErr: () => {},
  }).then((M) => {
    readInBlocks(M.WORKERFS);
    return M;
  });
  return tavik;
}

// Each read of a mounted file costs the browser a few milliseconds however few bytes it asks
// for, and the C++ reads as its walk goes: a header, a 4 KiB window, an image. So a mounted file
// is read in blocks of READ_BLOCK bytes, and the last READ_BLOCKS blocks read are kept (16 MiB at
// most): to the zip, the 2,000 MiB image alone takes 25 ms, against 42 read as the C++ asks,
// and with a put into it 55 ms against 300.
const READ_BLOCK = 2 * 1024 * 1024;
const READ_BLOCKS = 8;
// The files mounted as images, which are read in blocks.
const imageBlobs = new WeakSet();
const blocks = [];
// While a run's walk goes, what it has read of the mounted images, for its progress.
let walk = null;

function readInBlocks(WORKERFS) {
  const readDirectly = WORKERFS.stream_ops.read;
  WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const { node } = stream;
    // The set's files to put back are read as the C++ asks: to their planned size and a byte.
    if (!imageBlobs.has(node.contents) || length > READ_BLOCK || position >= node.size) {
      const got = readDirectly(stream, buffer, offset, length, position);
      walk?.read(node, position, got);
      return got;
    }
    let block = blocks.find((kept) => kept.node === node && kept.start <= position &&
                                      position + length <= kept.start + kept.bytes.length);
    if (!block) {
      // Aligned, so that reads back and forth near one place share a block; from the read itself
      // when it would cross the aligned block's end.
      let start = position - (position % READ_BLOCK);
      if (position + length > start + READ_BLOCK) start = position;
      const bytes = new Uint8Array(WORKERFS.reader.readAsArrayBuffer(node.contents.slice(start, start + READ_BLOCK)));
      walk?.read(node, start, bytes.length);
      block = { node, start, bytes };
      blocks.unshift(block);
      blocks.length = Math.min(blocks.length, READ_BLOCKS);
    }
    const from = position - block.start;
    const got = Math.max(0, Math.min(length, block.bytes.length - from));
    buffer.set(block.bytes.subarray(from, from + got), offset);
    return got;
  };
}

const japanese = (lang) => (lang === "ja" ? 1 : 0);
const call = (M, name, types, args) => M.ccall(name, "string", types, args);
const json = (M, name, types = [], args = []) => JSON.parse(call(M, name, types, args));

function isZip(file, firstBytes) {
  return /\.zip$/i.test(file.name) || (firstBytes[0] === 0x50 && firstBytes[1] === 0x4b &&
                                       firstBytes[2] === 0x03 && firstBytes[3] === 0x04);
}

// The D88 files to read, in order: each file as it is, or the images inside a zip in name order.
// A file that cannot be read (a folder) or a zip that cannot be unpacked is a problem to show.
// The zips of one run share one budget, within the module's limits (tavikLimits): a zip is read
// whole to be unpacked, so one larger than zip_file_bytes is not, and what the zips unpack to is
// bounded in zip_entries.js, so that a crafted zip cannot fill the tab's memory. A small file is
// read whole here, in the one read it costs (its bytes), and a put's images are not (see run).
function expand(files, reader, progress, putting, limits) {
  const inputs = [];
  const problems = [];
  const budget = runBudget(limits);
  let whole = 0;
  let read = 0;
  for (const file of files) {
    progress({ reading: files.length, read, bytes: whole });
    let first;
    let bytes = null;
    try {
      if (!putting && !/\.zip$/i.test(file.name) && file.size <= WHOLE_FILE_BYTES &&
          whole + file.size <= WHOLE_FILES_BYTES) {
        bytes = new Uint8Array(reader.readAsArrayBuffer(file));
        whole += file.size;
        read += 1;
        first = bytes;
      } else {
        first = new Uint8Array(reader.readAsArrayBuffer(file.slice(0, 4)));
      }
    } catch {
      problems.push({ kind: "unreadable", name: file.name });
      continue;
    }
    if (!isZip(file, first)) {
      inputs.push({ name: file.name, blob: file, bytes, setFile: setFileName(file.name) });
      continue;
    }
    if (file.size > limits.zip_file_bytes) {
      problems.push({ kind: "zip_too_large", name: file.name });
      continue;
    }
    const unpacked = zipImages(file.name, new Uint8Array(reader.readAsArrayBuffer(file)), budget,
                               (done, total) => progress({ zip: file.name, done, total }));
    problems.push(...unpacked.problems);
    inputs.push(...unpacked.images);
  }
  // The set's files given beside the images are put back into them, not read as images.
  return {
    inputs: inputs.filter((input) => !input.setFile),
    setFiles: inputs.filter((input) => input.setFile),
    problems,
  };
}

// The names the changed copies take, by the C++ rule: safe base names, each its own.
function copyNames(M, inputs) {
  const names = JSON.stringify(inputs.map((input) => input.name.toWellFormed()));
  return JSON.parse(M.ccall("tavikCopyNames", "string", ["string"], [names]));
}

// The file of input i in the run's folder, in a folder of its own: under its own name, as tavik
// is given it, since a KryoFlux stream file's name ("trackCC.H.raw") gives its cylinder and head
// and joins it to the files of its dump, and a dump's name names the image that --repair writes
// of it. A name that no file could bear is the input's number.
function fileName(input, i) {
  const base = input.name.slice(input.name.lastIndexOf("/") + 1);
  const fits = base !== "" && base !== "." && base !== ".." && !/[\n\0]/.test(base) &&
               new TextEncoder().encode(base).length <= 255;
  return `${i}/${fits ? base.toWellFormed() : i}`;
}

const shownNames = (inputs) => inputs.map((input) => input.name.replace(/\n/g, " ")).join("\n");

// What tavik --put says over the last run's images, in lang; with patches, also the changes the
// C++ found, as [{ input, offset, bytes }].
function put(M, lang, withPatches) {
  const said = json(M, "tavikPut", ["string", "string", "string", "string", "number", "number"],
                    [last.paths.join("\n"), shownNames(last.inputs), last.copies.join("\n"),
                     `${last.folder}/files`, japanese(lang), withPatches ? 1 : 0]);
  const patches = [];
  const count = withPatches ? M.ccall("tavikPatchCount", "number", [], []) : 0;
  for (let i = 0; i < count; ++i) {
    const at = M.ccall("tavikPatchBytes", "number", ["number"], [i]);
    const size = M.ccall("tavikPatchSize", "number", ["number"], [i]);
    patches.push({
      input: M.ccall("tavikPatchInput", "number", ["number"], [i]),
      offset: M.ccall("tavikPatchOffset", "number", ["number"], [i]),
      bytes: M.HEAPU8.slice(at, at + size),
    });
  }
  return { said, patches };
}

// A changed copy of blob: slices of it between the changed bytes, so that only what changes is
// held in memory.
function changedCopy(blob, patches) {
  const parts = [];
  let at = 0;
  for (const patch of [...patches].sort((a, b) => a.offset - b.offset)) {
    if (patch.offset > at) parts.push(blob.slice(at, patch.offset));
    parts.push(patch.bytes);
    at = Math.max(at, patch.offset + patch.bytes.length);
  }
  if (at < blob.size) parts.push(blob.slice(at));
  return new Blob(parts, { type: "application/octet-stream" });
}

// Several copies as one stored zip, read in pieces and handed on as Blobs piece by piece.
function zipOfCopies(copies, reader) {
  const parts = [];
  const zip = new Zip((error, chunk) => {
    if (error) throw error;
    parts.push(new Blob([chunk]));
  });
  for (const { name, blob } of copies) {
    const entry = new ZipPassThrough(name);
    zip.add(entry);
    if (blob.size === 0) entry.push(new Uint8Array(0), true);
    for (let at = 0; at < blob.size; at += COPY_PIECE) {
      const end = Math.min(blob.size, at + COPY_PIECE);
      entry.push(new Uint8Array(reader.readAsArrayBuffer(blob.slice(at, end))), end === blob.size);
    }
  }
  zip.end();
  return new Blob(parts, { type: "application/zip" });
}

// A repaired copy written at path in the module's files, handed back as its parts: slices of its
// input's blob and the copy's own bytes where they differ, so that only the changed images are
// held; the copy whole when the C++ gave no parts.
function repairedCopy(FS, path, input, parts) {
  if (parts.length === 0) return new Blob([FS.readFile(path)]);
  const stream = FS.open(path, "r");
  const pieces = parts.map(([fromInput, offset, size]) => {
    if (fromInput) return input.blob.slice(offset, offset + size);
    const bytes = new Uint8Array(size);
    FS.read(stream, bytes, 0, size, offset);
    return bytes;
  });
  FS.close(stream);
  return new Blob(pieces, { type: "application/octet-stream" });
}

// The copies that tavik --repair writes of the last run's files whose images it lays anew, when a
// disk was read from more than one image, or the one D88 file it writes of dumps straight from
// the drive: one copy as it is, several as one zip; null when there are none. The others would be
// their inputs again.
function repaired(M, reader) {
  const { FS } = M;
  FS.mkdirTree("/repaired");
  emptyFolder(FS, "/repaired");
  const names = JSON.stringify(last.inputs.map((input) => input.name.toWellFormed()));
  const said = JSON.parse(M.ccall("tavikRepair", "string", ["string", "string"], ["/repaired", names]));
  const copies = said.copies.map(({ path, name, input, parts }) =>
    ({ name, blob: repairedCopy(FS, path, last.inputs[input], parts) }));
  // What the module's files held for the copies, for the tests: the laid images, not the inputs.
  const held = said.copies.reduce((sum, { path }) => sum + FS.stat(path).size, 0);
  emptyFolder(FS, "/repaired");
  if (copies.length === 0) return null;
  if (copies.length === 1) return { ...copies[0], held };
  return { name: "tavik-repaired.zip", blob: zipOfCopies(copies, reader), held };
}

// The last run's set's files put back into its images: the changed images, and what the C++
// said of each disk and refused file, in lang.
function putBack(M, reader, lang) {
  const { said, patches } = put(M, lang, true);
  const copies = said.written.map((name) => {
    const input = last.copies.indexOf(name);
    return { name, blob: changedCopy(last.inputs[input].blob, patches.filter((p) => p.input === input)) };
  });
  let download = null;
  if (copies.length === 1) download = copies[0];
  else if (copies.length > 1) download = { name: "tavik-images.zip", blob: zipOfCopies(copies, reader) };
  const { lines, not_put_back: notPutBack, ...counts } = said;
  return { ...counts, [lang]: lines, not_put_back: { [lang]: notPutBack }, download };
}

function emptyFolder(FS, folder) {
  for (const name of FS.readdir(folder)) {
    if (name !== "." && name !== "..") FS.unlink(`${folder}/${name}`);
  }
}

// Takes the last run's files out of the module's file system.
function release(FS) {
  blocks.length = 0;
  if (!last) return;
  for (const mount of last.mounts) {
    FS.unmount(mount);
    FS.rmdir(mount);
  }
  const memory = `${last.folder}/memory`;
  for (const name of FS.readdir(memory)) {
    if (name === "." || name === "..") continue;
    emptyFolder(FS, `${memory}/${name}`);
    FS.rmdir(`${memory}/${name}`);
  }
  FS.rmdir(memory);
  FS.rmdir(last.folder);
  last = null;
}

// The page's sentences that need no report, in both languages: they are few, and the page needs
// them before any run, such as the one for a run that fails.
function sentences(M) {
  return { en: json(M, "tavikSentences", ["number"], [0]), ja: json(M, "tavikSentences", ["number"], [1]) };
}

// The report's words in lang, with what the run could not do.
function words(M, lang) {
  return {
    ...json(M, "tavikWords", ["number"], [japanese(lang)]),
    failures: json(M, "tavikFailures", ["number"], [japanese(lang)]),
  };
}

// Reads the files and posts the report as soon as it is ready, then the zip of the cut files.
async function run(files, lang, post = (message, transfer) => self.postMessage(message, transfer)) {
  const started = performance.now();
  const M = await module();
  const { FS, WORKERFS } = M;
  const reader = new FileReaderSync();
  release(FS);
  // At most ten words a second on how far the run is, so that the page is never flooded; step is
  // the word, or what makes it when it is due.
  let told = 0;
  const progress = (step) => {
    if (performance.now() - told < 100) return;
    told = performance.now();
    post({ kind: "progress", ...(typeof step === "function" ? step() : step) });
  };
  // The set's files are told by their names; those inside a zip make a put too, with the images
  // already read.
  const putting = files.some((file) => setFileName(file.name));
  const { inputs, setFiles, problems } = expand(files, reader, progress, putting, json(M, "tavikLimits"));
  const expanded = performance.now();
  const readHere = (input) => input.bytes !== null && input.bytes !== undefined;
  post({ kind: "progress", reading: inputs.length, read: inputs.filter(readHere).length,
         bytes: inputs.reduce((sum, input) => sum + (readHere(input) ? input.bytes.length : 0), 0) });
  if (inputs.length === 0) {
    post({ kind: "report", reported: false, problems, inputs: [], sentences: sentences(M) });
    return;
  }

  // Each run puts its files afresh in a folder of its own, one file a folder, so that names
  // never clash: small ones in memory, large ones and those of a put mounted.
  const folder = `/in/${++runs}`;
  FS.mkdirTree(`${folder}/memory`);
  last = { folder, inputs, paths: [], mounts: [], copies: copyNames(M, inputs), lang };
  let inMemory = 0;
  const mounted = [];
  last.paths = inputs.map((input, i) => {
    const size = input.blob.size;
    if (setFiles.length === 0 && size <= WHOLE_FILE_BYTES && inMemory + size <= WHOLE_FILES_BYTES) {
      inMemory += size;
      // The file takes the bytes as they are, without a copy.
      const path = `${folder}/memory/${fileName(input, i)}`;
      FS.mkdir(`${folder}/memory/${i}`);
      const stream = FS.open(path, "w");
      const bytes = input.bytes ?? new Uint8Array(reader.readAsArrayBuffer(input.blob));
      FS.write(stream, bytes, 0, bytes.length, 0, true);
      FS.close(stream);
      return path;
    }
    mounted.push({ name: fileName(input, i), data: input.blob, index: i });
    imageBlobs.add(input.blob);
    return `${folder}/mounted/${fileName(input, i)}`;
  });
  const mount = (name, blobs) => {
    FS.mkdir(`${folder}/${name}`);
    FS.mount(WORKERFS, { blobs }, `${folder}/${name}`);
    last.mounts.push(`${folder}/${name}`);
  };
  if (mounted.length > 0) mount("mounted", mounted.map(({ name, data }) => ({ name, data })));
  // The set's files are read through WORKERFS too, so that a file longer than planned is read
  // only as far as its plan: the last file of a name is the one that counts, as a later copy
  // into a folder would be.
  const byName = new Map(setFiles.map((file) => [file.setFile, file.blob]));
  if (setFiles.length > 0) mount("files", [...byName].map(([name, data]) => ({ name, data })));

  const loaded = performance.now();
  // The walk goes through the files in order: when it reads one mounted, those before it are
  // read; those in memory are read already.
  const index = new Map(mounted.map((entry) => [entry.data, entry.index]));
  const readWhole = inputs.map((input) => !index.has(input.blob));
  let bytes = inputs.reduce((sum, input) => sum + (index.has(input.blob) ? 0 : input.blob.size), 0);
  let reached = 0;
  const tell = () => progress(() => ({ reading: inputs.length, bytes,
                                      read: readWhole.filter((done, i) => done || i < reached).length }));
  // Of each file, the bytes up to the furthest the walk has read: a block read again is not
  // counted twice.
  const furthest = new Map();
  walk = {
    read(node, position, got) {
      if (!index.has(node.contents)) return;
      const end = position + got;
      const before = furthest.get(node) ?? 0;
      if (end > before) {
        bytes += end - before;
        furthest.set(node, end);
      }
      reached = Math.max(reached, index.get(node.contents));
      tell();
    },
  };
  let status;
  try {
    status = M.ccall("tavikRun", "number", ["string", "string"], [last.paths.join("\n"), shownNames(inputs)]);
  } finally {
    walk = null;
  }
  const said = words(M, lang);
  const reported = performance.now();
  post({
    kind: "report",
    status,
    reported: true,
    words: { [lang]: said },
    problems,
    inputs: inputs.map((input) => ({ name: input.name, size: input.blob.size })),
  });

  // Then the files: cut from the report's assembly and zipped straight from the module's memory,
  // before the put, which may grow that memory; then put back.
  const cut = status === 0 && M.ccall("tavikCut", "number", [], []) === 0;
  const cutDone = performance.now();
  const written = {};
  const cutFiles = status === 0 ? json(M, "tavikCutFiles") : [];
  for (const file of cutFiles.sort((a, b) => (a.name < b.name ? -1 : 1))) {
    written[file.name] = M.HEAPU8.subarray(file.at, file.at + file.size);
  }
  const count = cutFiles.length;
  const zip = count > 0 ? zipSync(written, { level: ZIP_LEVEL }) : null;
  const zipped = performance.now();
  const putResult = setFiles.length > 0 && cut ? putBack(M, reader, lang) : null;
  last.put = putResult !== null;
  post({
    kind: "zip",
    files: count,
    zip,
    put: putResult,
    failures: { [lang]: json(M, "tavikFailures", ["number"], [japanese(lang)]) },
    // Where the worker's time went, for bench/.
    timings: { expand: expanded - started, load: loaded - expanded, report: reported - loaded,
               cut: cutDone - reported, zip: zipped - cutDone, total: performance.now() - started },
    memory: M.HEAPU8.length,
  }, zip ? [zip.buffer] : []);
  // After the zip, which they do not hold up: the maps' walk, and the repair, which reads and
  // lays every image again.
  M.ccall("tavikKeepMaps", null, [], []);
  const repair = status === 0 && setFiles.length === 0 ? repaired(M, reader) : null;
  if (repair) post({ kind: "repair", repair, memory: M.HEAPU8.length });
}

// The module is made while the page waits for files, and the page is given the sentences it may
// need before any run, such as the one for a run that fails. Then one run over an empty file,
// with an empty MUS101 to put back into it, whose answers go nowhere: the browser compiles each
// WebAssembly function and JIT-compiles the JS on its first call, and this way that happens
// before the user's files are given. Measured in the same turns (bench/web_bench.mjs, medians of
// 9 fresh tabs, two rounds): to the zip on the set 50-55 ms with it, 66-82 without; on the 64
// images 137-148 ms, 157 without. The put in it brings the first put's own calls to 9-14 ms, from
// 15-21 without. A warm-up on a small image of the game disk in place of the empty file gained no more
// on the set.
const ready = module().then(async (M) => {
  self.postMessage({ kind: "sentences", sentences: sentences(M) });
  await run([new File([], "warm-up.d88"), new File([], "MUS101")], "en", () => {});
  release(M.FS);
  // Its files make no zip: fflate's CRC loop is compiled on one of its own.
  zipSync({ "warm-up": new Uint8Array(256 * 1024) }, { level: ZIP_LEVEL });
}).catch(() => {
  // A module that aborted is made again by the first run.
  tavik = null;
  last = null;
}).then(() => self.postMessage({ kind: "ready" }));

self.onmessage = async ({ data }) => {
  try {
    // Nothing of the warm-up may be left mixed with a run.
    await ready;
    if (data.kind === "run") {
      await run(data.files, data.lang);
    } else if (data.kind === "words") {
      // The other language, when the page switches to it.
      const M = await module();
      const said = last?.put ? put(M, data.lang, false).said : null;
      self.postMessage({ kind: "words", lang: data.lang, words: words(M, data.lang),
                         lines: said?.lines ?? null, notPutBack: said?.not_put_back ?? null });
    } else if (data.kind === "full-report") {
      // tavik-info's JSON of the last run, which the page itself does not draw from.
      const M = await module();
      self.postMessage({ kind: "full-report", report: last ? json(M, "tavikReport") : null });
    } else if (data.kind === "map") {
      const M = await module();
      const map = json(M, "tavikImageMap", ["number"], [data.image]);
      const at = M.ccall("tavikMapBytes", "number", [], []);
      map.cells = M.HEAPU8.slice(at, at + 3 * map.count);
      map.details = { [data.lang]: json(M, "tavikMapWords", ["number", "number"], [data.image, japanese(data.lang)]) };
      self.postMessage({ kind: "map", image: data.image, lang: data.lang, map }, [map.cells.buffer]);
    }
  } catch (error) {
    // A module that aborted cannot be called again: the next run makes a new one.
    tavik = null;
    last = null;
    self.postMessage({ kind: "error", message: String(error && error.message ? error.message : error) });
  }
};
