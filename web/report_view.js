// Draws the C++ report as the page's sections: the files and their images, the disks of the set
// with their planned files and problem sectors, and the sector maps. Every sentence, and the few
// facts they are drawn by, come from the C++ words in the page's language; the page's own words
// (ui) are only headings.

import { CLASSES, DUMP_CLASSES, GLYPH_SIZE, SectorMap, glyphCanvas } from "./map_view.js";

export function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === "text") node.textContent = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
}

// Marks that stay with the name they touch: a line never starts with the "." after a name.
const OPENING = /[(\[{「『"']/;
const CLOSING = /[.,;:!?)\]}」』、。"']/;

// The names of files and zip entries to keep whole, for withNames: those with a break in them to
// keep (a name of letters, digits, dots and underscores alone has none), by their first
// character, longest first, so that a line is searched only where a name can begin.
export function nameFinder(names) {
  const byFirst = new Map();
  for (const name of new Set(names)) {
    if (name.length < 2 || !/[^A-Za-z0-9._]/.test(name)) continue;
    if (!byFirst.has(name[0])) byFirst.set(name[0], []);
    byFirst.get(name[0]).push(name);
  }
  for (const list of byFirst.values()) list.sort((a, b) => b.length - a.length);
  return byFirst;
}

// The nodes of text in which each name that finder holds stays whole on its line: a browser
// would break "program-2.d88" after its hyphen. A name breaks only after a "/" or "\" or at a
// space in it, or where one part of it is wider than a whole line. Each part, with the marks
// that touch it, is one inline block as wide as it is.
export function withNames(text, finder) {
  const nodes = [];
  let at = 0;
  for (let start = 0; start < text.length; ++start) {
    const name = finder.get(text[start])?.find((candidate) => text.startsWith(candidate, start));
    if (!name) continue;
    let end = start + name.length;
    let from = start;
    while (from > at && OPENING.test(text[from - 1])) --from;
    while (end < text.length && CLOSING.test(text[end])) ++end;
    if (from > at) nodes.push(text.slice(at, from));
    for (const piece of text.slice(from, end).split(/( +)/)) {
      if (piece === "") continue;
      if (piece.startsWith(" ")) {
        nodes.push(piece);
        continue;
      }
      for (const part of piece.split(/(?<=[/\\])/)) nodes.push(element("span", { class: "name-part", text: part }));
    }
    at = end;
    start = end - 1;
  }
  if (at < text.length) nodes.push(text.slice(at));
  return nodes;
}

// Lists longer than this are shown as their count, and drawn only when opened: the page must
// never stop for long drawing thousands of rows.
const SHOWN_AT_ONCE = 50;

// Appends the nodes that build() makes for each of count items, or, for a long list, a count
// that makes them when it is opened.
function appendItems(parent, count, ui, build) {
  if (count <= SHOWN_AT_ONCE) {
    for (let i = 0; i < count; ++i) parent.append(...build(i));
    return;
  }
  const details = element("details", { class: "long-list" }, element("summary", { text: ui.showAll(count) }));
  details.addEventListener("toggle", () => {
    if (!details.open || details.dataset.drawn) return;
    details.dataset.drawn = "true";
    const nodes = [];
    for (let i = 0; i < count; ++i) nodes.push(...build(i));
    details.append(...nodes);
  });
  parent.append(details);
}

function section(id, heading) {
  return element("section", { "aria-labelledby": id }, element("h2", { id, text: heading }));
}

function filesSection(words, ui, names) {
  const part = section("files-heading", ui.filesHeading);
  const images = words.images;
  // Images stand in file order: each file's are one range of them.
  const firstImage = [];
  images.forEach((image, index) => {
    if (firstImage[image.file] === undefined) firstImage[image.file] = index;
  });
  appendItems(part, words.files.length, ui, (i) => {
    const nodes = [element("h3", {}, ...withNames(words.files[i].heading, names))];
    for (const note of words.files[i].notes) nodes.push(element("p", { class: "note" }, ...withNames(note, names)));
    const rows = [];
    for (let k = firstImage[i] ?? images.length; k < images.length && images[k].file === i; ++k) {
      rows.push(element("tr", {}, ...images[k].row.map((cell, column) =>
        element("td", { "data-label": words.columns[column], text: cell }))));
    }
    if (rows.length === 0) return nodes;
    const head = element("tr", {}, ...words.columns.map((column) => element("th", { scope: "col", text: column })));
    nodes.push(element("div", { class: "table-wrap" },
                       element("table", { class: "images" }, element("thead", {}, head), element("tbody", {}, ...rows))));
    for (let k = firstImage[i]; k < images.length && images[k].file === i; ++k) {
      for (const line of images[k].dump) nodes.push(element("p", { class: "note" }, ...withNames(line, names)));
    }
    return nodes;
  });
  return part;
}

// A list of file lines, each coloured by its state, with its sector lines below it.
function fileList(files, names) {
  return element("ul", { class: "files" }, ...files.map((file) => element("li", {},
    element("span", file.state ? { class: `state-${file.state}` } : {}, ...withNames(file.line, names)),
    ...(file.sectors.length > 0 ? [element("ul", { class: "sectors" }, ...file.sectors.map((text) => element("li", {}, ...withNames(text, names))))] : []))));
}

// A disk read from several images: the disk as the set takes it, the sectors each image gives,
// every file's sources, and then what each copy lacks on its own.
function severalDumps(disk, names) {
  const nodes = [element("h3", {}, ...withNames(disk.heading, names)),
                 element("p", { text: disk.takes }),
                 element("ul", { class: "gives" }, ...disk.images.map((text) => element("li", {}, ...withNames(text, names))))];
  if (disk.files.length > 0) nodes.push(fileList(disk.files, names));
  for (const copy of disk.copies) {
    nodes.push(element("h4", {}, ...withNames(copy.heading, names)));
    if (copy.blank) nodes.push(element("p", { class: "note", text: copy.blank }));
    if (copy.files.length > 0) nodes.push(fileList(copy.files, names));
  }
  return element("div", { class: "several-dumps" }, ...nodes);
}

function disksSection(words, sentences, ui, names) {
  const part = section("disks-heading", ui.disksHeading);
  const disks = words.images.map((image, index) => index).filter((index) => words.images[index].planned?.length > 0);
  if (disks.length === 0 && words.assembly.length === 0) part.append(element("p", { text: sentences.no_disks }));
  appendItems(part, disks.length, ui, (i) => {
    const index = disks[i];
    const said = words.images[index];
    const nodes = [element("h3", {}, ...withNames(said.disk, names))];
    if (said.blank) nodes.push(element("p", { class: "note", text: said.blank }));
    const problems = said.planned.filter((line) => line !== null);
    if (problems.length === 0) return nodes;
    nodes.push(fileList(problems, names));
    return nodes;
  });
  appendItems(part, words.assembly.length, ui, (i) => [severalDumps(words.assembly[i], names)]);
  return part;
}

// The legend of the maps, and a way to draw its glyphs: with the first map when maps open at once,
// since each canvas costs the report's first draw time; right away when every map starts closed,
// so that the legend never stands as words without its symbols.
// The classes only a dump's map has are listed only when an image is a dump.
function legend(sentences, withDumps) {
  const kinds = CLASSES.filter((kind) => withDumps || !DUMP_CLASSES.includes(kind));
  const slots = kinds.map(() => element("span", { class: "glyph-slot",
                                                  style: `width: ${GLYPH_SIZE}px; height: ${GLYPH_SIZE}px` }));
  const node = element("ul", { class: "legend" }, ...kinds.map((kind, i) =>
    element("li", {}, slots[i], element("span", { text: sentences.legend[kind] }))));
  let drawn = false;
  const draw = () => {
    if (!drawn) kinds.forEach((kind, i) => slots[i].append(glyphCanvas(kind)));
    drawn = true;
  };
  return { node, draw };
}

function mapsSection(words, sentences, ui, lang, requestMap, views, names) {
  const part = section("maps-heading", ui.mapsHeading);
  const key = legend(sentences, words.images.some((image) => image.dump.length > 0));
  part.append(key.node, element("p", { class: "axes", text: sentences.map_axes }));
  // A few maps are drawn at once; with many images each is drawn when it is opened.
  const openAll = words.images.length <= 8;
  if (!openAll) key.draw();
  words.images.forEach((image, index) => {
    const title = image.map_title;
    const area = element("div", { class: "map-area" });
    const details = element("details", { class: "map", "data-image": String(index) },
                            element("summary", {}, ...withNames(title, names)), area);
    let drawn = false;
    const draw = () => {
      if (drawn || !details.open) return;
      drawn = true;
      requestMap(index).then((map) => {
        if (map.count === 0) {
          area.append(element("p", { text: map.lost ? sentences.map_not_kept : sentences.no_sectors }));
        } else {
          if (map.shown_cylinders < map.cylinders) {
            area.append(element("p", { class: "note", text: sentences.map_shown_in_part
              .replace("{0}", String(map.shown_cylinders - 1)).replace("{1}", String(map.cylinders)) }));
          }
          key.draw();
          views.set(index, new SectorMap(area, map, map.details[lang], ui.mapLabel(title)));
        }
        details.dataset.drawn = "true";
      });
    };
    details.addEventListener("toggle", draw);
    if (openAll) details.open = true;
    part.append(details);
    draw();
  });
  return part;
}

// The names of a run's files and zip entries, as the C++ words show them.
export function shownNames(result) {
  return [...(result.inputs ?? []), ...(result.problems ?? [])].map(({ name }) => name.replace(/\n/g, " "));
}

// The page below the verdict, for one run in language lang; requestMap(index) gives an image's
// map cells and their details, and views receives each map drawn, by image.
export function renderReport(root, result, ui, lang, requestMap, views) {
  root.replaceChildren();
  const sentences = result.sentences[lang];
  const names = nameFinder(shownNames(result));
  appendItems(root, result.problems.length, ui, (i) => {
    const problem = result.problems[i];
    const text = sentences[problem.kind].replace("{0}", () => problem.name);
    return [element("p", { class: "problem" }, ...withNames(text, names))];
  });
  if (!result.reported) return;
  const words = result.words[lang];
  for (const line of words.failures) root.append(element("p", { class: "problem" }, ...withNames(line, names)));
  for (const line of words.advice) root.append(element("p", { class: "note" }, ...withNames(line, names)));
  root.append(filesSection(words, ui, names));
  // Files without a single image (a .gz, a picture) have no disks to list and no maps: their
  // notes say what they are.
  if (words.images.length === 0) return;
  root.append(disksSection(words, sentences, ui, names),
              mapsSection(words, sentences, ui, lang, requestMap, views, names));
}
