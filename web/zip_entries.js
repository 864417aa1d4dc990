// The D88 images inside a zip, unpacked within a budget. fflate inflates; the zip's central
// directory is read here, since fflate keeps one entry a name and tells no entry's place, and a
// crafted zip is told by both: entries of one name, and entries whose data overlap.

import { inflateSync } from "fflate";

// D88 images, and the dumps a flux tool writes: what each is, the C++ tells by its content.
const IMAGE_NAME = /\.(d88|d77|scp|hfe|imd|2d)$|\d{2,6}\.[01]\.raw$/i;
// The set's files, as tavik cuts them and --put takes them back: DRIVER and MUS000 to MUS502.
const SET_FILE_NAME = /(?:^|\/)(DRIVER|MUS[0-5][0-9][0-9])$/i;

// The name of the set's file that a file or entry named name is, or null.
export function setFileName(name) {
  const match = SET_FILE_NAME.exec(name);
  return match ? match[1].toUpperCase() : null;
}

const END_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const END_SIZE = 22;
const CENTRAL_SIZE = 46;
const LOCAL_SIZE = 30;
const FLAG_ENCRYPTED = 0x0001;
const FLAG_UTF8 = 0x0800;
const STORED = 0;
const DEFLATED = 8;

const utf8 = new TextDecoder("utf-8", { fatal: true });
const cp932 = new TextDecoder("shift_jis");

// A name as the zip spells it: UTF-8 when flagged or valid as UTF-8, CP932 otherwise; control
// characters shown as \xNN.
function entryName(bytes, flags) {
  let name;
  try {
    name = utf8.decode(bytes);
  } catch {
    name = (flags & FLAG_UTF8) !== 0 ? new TextDecoder("utf-8").decode(bytes) : cp932.decode(bytes);
  }
  return name.replace(/[\u0000-\u001f\u007f]/g,
                      (ch) => `\\x${ch.charCodeAt(0).toString(16).padStart(2, "0")}`);
}

function findEnd(view) {
  const last = Math.max(0, view.byteLength - END_SIZE - 0xffff);
  for (let at = view.byteLength - END_SIZE; at >= last; --at) {
    if (view.getUint32(at, true) === END_SIGNATURE) return at;
  }
  return -1;
}

// What the zips of one run may still unpack, and how many of their entries may still be looked at,
// within limits as the module gives them (tavikLimits: zip_unpacked_bytes, zip_entries,
// image_bytes); zipImages takes from it.
export function runBudget(limits) {
  return { bytes: limits.zip_unpacked_bytes, entries: limits.zip_entries, limits };
}

// { images: [{ name, blob, setFile }], problems: [{ kind, name }] } for the zip's bytes, named
// zipName: the D88 images, and the set's files (setFile their name, null for an image), within
// what is left of budget (see runBudget). A refusal that an earlier zip of the run brought on
// says that the zips together pass the limit.
// Each image is made a Blob as soon as it is unpacked, so that its bytes are held once.
// Images come in the order of their names, then of their place in the zip.
export function zipImages(zipName, bytes, budget, progress = () => {}) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const problems = [];
  const problem = (kind, name = zipName) => problems.push({ kind, name });
  const end = findEnd(view);
  if (end < 0) {
    problem("zip_unreadable");
    return { images: [], problems };
  }
  const total = view.getUint16(end + 10, true);
  const directory = view.getUint32(end + 16, true);
  const looked = Math.min(total, budget.entries);
  if (looked < total) {
    problem(budget.entries < budget.limits.zip_entries ? "zip_run_too_many_entries" : "zip_too_many_entries");
  }
  budget.entries -= looked;

  // The entries looked at, with where their data lie.
  const entries = [];
  let at = directory;
  for (let i = 0; i < looked; ++i) {
    if (at + CENTRAL_SIZE > bytes.byteLength || view.getUint32(at, true) !== CENTRAL_SIGNATURE) {
      problem("zip_unreadable");
      break;
    }
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const packed = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = entryName(bytes.subarray(at + CENTRAL_SIZE, at + CENTRAL_SIZE + nameLength), flags);
    at += CENTRAL_SIZE + skip;
    let start = -1;
    if (local + LOCAL_SIZE <= bytes.byteLength && view.getUint32(local, true) === LOCAL_SIGNATURE) {
      start = local + LOCAL_SIZE + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    }
    entries.push({ name, flags, method, packed, size, start, place: i });
  }

  // Data that two entries share is refused for both: that is how a small zip unpacks to much.
  const byStart = entries.filter((entry) => entry.start >= 0).sort((a, b) => a.start - b.start);
  let reach = -1;
  let reacher = null;
  let overlapping = false;
  for (const entry of byStart) {
    if (entry.start < reach) {
      entry.overlaps = true;
      reacher.overlaps = true;
      overlapping = true;
    }
    if (entry.start + entry.packed > reach) {
      reach = entry.start + entry.packed;
      reacher = entry;
    }
  }
  if (overlapping) problem("zip_entries_overlap");

  const images = entries.filter((entry) => (IMAGE_NAME.test(entry.name) || setFileName(entry.name)) &&
                                           !entry.overlaps);
  const counts = new Map();
  for (const entry of images) counts.set(entry.name, (counts.get(entry.name) ?? 0) + 1);
  images.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : a.place - b.place));
  const unpacked = [];
  const budgetShared = budget.bytes < budget.limits.zip_unpacked_bytes;
  let overBudget = false;
  for (const entry of images) {
    // Two entries of one name are both read, each named with its place in the zip.
    const shown = `${zipName}/${entry.name}` +
                  (counts.get(entry.name) > 1 ? ` (entry ${entry.place + 1})` : "");
    if ((entry.flags & FLAG_ENCRYPTED) !== 0) {
      problem("zip_entry_encrypted", shown);
      continue;
    }
    if (entry.size > budget.limits.image_bytes) {
      problem("zip_entry_too_large", shown);
      continue;
    }
    if (entry.size > budget.bytes) {
      overBudget = true;
      continue;
    }
    if (entry.start < 0 || entry.start + entry.packed > bytes.byteLength ||
        (entry.method !== STORED && entry.method !== DEFLATED)) {
      problem("zip_entry_unreadable", shown);
      continue;
    }
    const data = bytes.subarray(entry.start, entry.start + entry.packed);
    let image;
    try {
      // Inflated into a buffer of the size the zip states, never more.
      image = entry.method === STORED ? data.slice()
                                      : inflateSync(data, { out: new Uint8Array(entry.size) });
    } catch {
      problem("zip_entry_unreadable", shown);
      continue;
    }
    budget.bytes -= image.byteLength;
    unpacked.push({ name: shown, blob: new Blob([image]), setFile: setFileName(entry.name) });
    progress(unpacked.length, images.length);
  }
  if (overBudget) problem(budgetShared ? "zip_run_over_budget" : "zip_over_budget");
  if (images.length === 0 && problems.length === 0) problem("zip_without_images");
  return { images: unpacked, problems };
}
