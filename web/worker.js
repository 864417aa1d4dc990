// The page's worker: it runs the C++ report and extractor over the dropped files, read through
// WORKERFS so that only the bytes the walk needs are read, and zips the files that the extractor
// wrote to memory. The page itself only draws.

import createTavik from "tavik-core";
import { zipSync } from "fflate";
import { runBudget, setFileName, zipImages } from "./zip_entries.js";

// A zip is read whole to be unpacked: at most this big; what it unpacks to is bounded in
// zip_entries.js, so that a crafted zip cannot fill the tab's memory.
const MAX_ZIP_BYTES = 256 * 1024 * 1024;
// Each read of a dropped file costs milliseconds however small it is, so files up to this size
// are read in one read, into memory, up to this much in all; larger ones are read through
// WORKERFS, only as far as the walk over their images goes.
const WHOLE_FILE_BYTES = 32 * 1024 * 1024;
const WHOLE_FILES_BYTES = 96 * 1024 * 1024;

let tavik = null;
let runs = 0;

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function module() {
  // The WebAssembly comes with the page; nothing is fetched.
  tavik ??= createTavik({
    wasmBinary: decodeBase64(TAVIK_WASM_BASE64),
    // Without it the module would look for its file next to a script that has no address.
    locateFile: (name) => name,
    print: () => {},
    printErr: () => {},
  });
  return tavik;
}

function isZip(file, firstBytes) {
  return /\.zip$/i.test(file.name) || (firstBytes[0] === 0x50 && firstBytes[1] === 0x4b &&
                                       firstBytes[2] === 0x03 && firstBytes[3] === 0x04);
}

// The D88 files to read, in order: each file as it is, or the images inside a zip in name order.
// A file that cannot be read (a folder) or a zip that cannot be unpacked is a problem to show.
function expand(files, reader, progress) {
  const inputs = [];
  const problems = [];
  const budget = runBudget();
  for (const file of files) {
    let first;
    try {
      first = new Uint8Array(reader.readAsArrayBuffer(file.slice(0, 4)));
    } catch {
      problems.push({ kind: "unreadable", name: file.name });
      continue;
    }
    if (!isZip(file, first)) {
      inputs.push({ name: file.name, blob: file, setFile: setFileName(file.name) });
      continue;
    }
    if (file.size > MAX_ZIP_BYTES) {
      problems.push({ kind: "zip_too_large", name: file.name, limit: MAX_ZIP_BYTES });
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

// The name each image's changed copy takes: its own file name, told apart by its place when
// two images have one.
function copyNames(inputs) {
  const names = inputs.map((input) => input.name.slice(input.name.lastIndexOf("/") + 1));
  const counts = new Map();
  for (const name of names) counts.set(name, (counts.get(name) ?? 0) + 1);
  return names.map((name, i) => (counts.get(name) > 1 ? `${i + 1}-${name}` : name));
}

// tavik --put over the same images, with the set's files given: the changed images, and what the
// C++ said of each disk and refused file, in both languages.
function putBack(M, FS, reader, paths, inputs, setFiles) {
  FS.mkdirTree("/put/files");
  FS.mkdirTree("/put/out");
  emptyFolder(FS, "/put/files");
  emptyFolder(FS, "/put/out");
  // The last file of a name is the one that counts, as a later copy into a folder would be.
  for (const file of setFiles) {
    FS.writeFile(`/put/files/${file.setFile}`, new Uint8Array(reader.readAsArrayBuffer(file.blob)));
  }
  const names = copyNames(inputs);
  const outputs = names.map((name) => `/put/out/${name}`);
  const shown = inputs.map((input) => input.name.replace(/\n/g, " ")).join("\n");
  const said = JSON.parse(M.ccall("tavikPut", "string", ["string", "string", "string", "string"],
                                  [paths.join("\n"), shown, outputs.join("\n"), "/put/files"]));
  const images = {};
  for (let i = 0; i < names.length; ++i) {
    if (FS.analyzePath(outputs[i]).exists) images[names[i]] = FS.readFile(outputs[i]);
  }
  emptyFolder(FS, "/put/files");
  emptyFolder(FS, "/put/out");
  const count = Object.keys(images).length;
  let download = null;
  if (count === 1) {
    const [name] = Object.keys(images);
    download = { name, bytes: images[name] };
  } else if (count > 1) {
    download = { name: "tavik-images.zip", bytes: zipSync(images, { level: 6 }) };
  }
  return { ...said, download };
}

function emptyFolder(FS, folder) {
  for (const name of FS.readdir(folder)) {
    if (name !== "." && name !== "..") FS.unlink(`${folder}/${name}`);
  }
}

// The page's sentences that need no report, in both languages.
function sentences(M) {
  return {
    en: JSON.parse(M.ccall("tavikSentences", "string", ["number"], [0])),
    ja: JSON.parse(M.ccall("tavikSentences", "string", ["number"], [1])),
  };
}

async function run(files) {
  const started = performance.now();
  const M = await module();
  const { FS, WORKERFS } = M;
  const reader = new FileReaderSync();
  // At most ten words a second on how far the run is, so that the page is never flooded.
  let said = 0;
  const progress = (step) => {
    if (performance.now() - said < 100) return;
    said = performance.now();
    self.postMessage({ kind: "progress", ...step });
  };
  const { inputs, setFiles, problems } = expand(files, reader, progress);
  self.postMessage({ kind: "progress", reading: inputs.length });
  if (inputs.length === 0) {
    return { kind: "report", report: null, problems, inputs: [], sentences: sentences(M) };
  }

  // Each run puts its files afresh in a folder of its own, one file a folder, so that names
  // never clash: small ones in memory, large ones mounted.
  const folder = `/in/${++runs}`;
  FS.mkdirTree(`${folder}/memory`);
  let inMemory = 0;
  const mounted = [];
  const paths = inputs.map((input, i) => {
    const size = input.blob.size;
    if (size <= WHOLE_FILE_BYTES && inMemory + size <= WHOLE_FILES_BYTES) {
      inMemory += size;
      FS.writeFile(`${folder}/memory/${i}`, new Uint8Array(reader.readAsArrayBuffer(input.blob)));
      return `${folder}/memory/${i}`;
    }
    mounted.push({ name: `${i}`, data: input.blob });
    return `${folder}/mounted/${i}`;
  });
  if (mounted.length > 0) {
    FS.mkdir(`${folder}/mounted`);
    FS.mount(WORKERFS, { blobs: mounted }, `${folder}/mounted`);
  }
  FS.mkdirTree("/out");
  emptyFolder(FS, "/out");
  const names = inputs.map((input) => input.name.replace(/\n/g, " ")).join("\n");
  let status;
  let put = null;
  try {
    status = M.ccall("tavikRun", "number", ["string", "string", "string"],
                     [paths.join("\n"), names, "/out"]);
    if (setFiles.length > 0 && status === 0) put = putBack(M, FS, reader, paths, inputs, setFiles);
  } finally {
    if (mounted.length > 0) {
      FS.unmount(`${folder}/mounted`);
      FS.rmdir(`${folder}/mounted`);
    }
    emptyFolder(FS, `${folder}/memory`);
    FS.rmdir(`${folder}/memory`);
    FS.rmdir(folder);
  }
  const report = JSON.parse(M.ccall("tavikReport", "string", [], []));
  const words = {
    en: JSON.parse(M.ccall("tavikWords", "string", ["number"], [0])),
    ja: JSON.parse(M.ccall("tavikWords", "string", ["number"], [1])),
  };
  const reported = performance.now();

  // Exactly the files that tavik wrote, by name, with their bytes.
  const written = {};
  for (const name of FS.readdir("/out").sort()) {
    if (name !== "." && name !== "..") written[name] = FS.readFile(`/out/${name}`);
  }
  const count = Object.keys(written).length;
  const zip = count > 0 ? zipSync(written, { level: 6 }) : null;
  emptyFolder(FS, "/out");
  return {
    kind: "report",
    status,
    report,
    words,
    sentences: sentences(M),
    put,
    problems,
    inputs: inputs.map((input) => ({ name: input.name, size: input.blob.size })),
    files: count,
    zip,
    timings: { report: reported - started, total: performance.now() - started },
    memory: M.HEAPU8.length,
  };
}

// The module is made while the page waits for files, and the page is given the sentences it may
// need before any run, such as the one for a run that fails.
module().then((M) => self.postMessage({ kind: "sentences", sentences: sentences(M) }));

self.onmessage = async ({ data }) => {
  try {
    if (data.kind === "run") {
      const result = await run(data.files);
      const transfer = [];
      if (result.zip) transfer.push(result.zip.buffer);
      if (result.put?.download) transfer.push(result.put.download.bytes.buffer);
      self.postMessage(result, transfer);
    } else if (data.kind === "map") {
      const M = await module();
      const cells = JSON.parse(M.ccall("tavikImageMap", "string", ["number"], [data.image]));
      const details = {
        en: JSON.parse(M.ccall("tavikMapWords", "string", ["number", "number"], [data.image, 0])),
        ja: JSON.parse(M.ccall("tavikMapWords", "string", ["number", "number"], [data.image, 1])),
      };
      self.postMessage({ kind: "map", image: data.image, map: { cells, details } });
    }
  } catch (error) {
    // A module that aborted cannot be called again: the next run makes a new one.
    tavik = null;
    self.postMessage({ kind: "error", message: String(error && error.message ? error.message : error) });
  }
};
