// Draws the C++ report as the page's sections: the files and their images, the disks of the set
// with their planned files and problem sectors, and the sector maps. Every sentence, and the few
// facts they are drawn by, come from the C++ words in the page's language; the page's own words
// (ui) are only headings.

import { CLASSES, GLYPH_SIZE, SectorMap, glyphCanvas } from "./map_view.js";

export function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === "text") node.textContent = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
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

function filesSection(words, ui) {
  const part = section("files-heading", ui.filesHeading);
  const images = words.images;
  // Images stand in file order: each file's are one range of them.
  const firstImage = [];
  images.forEach((image, index) => {
    if (firstImage[image.file] === undefined) firstImage[image.file] = index;
  });
  appendItems(part, words.files.length, ui, (i) => {
    const nodes = [element("h3", { text: words.files[i].heading })];
    for (const note of words.files[i].notes) nodes.push(element("p", { class: "note", text: note }));
    const rows = [];
    for (let k = firstImage[i] ?? images.length; k < images.length && images[k].file === i; ++k) {
      rows.push(element("tr", {}, ...images[k].row.map((cell, column) =>
        element("td", { "data-label": words.columns[column], text: cell }))));
    }
    if (rows.length === 0) return nodes;
    const head = element("tr", {}, ...words.columns.map((column) => element("th", { scope: "col", text: column })));
    nodes.push(element("div", { class: "table-wrap" },
                       element("table", { class: "images" }, element("thead", {}, head), element("tbody", {}, ...rows))));
    return nodes;
  });
  return part;
}

// A list of file lines, each coloured by its state, with its sector lines below it.
function fileList(files) {
  return element("ul", { class: "files" }, ...files.map((file) => element("li", {},
    element("span", file.state ? { class: `state-${file.state}`, text: file.line } : { text: file.line }),
    ...(file.sectors.length > 0 ? [element("ul", { class: "sectors" }, ...file.sectors.map((text) => element("li", { text })))] : []))));
}

// A disk read from several images: the disk as the set takes it, the sectors each image gives,
// every file's sources, and then what each copy lacks on its own.
function severalDumps(disk) {
  const nodes = [element("h3", { text: disk.heading }),
                 element("p", { text: disk.takes }),
                 element("ul", { class: "gives" }, ...disk.images.map((text) => element("li", { text })))];
  if (disk.files.length > 0) nodes.push(fileList(disk.files));
  for (const copy of disk.copies) {
    nodes.push(element("h4", { text: copy.heading }));
    if (copy.blank) nodes.push(element("p", { class: "note", text: copy.blank }));
    if (copy.files.length > 0) nodes.push(fileList(copy.files));
  }
  return element("div", { class: "several-dumps" }, ...nodes);
}

function disksSection(words, sentences, ui) {
  const part = section("disks-heading", ui.disksHeading);
  const disks = words.images.map((image, index) => index).filter((index) => words.images[index].planned?.length > 0);
  if (disks.length === 0 && words.assembly.length === 0) part.append(element("p", { text: sentences.no_disks }));
  appendItems(part, disks.length, ui, (i) => {
    const index = disks[i];
    const said = words.images[index];
    const nodes = [element("h3", { text: said.disk })];
    if (said.blank) nodes.push(element("p", { class: "note", text: said.blank }));
    const problems = said.planned.filter((line) => line !== null);
    if (problems.length === 0) return nodes;
    nodes.push(fileList(problems));
    return nodes;
  });
  appendItems(part, words.assembly.length, ui, (i) => [severalDumps(words.assembly[i])]);
  return part;
}

// The legend of the maps, and a way to draw its glyphs: they are drawn with the first map, since
// each canvas costs the report's first draw time and no map may ever be opened.
function legend(sentences) {
  const slots = CLASSES.map(() => element("span", { class: "glyph-slot",
                                                    style: `width: ${GLYPH_SIZE}px; height: ${GLYPH_SIZE}px` }));
  const node = element("ul", { class: "legend" }, ...CLASSES.map((kind, i) =>
    element("li", {}, slots[i], element("span", { text: sentences.legend[kind] }))));
  let drawn = false;
  const draw = () => {
    if (!drawn) CLASSES.forEach((kind, i) => slots[i].append(glyphCanvas(kind)));
    drawn = true;
  };
  return { node, draw };
}

function mapsSection(words, sentences, ui, lang, requestMap, views) {
  const part = section("maps-heading", ui.mapsHeading);
  const key = legend(sentences);
  part.append(key.node, element("p", { class: "axes", text: sentences.map_axes }));
  // A few maps are drawn at once; with many images each is drawn when it is opened.
  const openAll = words.images.length <= 8;
  words.images.forEach((image, index) => {
    const title = image.map_title;
    const area = element("div", { class: "map-area" });
    const details = element("details", { class: "map", "data-image": String(index) },
                            element("summary", { text: title }), area);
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

// The page below the verdict, for one run in language lang; requestMap(index) gives an image's
// map cells and their details, and views receives each map drawn, by image.
export function renderReport(root, result, ui, lang, requestMap, views) {
  root.replaceChildren();
  const sentences = result.sentences[lang];
  appendItems(root, result.problems.length, ui, (i) => {
    const problem = result.problems[i];
    return [element("p", { class: "problem", text: sentences[problem.kind].replace("{0}", () => problem.name) })];
  });
  if (!result.reported) return;
  const words = result.words[lang];
  for (const line of words.failures) root.append(element("p", { class: "problem", text: line }));
  for (const line of words.advice) root.append(element("p", { class: "note", text: line }));
  root.append(filesSection(words, ui));
  // Files without a single image (a .gz, a picture) have no disks to list and no maps: their
  // notes say what they are.
  if (words.images.length === 0) return;
  root.append(disksSection(words, sentences, ui),
              mapsSection(words, sentences, ui, lang, requestMap, views));
}
