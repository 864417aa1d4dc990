// Draws the C++ report (tavik-info's JSON) as the page's sections: the files and their images,
// the disks of the set with their planned files and problem sectors, and the sector maps.

import { CLASSES, SectorMap, glyphCanvas } from "./map_view.js";

function element(tag, attributes = {}, ...children) {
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
function appendItems(parent, count, words, build) {
  if (count <= SHOWN_AT_ONCE) {
    for (let i = 0; i < count; ++i) parent.append(...build(i));
    return;
  }
  const details = element("details", { class: "long-list" }, element("summary", { text: words.showAll(count) }));
  details.addEventListener("toggle", () => {
    if (!details.open || details.dataset.drawn) return;
    details.dataset.drawn = "true";
    const nodes = [];
    for (let i = 0; i < count; ++i) nodes.push(...build(i));
    details.append(...nodes);
  });
  parent.append(details);
}

// The name a file is shown by, told apart by its place when the same name is given twice.
function fileLabels(report) {
  const names = report.files.map((file) => file.path);
  const counts = new Map();
  for (const name of names) counts.set(name, (counts.get(name) ?? 0) + 1);
  return names.map((name, i) => (counts.get(name) > 1 ? `${name} (${i + 1})` : name));
}

function imageLabel(report, labels, index, words) {
  const image = report.images[index];
  return words.imageOf(image.index, report.files.length > 1 ? labels[image.file] : null);
}

function filesSection(report, labels, words) {
  const section = element("section", { "aria-labelledby": "files-heading" },
                          element("h2", { id: "files-heading", text: words.filesHeading }));
  // Images stand in file order: each file's are one range of them.
  const firstImage = [];
  report.images.forEach((image, index) => {
    if (firstImage[image.file] === undefined) firstImage[image.file] = index;
  });
  appendItems(section, report.files.length, words, (i) => {
    const file = report.files[i];
    const nodes = [element("h3", { text: `${labels[i]}: ${words.bytes(file.size)}, ${words.images(file.images)}` })];
    for (const note of file.notes) {
      nodes.push(element("p", { class: "note", text: words.note(file, note, file.images) }));
    }
    const images = [];
    for (let k = firstImage[i] ?? report.images.length; k < report.images.length && report.images[k].file === i; ++k) {
      images.push(report.images[k]);
    }
    if (images.length === 0) return nodes;
    const head = element("tr", {}, ...words.columns.map((column) => element("th", { scope: "col", text: column })));
    const rows = images.map((image) => element("tr", {},
      element("td", { text: String(image.index) }),
      element("td", { text: words.role(image) }),
      element("td", { text: image.offset.toLocaleString("en-US") }),
      element("td", { text: image.disk_size.toLocaleString("en-US") }),
      element("td", { text: image.media }),
      element("td", { text: image.write_protected ? words.yes : words.no }),
      element("td", { text: String(image.tracks) }),
      element("td", { text: String(image.sectors) }),
      element("td", { text: image.name })));
    nodes.push(element("div", { class: "table-wrap" },
                       element("table", {}, element("thead", {}, head), element("tbody", {}, ...rows))));
    return nodes;
  });
  return section;
}

// Problem sectors, neighbours in a track with the same problem on one line, as the text report
// has them.
function sectorLines(sectors, words) {
  const lines = [];
  for (let i = 0; i < sectors.length;) {
    const first = sectors[i];
    const text = words.problem(first);
    let next = i + 1;
    while (next < sectors.length && sectors[next].track === first.track &&
           sectors[next].r === sectors[next - 1].r + 1 && words.problem(sectors[next]) === text) {
      ++next;
    }
    const r = next - i > 1 ? `R ${first.r}-${sectors[next - 1].r}` : `R ${first.r}`;
    lines.push(`${words.sectorLine(first, r)}: ${text}`);
    i = next;
  }
  return lines;
}

function disksSection(report, labels, words) {
  const section = element("section", { "aria-labelledby": "disks-heading" },
                          element("h2", { id: "disks-heading", text: words.disksHeading }));
  const disks = report.images.map((image, index) => ({ image, index }))
                             .filter(({ image }) => image.planned.length > 0);
  if (disks.length === 0) section.append(element("p", { text: words.noDisks }));
  appendItems(section, disks.length, words, (i) => {
    const { image, index } = disks[i];
    const whole = image.planned.filter((file) => file.state === "whole").length;
    const replacedBy = image.replaced_by === null ? null : imageLabel(report, labels, image.replaced_by, words);
    const nodes = [element("h3", {
      text: words.diskLine(words.diskTitle(image.disk_id), imageLabel(report, labels, index, words),
                           whole, image.planned.length, replacedBy),
    })];
    const problems = image.planned.filter((file) => file.state !== "whole");
    if (problems.length === 0) return nodes;
    nodes.push(element("ul", { class: "files" }, ...problems.map((file) => element("li", {},
      element("span", { class: `state-${file.state}`, text: words.fileLine(file.name, file.size, words.state[file.state]) }),
      element("ul", { class: "sectors" }, ...sectorLines(file.sectors, words).map((line) => element("li", { text: line })))))));
    return nodes;
  });
  return section;
}

function legend(words) {
  return element("ul", { class: "legend" }, ...CLASSES.map((kind) =>
    element("li", {}, glyphCanvas(kind), element("span", { text: words.legend[kind] }))));
}

function mapsSection(report, labels, words, requestMap, views) {
  const section = element("section", { "aria-labelledby": "maps-heading" },
                          element("h2", { id: "maps-heading", text: words.mapsHeading }), legend(words));
  // A few maps are drawn at once; with many images each is drawn when it is opened.
  const openAll = report.images.length <= 8;
  report.images.forEach((image, index) => {
    const label = imageLabel(report, labels, index, words);
    const area = element("div", { class: "map-area" });
    const details = element("details", { class: "map", "data-image": String(index) },
                            element("summary", { text: words.mapTitle(label, words.role(image)) }),
                            element("p", { class: "axes", text: words.mapAxes }), area);
    let drawn = false;
    const draw = () => {
      if (drawn || !details.open) return;
      drawn = true;
      requestMap(index).then((cells) => {
        if (cells.length === 0) area.append(element("p", { text: words.noSectors }));
        else views.set(index, new SectorMap(area, cells, words, label));
        details.dataset.drawn = "true";
      });
    };
    details.addEventListener("toggle", draw);
    if (openAll) details.open = true;
    section.append(details);
    draw();
  });
  return section;
}

// The page below the verdict, for one run; requestMap(index) gives an image's map cells, and
// views receives each map drawn, by image.
export function renderReport(root, result, words, requestMap, views) {
  root.replaceChildren();
  const orderList = element("ol", { class: "order" });
  appendItems(orderList, result.inputs.length, words, (i) => {
    const input = result.inputs[i];
    return [element("li", { text: `${input.name} (${words.bytes(input.size)})` })];
  });
  root.append(element("section", { "aria-labelledby": "order-heading" },
    element("h2", { id: "order-heading", text: words.order }),
    element("p", { text: words.orderNote }), orderList));
  appendItems(root, result.problems.length, words, (i) => {
    const problem = result.problems[i];
    return [element("p", { class: "problem", text: words.problemFile[problem.kind](problem.name) })];
  });
  const report = result.report;
  if (!report) return;
  const labels = fileLabels(report);
  for (const run of report.set.pieces) {
    root.append(element("p", { class: "note", text: words.pieces(run.map((i) => labels[i])) }));
  }
  root.append(filesSection(report, labels, words), disksSection(report, labels, words),
              mapsSection(report, labels, words, requestMap, views));
}
