// The page: files added to the set (dropped anywhere, or picked) and kept as a list in reading
// order, the set's own files to put back kept apart, the work handed to the worker, and the
// report, the verdict and the zip drawn in the page's language.

import { browserLanguage, languages, number } from "./i18n.js";
import { element, nameFinder, renderReport, shownNames, withNames } from "./report_view.js";
import { setFileName } from "./zip_entries.js";

const $ = (id) => document.getElementById(id);
const state = {
  lang: browserLanguage(),
  words: languages[browserLanguage()],
  // The files of the set, in the order they are read.
  files: [],
  // DRIVER and MUS files to put back into the images, one a name, in the set's order.
  putFiles: [],
  // The files added since the last run that ended: a Cancel takes them out again.
  unread: new Set(),
  // What the last Cancel did ("cancelled" or "cancelledPick", the words' keys), until the list
  // is changed.
  stopped: null,
  // The C++ sentences that need no report, once the worker has them.
  sentences: null,
  result: null,
  zipUrl: null,
  putUrl: null,
  repairUrl: null,
  maps: new Map(),
  views: new Map(),
};

// What the page was given, for the browser tests to hold beside tavik-info's.
window.tavikPage = {
  // tavik-info's report of the last run, asked of the worker: a promise of it, or of null.
  get report() {
    if (!state.result?.reported) return Promise.resolve(null);
    return new Promise((resolve) => {
      pendingReports.push(resolve);
      worker.postMessage({ kind: "full-report" });
    });
  },
  get maps() {
    return state.maps;
  },
  // Why the last run failed, in the browser's words, which the page itself does not show.
  get failure() {
    return state.result?.failed ?? null;
  },
  // The language the report was last drawn in: the other one is asked of the worker.
  get shownLanguage() {
    return shownLanguage;
  },
  mapGeometry: (image, track, r) => state.views.get(image)?.cellCentre(track, r),
  // How long a run goes before it shows its progress and Cancel.
  set slowRunMs(ms) {
    slowRunMs = ms;
  },
};

// The worker's source comes with the page: a blob URL needs no server and works from disk.
const workerUrl = URL.createObjectURL(new Blob([TAVIK_WORKER_SOURCE], { type: "text/javascript" }));
let worker = null;
let pendingMaps = new Map();
let pendingReports = [];
// How long the report below the verdict waits for the zip, at most, and its timer.
const BODY_WAIT_MS = 50;
let bodyTimer = 0;
// A run that takes longer than this shows how far it is and a way to stop it.
let slowRunMs = 1000;
let slowTimer = 0;
let lastProgress = null;
let shownLanguage = null;

function setState(name) {
  document.body.dataset.state = name;
}

function sentences() {
  return state.result?.sentences?.[state.lang] ?? state.sentences?.[state.lang] ?? {};
}

// An image's map with its details in the language shown, asked of the worker when not at hand.
function requestMap(index) {
  const lang = state.lang;
  if (state.maps.get(index)?.details[lang]) return Promise.resolve(state.maps.get(index));
  return new Promise((resolve) => {
    pendingMaps.set(`${lang} ${index}`, resolve);
    worker.postMessage({ kind: "map", image: index, lang });
  });
}

function drawDownload() {
  const row = $("download-row");
  row.replaceChildren();
  row.inert = false;
  row.classList.remove("stale");
  const result = state.result;
  if (!result || !result.reported && result.problems.length === 0) return;
  if (result.reported && result.files === undefined) {
    // The zip follows the report.
  } else if (result.zip && result.files > 0) {
    row.append(element("a", { class: "download", id: "download", href: state.zipUrl,
                              download: "tavik-files.zip", text: state.words.download(result.files) }));
  } else {
    row.append(element("span", { class: "no-zip",
                                 text: result.reported ? sentences().no_zip : sentences().nothing_to_read }));
  }
  // With several dumps of a disk: the copies that tavik --repair writes of them.
  if (result.repair) {
    row.append(element("a", { class: "download repair", id: "download-repaired", href: state.repairUrl,
                              download: result.repair.name, text: state.words.downloadRepaired }));
  }
  // With the set's files given beside the images: the images with those files put back, and
  // beside them how many files were not and what the C++ said of each.
  const put = result.put;
  if (!put) return;
  const box = element("div", { class: "put-result", id: "put" });
  const head = element("p", { class: "put-head" });
  if (put.download && put.put_back > 0) {
    head.append(element("a", { class: "download put", id: "download-put", href: state.putUrl,
                               download: put.download.name, text: state.words.downloadChanged }));
  }
  const notPutBack = put.not_put_back?.[state.lang];
  if (notPutBack) head.append(element("span", { class: "not-put-back", id: "not-put-back", text: notPutBack }));
  box.append(head);
  const said = put[state.lang] ?? [];
  if (said.length > 0) {
    const names = nameFinder(shownNames(result));
    box.append(element("ul", { class: "put-lines" }, ...said.map((text) => element("li", {}, ...withNames(text, names)))));
  }
  row.append(box);
}

// The title, the intro and the drop hint come with the C++ sentences: until they are in, the page
// is titled "tavik", as its HTML is.
function drawTitle() {
  const said = sentences();
  if (said.title === undefined) return;
  document.title = said.title;
  $("title").textContent = said.title;
  $("intro").textContent = said.intro;
  $("drop-text").textContent = said.drop_here;
}

function drawWords() {
  const words = state.words;
  document.documentElement.lang = words.lang;
  drawTitle();
  $("privacy").textContent = words.privacy;
  $("pick-text").textContent = words.choose;
  $("pick-folder-text").textContent = words.chooseFolder;
  $("language").textContent = words.switchLanguage;
  $("language").setAttribute("aria-label", words.switchLanguageLabel);
  if (document.body.dataset.state === "reading") showProgress();
  drawStopped();
  drawFiles();
}

function fileButton(text, label, action, disabled = false) {
  const node = element("button", { type: "button", class: "file-action", "aria-label": label, text });
  node.disabled = disabled;
  node.addEventListener("click", action);
  return node;
}

// The list of the set's files, with a way to move each up or down, to remove it, and to remove
// them all; then the files to put back, each with a way to remove it. Any change reads the set
// again.
function drawFiles() {
  const words = state.words;
  const part = $("files");
  part.replaceChildren();
  part.hidden = state.files.length === 0 && state.putFiles.length === 0;
  if (part.hidden) return;
  part.setAttribute("aria-labelledby", state.files.length > 0 ? "order-heading" : "put-heading");
  const named = (file) => element("span", { class: "file-name" }, ...withNames(file.name, nameFinder([file.name])), " ",
                                  element("span", { class: "file-size", text: `(${words.bytes(file.size)})` }));
  if (state.files.length > 0) {
    part.append(element("h2", { id: "order-heading", text: words.order }));
    if (state.files.length > 1) part.append(element("p", { text: words.orderNote }));
    part.append(orderList(words, named));
  }
  if (state.putFiles.length > 0) {
    part.append(element("h2", { id: "put-heading", text: words.putFiles }),
                element("p", { text: sentences().put_files_note }));
    part.append(element("ul", { class: "put-files" }, ...state.putFiles.map((file, i) => element("li", {},
      named(file),
      element("span", { class: "file-actions" }, fileButton("✕", words.remove(file.name), () => {
        state.putFiles.splice(i, 1);
        changed();
      }))))));
  }
  const clear = element("button", { type: "button", class: "clear-all", text: words.clearAll });
  clear.addEventListener("click", () => {
    state.files = [];
    state.putFiles = [];
    changed();
  });
  part.append(clear);
}

function orderList(words, named) {
  const list = element("ol", { class: "order" });
  state.files.forEach((file, i) => {
    const move = (to) => () => {
      const [taken] = state.files.splice(i, 1);
      state.files.splice(to, 0, taken);
      changed();
    };
    list.append(element("li", {},
      named(file),
      element("span", { class: "file-actions" },
        fileButton("↑", words.moveUp(file.name), move(i - 1), i === 0),
        fileButton("↓", words.moveDown(file.name), move(i + 1), i === state.files.length - 1),
        fileButton("✕", words.remove(file.name), () => {
          state.files.splice(i, 1);
          changed();
        }))));
  });
  return list;
}

// The user changed the list: what an earlier Cancel said no longer holds.
function changed() {
  state.stopped = null;
  // The worker is given the files first: the list is drawn while it reads them.
  read();
  drawStopped();
  drawFiles();
}

// The verdict, the downloads and, with body, the report below them.
function drawResult({ body = true } = {}) {
  const result = state.result;
  const verdict = $("verdict");
  if (!result) return;
  verdict.className = "verdict";
  if (result.failed) {
    // The browser's own message is in the browser's language, not the page's: it is left out.
    verdict.textContent = sentences().failed ?? "";
    verdict.classList.add("incomplete");
    drawDownload();
    return;
  }
  if (result.reported && !result.words[state.lang]) {
    // Drawn again when the worker has the words in this language.
    worker.postMessage({ kind: "words", lang: state.lang });
    return;
  }
  if (result.reported) {
    verdict.replaceChildren(...withNames(result.words[state.lang].verdict, nameFinder(shownNames(result))));
    verdict.classList.add(result.words[state.lang].complete ? "complete" : "incomplete");
  } else {
    verdict.textContent = sentences().nothing_to_read;
    verdict.classList.add("incomplete");
  }
  drawDownload();
  if (body) drawBody();
}

// The report below the verdict and the downloads.
function drawBody() {
  clearTimeout(bodyTimer);
  bodyTimer = 0;
  if (!state.result) return;
  state.views = new Map();
  renderReport($("report"), state.result, state.words, state.lang, requestMap, state.views);
  shownLanguage = state.lang;
}

// A sentence of the C++ with its pieces put in: numbers in the page's digit groups.
function filled(sentence, ...pieces) {
  return (sentence ?? "").replace(/\{(\d)\}/g, (_, i) => (typeof pieces[i] === "number" ? number(pieces[i]) : pieces[i]));
}

// How far the run is, in the C++'s words: the zip being unpacked, or the files and bytes read.
function showProgress() {
  const words = state.words;
  const said = sentences();
  const step = lastProgress;
  let text = said.reading ?? "";
  if (step?.zip !== undefined) {
    text = filled(said.unpacking, step.zip, step.done, step.total);
  } else if (step?.reading !== undefined) {
    const files = step.reading === 1 ? said.file : filled(said.files, step.reading);
    text = step.read === 0 && step.bytes === 0
      ? filled(said.reading_files, files)
      : filled(said.reading_so_far, files, step.read, step.bytes === 1 ? said.byte : filled(said.bytes, step.bytes));
  }
  $("progress").textContent = text;
  const cancel = $("cancel");
  cancel.textContent = words.cancel;
  cancel.hidden = document.body.dataset.state !== "reading" || slowTimer !== 0;
  // A slow run's line stays at the top of the screen, however far down the page is scrolled.
  cancel.parentElement.classList.toggle("slow", !cancel.hidden);
}

function endRun() {
  clearTimeout(slowTimer);
  slowTimer = 0;
  lastProgress = null;
  $("progress").textContent = "";
  $("cancel").hidden = true;
  $("cancel").parentElement.classList.remove("slow");
}

// Stops the worker where it is; a new one takes the next files.
function stop() {
  worker.terminate();
  for (const resolve of pendingReports) resolve(null);
  pendingReports = [];
  worker = startWorker();
  endRun();
  state.result = null;
}

// Cancel: the run stops, and the files added since the last run that ended go out of the list,
// so that the next pick does not read them again; what is left, read before, is read again.
function cancel() {
  stop();
  const taken = state.unread.size > 0;
  state.files = state.files.filter((file) => !state.unread.has(file));
  state.putFiles = state.putFiles.filter((file) => !state.unread.has(file));
  state.unread.clear();
  state.stopped = taken ? "cancelledPick" : "cancelled";
  clearVerdict();
  drawStopped();
  drawFiles();
  setState("cancelled");
  if (taken && state.files.length + state.putFiles.length > 0) read();
}

// What the last Cancel did, until the list is changed.
function drawStopped() {
  const note = $("stopped");
  note.textContent = state.stopped ? state.words[state.stopped] : "";
  note.hidden = !state.stopped;
}

function clearVerdict() {
  $("verdict").textContent = "";
  $("verdict").className = "verdict";
  $("download-row").replaceChildren();
  $("download-row").classList.remove("stale");
  $("download-row").inert = false;
}

// Reads the set's files afresh, as they stand in the list.
function read() {
  const files = [...state.files, ...state.putFiles];
  if (document.body.dataset.state === "reading") stop();
  window.tavikTimings = { started: performance.now() };
  clearTimeout(bodyTimer);
  state.result = null;
  state.maps = new Map();
  pendingMaps = new Map();
  if (state.zipUrl) URL.revokeObjectURL(state.zipUrl);
  if (state.putUrl) URL.revokeObjectURL(state.putUrl);
  if (state.repairUrl) URL.revokeObjectURL(state.repairUrl);
  state.repairUrl = null;
  state.zipUrl = null;
  state.putUrl = null;
  $("report").replaceChildren();
  if (files.length === 0) {
    clearVerdict();
    endRun();
    setState("idle");
    return;
  }
  // The last verdict and downloads keep their place, dimmed and out of reach, until the new ones
  // are drawn: the list of files below them stays where the user's pointer is.
  $("verdict").classList.add("stale");
  $("download-row").classList.add("stale");
  $("download-row").inert = true;
  setState("reading");
  lastProgress = null;
  slowTimer = setTimeout(() => {
    slowTimer = 0;
    showProgress();
  }, slowRunMs);
  showProgress();
  worker.postMessage({ kind: "run", files, lang: state.lang });
}

function onWorkerMessage({ data }) {
  if (data.kind === "progress") {
    lastProgress = data;
    showProgress();
    return;
  }
  if (data.kind === "sentences") {
    state.sentences = data.sentences;
    drawTitle();
    if (document.body.dataset.state === "reading") showProgress();
    return;
  }
  if (data.kind === "ready") {
    // For bench/: files given after the warm-up find the worker's code compiled.
    document.body.dataset.worker = "ready";
    return;
  }
  if (data.kind === "full-report") {
    pendingReports.shift()?.(data.report);
    return;
  }
  if (data.kind === "map") {
    const known = state.maps.get(data.image);
    const map = known ? { ...known, details: { ...known.details, ...data.map.details } } : data.map;
    state.maps.set(data.image, map);
    pendingMaps.get(`${data.lang} ${data.image}`)?.(map);
    pendingMaps.delete(`${data.lang} ${data.image}`);
    return;
  }
  if (data.kind === "words") {
    if (!state.result?.reported) return;
    state.result.words[data.lang] = data.words;
    if (data.lines && state.result.put) {
      state.result.put[data.lang] = data.lines;
      state.result.put.not_put_back[data.lang] = data.notPutBack;
    }
    if (data.lang === state.lang) drawResult();
    return;
  }
  if (data.kind === "repair") {
    if (!state.result) return;
    state.result.repair = data.repair;
    window.tavikTimings.repairMemory = { wasm: data.memory, files: data.repair.held };
    state.repairUrl = URL.createObjectURL(data.repair.blob);
    drawDownload();
    return;
  }
  if (data.kind === "zip") {
    if (!state.result) return;
    Object.assign(state.result, { zip: data.zip, files: data.files, memory: data.memory, put: data.put });
    if (data.zip) state.zipUrl = URL.createObjectURL(new Blob([data.zip], { type: "application/zip" }));
    if (data.put?.download) state.putUrl = URL.createObjectURL(data.put.download.blob);
    // What the cut could not do is said with the report.
    const failures = data.failures[state.lang];
    if (state.result.words[state.lang] && failures?.length > 0) {
      state.result.words[state.lang].failures = failures;
      drawResult({ body: false });
    } else {
      drawDownload();
    }
    window.tavikTimings.zipReady = performance.now();
    drawBody();
    window.tavikTimings.worker = data.timings;
    window.tavikTimings.wasmMemory = data.memory;
    setState("done");
    return;
  }
  endRun();
  state.unread.clear();
  if (data.kind === "error") {
    state.result = { failed: data.message, problems: [], inputs: [] };
    setState("failed");
    drawResult();
    return;
  }
  // The sentences that need no report came once, before any run.
  state.result = { sentences: state.sentences, ...data };
  // Without images there is no zip to wait for.
  drawResult({ body: !data.reported });
  window.tavikTimings.verdict = performance.now();
  if (!data.reported) {
    window.tavikTimings.zipReady = window.tavikTimings.verdict;
    setState("done");
    return;
  }
  // The rest of the report is drawn once the zip is in place, which comes a few milliseconds
  // later, or after BODY_WAIT_MS: its layout takes longer than the zip does, and a zip that came
  // during it waited for it, 16 ms on the set in a fresh tab.
  bodyTimer = setTimeout(drawBody, BODY_WAIT_MS);
}

function onWorkerError(event) {
  event.preventDefault();
  state.result = { failed: event.message || "worker", problems: [], inputs: [] };
  endRun();
  state.unread.clear();
  setState("failed");
  drawResult();
}

function startWorker() {
  document.body.dataset.worker = "starting";
  const started = new Worker(workerUrl);
  started.onmessage = onWorkerMessage;
  started.onerror = onWorkerError;
  return started;
}

worker = startWorker();
$("cancel").addEventListener("click", cancel);

// Files picked or dropped are added to the set, after those it holds; a file to put back takes
// the place of one of its name, as a copy into a folder would.
function add(files) {
  if (files.length === 0) return;
  for (const file of files) {
    state.unread.add(file);
    const name = setFileName(file.name);
    if (!name) {
      state.files.push(file);
      continue;
    }
    state.putFiles = state.putFiles.filter((given) => setFileName(given.name) !== name);
    state.putFiles.push(file);
  }
  state.putFiles.sort((a, b) => (setFileName(a.name) < setFileName(b.name) ? -1 : 1));
  changed();
}

// A picked folder's files go in the order a dropped folder's do (entryFiles): by name, folder by
// folder, so that a KryoFlux stream folder is one dump either way.
function byPath(a, b) {
  const left = a.split("/");
  const right = b.split("/");
  for (let i = 0; i < Math.min(left.length, right.length); ++i) {
    if (left[i] !== right[i]) return byName(left[i], right[i]);
  }
  return left.length - right.length;
}

function byName(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

$("pick").addEventListener("change", (event) => {
  add([...event.target.files]);
  event.target.value = "";
});

$("pick-folder").addEventListener("change", (event) => {
  add([...event.target.files].sort((a, b) => byPath(a.webkitRelativePath || a.name, b.webkitRelativePath || b.name)));
  event.target.value = "";
});

$("language").addEventListener("click", () => {
  state.lang = state.lang === "ja" ? "en" : "ja";
  state.words = languages[state.lang];
  drawWords();
  drawResult();
});

// Files may be dropped anywhere on the page.
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", (event) => {
  if (event.relatedTarget === null) document.body.classList.remove("dragging");
});
// The files of a dropped entry: a file, or a folder's files in the order of their names, so that
// a KryoFlux stream folder's files come one after another, as one dump.
async function entryFiles(entry) {
  if (entry.isFile) return [await new Promise((resolve, reject) => entry.file(resolve, reject))];
  const reader = entry.createReader();
  const children = [];
  for (let batch; (batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject))).length > 0;) {
    children.push(...batch);
  }
  children.sort((a, b) => byName(a.name, b.name));
  const files = [];
  for (const child of children) files.push(...(await entryFiles(child)));
  return files;
}

document.addEventListener("drop", async (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  const files = [...(event.dataTransfer?.files ?? [])];
  // The entries are taken while the drop lasts; a folder among them is read after.
  const entries = [...(event.dataTransfer?.items ?? [])].map((item) => item.webkitGetAsEntry?.() ?? null);
  if (!entries.some((entry) => entry?.isDirectory)) {
    add(files);
    return;
  }
  const given = [];
  for (const [i, entry] of entries.entries()) {
    try {
      given.push(...(entry ? await entryFiles(entry) : [files[i]].filter(Boolean)));
    } catch {
      if (files[i]) given.push(files[i]);
    }
  }
  add(given);
});

drawWords();
