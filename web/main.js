// The page: files in (dropped anywhere, or picked), the work handed to the worker, and the
// report, the verdict and the zip drawn in the page's language.

import { browserLanguage, languages } from "./i18n.js";
import { renderReport } from "./report_view.js";

const $ = (id) => document.getElementById(id);
const state = {
  words: languages[browserLanguage()],
  result: null,
  zipUrl: null,
  maps: new Map(),
  views: new Map(),
};

// What the page was given, for the browser tests to hold beside tavik-info's.
window.tavikPage = {
  get report() {
    return state.result?.report ?? null;
  },
  get maps() {
    return state.maps;
  },
  mapGeometry: (image, track, r) => state.views.get(image)?.cellCentre(track, r),
};

// The worker's source comes with the page: a blob URL needs no server and works from disk.
const worker = new Worker(URL.createObjectURL(new Blob([TAVIK_WORKER_SOURCE], { type: "text/javascript" })));
let pendingMaps = new Map();

function setState(name) {
  document.body.dataset.state = name;
}

function requestMap(index) {
  if (state.maps.has(index)) return Promise.resolve(state.maps.get(index));
  return new Promise((resolve) => {
    pendingMaps.set(index, resolve);
    worker.postMessage({ kind: "map", image: index });
  });
}

function drawDownload() {
  const row = $("download-row");
  row.replaceChildren();
  const result = state.result;
  if (!result || !result.report && result.problems.length === 0) return;
  if (result.zip && result.files > 0) {
    const link = document.createElement("a");
    link.className = "download";
    link.id = "download";
    link.href = state.zipUrl;
    link.download = "tavik-files.zip";
    link.textContent = state.words.download(result.files);
    row.append(link);
  } else {
    const none = document.createElement("span");
    none.className = "no-zip";
    none.textContent = result.report ? state.words.noZip : state.words.nothingToRead;
    row.append(none);
  }
}

function drawWords() {
  const words = state.words;
  document.documentElement.lang = words.lang;
  document.title = words.title;
  $("title").textContent = words.title;
  $("intro").textContent = words.intro;
  $("privacy").textContent = words.privacy;
  $("drop-text").textContent = words.dropHere;
  $("pick-text").textContent = words.choose;
  $("language").textContent = words.switchLanguage;
  $("language").setAttribute("aria-label", words.switchLanguageLabel);
  if (document.body.dataset.state === "reading") $("progress").textContent = words.reading;
}

function drawResult() {
  const result = state.result;
  const verdict = $("verdict");
  verdict.className = "verdict";
  if (!result) return;
  if (result.failed) {
    verdict.textContent = state.words.failed(result.failed);
    verdict.classList.add("incomplete");
    return;
  }
  if (result.report) {
    verdict.textContent = state.words.verdict(result.report.set);
    verdict.classList.add(result.report.set.complete ? "complete" : "incomplete");
  } else {
    verdict.textContent = state.words.nothingToRead;
    verdict.classList.add("incomplete");
  }
  drawDownload();
  state.views = new Map();
  renderReport($("report"), result, state.words, requestMap, state.views);
}

function read(files) {
  if (files.length === 0) return;
  window.tavikTimings = { started: performance.now() };
  state.result = null;
  state.maps = new Map();
  pendingMaps = new Map();
  if (state.zipUrl) URL.revokeObjectURL(state.zipUrl);
  state.zipUrl = null;
  $("verdict").textContent = "";
  $("download-row").replaceChildren();
  $("report").replaceChildren();
  setState("reading");
  $("progress").textContent = state.words.reading;
  worker.postMessage({ kind: "run", files });
}

worker.onmessage = ({ data }) => {
  if (data.kind === "map") {
    state.maps.set(data.image, data.cells);
    pendingMaps.get(data.image)?.(data.cells);
    pendingMaps.delete(data.image);
    return;
  }
  $("progress").textContent = "";
  if (data.kind === "error") {
    state.result = { failed: data.message, problems: [], inputs: [] };
    setState("failed");
    drawResult();
    return;
  }
  state.result = data;
  if (data.zip) state.zipUrl = URL.createObjectURL(new Blob([data.zip], { type: "application/zip" }));
  drawResult();
  window.tavikTimings.zipReady = performance.now();
  window.tavikTimings.worker = data.timings;
  window.tavikTimings.wasmMemory = data.memory;
  setState("done");
};

worker.onerror = (event) => {
  event.preventDefault();
  state.result = { failed: event.message || "worker", problems: [], inputs: [] };
  $("progress").textContent = "";
  setState("failed");
  drawResult();
};

$("pick").addEventListener("change", (event) => {
  read([...event.target.files]);
  event.target.value = "";
});

$("language").addEventListener("click", () => {
  state.words = state.words.lang === "ja" ? languages.en : languages.ja;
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
document.addEventListener("drop", (event) => {
  event.preventDefault();
  document.body.classList.remove("dragging");
  read([...(event.dataTransfer?.files ?? [])]);
});

drawWords();
