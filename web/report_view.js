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

// The name a file is shown by, told apart by its place when the same name is given twice.
function fileLabels(report) {
  const names = report.files.map((file) => file.path);
  return names.map((name, i) =>
    names.filter((other) => other === name).length > 1 ? `${name} (${i + 1})` : name);
}

function imageLabel(report, labels, index, words) {
  const image = report.images[index];
  return words.imageOf(image.index, report.files.length > 1 ? labels[image.file] : null);
}

function filesSection(report, labels, words) {
  const section = element("section", { "aria-labelledby": "files-heading" },
                          element("h2", { id: "files-heading", text: words.filesHeading }));
  report.files.forEach((file, i) => {
    section.append(element("h3", { text: `${labels[i]}: ${words.bytes(file.size)}, ${words.images(file.images)}` }));
    for (const note of file.notes) {
      section.append(element("p", { class: "note", text: words.note(file, note, file.images) }));
    }
    const images = report.images.filter((image) => image.file === i);
    if (images.length === 0) return;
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
    section.append(element("div", { class: "table-wrap" },
                           element("table", {}, element("thead", {}, head), element("tbody", {}, ...rows))));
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
  for (const { image, index } of disks) {
    const whole = image.planned.filter((file) => file.state === "whole").length;
    const replacedBy = image.replaced_by === null ? null : imageLabel(report, labels, image.replaced_by, words);
    section.append(element("h3", {
      text: words.diskLine(words.diskTitle(image.disk_id), imageLabel(report, labels, index, words),
                           whole, image.planned.length, replacedBy),
    }));
    const problems = image.planned.filter((file) => file.state !== "whole");
    if (problems.length === 0) continue;
    section.append(element("ul", { class: "files" }, ...problems.map((file) => element("li", {},
      element("span", { class: `state-${file.state}`, text: words.fileLine(file.name, file.size, words.state[file.state]) }),
      element("ul", { class: "sectors" }, ...sectorLines(file.sectors, words).map((line) => element("li", { text: line })))))));
  }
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
  const orderList = element("ol", { class: "order" },
    ...result.inputs.map((input) => element("li", { text: `${input.name} (${words.bytes(input.size)})` })));
  root.append(element("section", { "aria-labelledby": "order-heading" },
    element("h2", { id: "order-heading", text: words.order }),
    element("p", { text: words.orderNote }), orderList));
  for (const problem of result.problems) {
    root.append(element("p", { class: "problem", text: words.problemFile[problem.kind](problem.name) }));
  }
  const report = result.report;
  if (!report) return;
  const labels = fileLabels(report);
  for (const run of report.set.pieces) {
    root.append(element("p", { class: "note", text: words.pieces(run.map((i) => labels[i])) }));
  }
  root.append(filesSection(report, labels, words), disksSection(report, labels, words),
              mapsSection(report, labels, words, requestMap, views));
}
