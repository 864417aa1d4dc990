// One image's sector map on a canvas, laid out as tavik-info --map lays it out: cylinders across,
// head and sector number down, a cell a sector. Each class has a shape of its own as well as a
// colour. Pointing at a cell, tapping it, or moving over the map with the arrow keys shows the
// cell's sector in a box beside the cell, where the eye and the finger are, even on a phone whose
// screen holds a small part of the map.

export const CLASSES = [
  "planned_whole", "planned_proved", "planned_weak", "planned_voted", "planned_bad",
  "planned_flagged", "present", "present_flagged", "none",
];
// The classes of a dump's whole sectors: what proved each.
export const DUMP_CLASSES = ["planned_proved", "planned_weak", "planned_voted"];

const COLOURS = {
  planned_whole: "#1b7a3a",
  planned_proved: "#1b7a3a",
  planned_weak: "#8a7a00",
  planned_voted: "#1f5fa8",
  planned_bad: "#c4231f",
  planned_flagged: "#b85c00",
  present: "#7c8187",
  present_flagged: "#b85c00",
};

// Draws the glyph of a class in the square of side size at (x, y).
export function drawGlyph(context, kind, x, y, size) {
  const inset = Math.max(1, Math.round(size / 8));
  const left = x + inset;
  const top = y + inset;
  const side = size - 2 * inset;
  context.save();
  context.fillStyle = COLOURS[kind];
  context.strokeStyle = COLOURS[kind];
  context.lineWidth = Math.max(1.5, size / 7);
  switch (kind) {
    case "planned_whole":
      context.fillRect(left, top, side, side);
      break;
    case "planned_proved":
      context.fillRect(left, top, side, side);
      context.strokeStyle = "#ffffff";
      context.beginPath();
      context.moveTo(left + side * 0.2, top + side * 0.55);
      context.lineTo(left + side * 0.42, top + side * 0.78);
      context.lineTo(left + side * 0.8, top + side * 0.25);
      context.stroke();
      break;
    case "planned_weak":
      context.strokeRect(left + context.lineWidth / 2, top + context.lineWidth / 2,
        side - context.lineWidth, side - context.lineWidth);
      break;
    case "planned_voted":
      context.beginPath();
      context.moveTo(left + side / 2, top);
      context.lineTo(left + side, top + side / 2);
      context.lineTo(left + side / 2, top + side);
      context.lineTo(left, top + side / 2);
      context.closePath();
      context.fill();
      break;
    case "planned_bad":
      context.fillRect(left, top, side, side);
      context.strokeStyle = "#ffffff";
      context.beginPath();
      context.moveTo(left + side * 0.22, top + side * 0.22);
      context.lineTo(left + side * 0.78, top + side * 0.78);
      context.moveTo(left + side * 0.78, top + side * 0.22);
      context.lineTo(left + side * 0.22, top + side * 0.78);
      context.stroke();
      break;
    case "planned_flagged":
      context.beginPath();
      context.moveTo(left + side / 2, top);
      context.lineTo(left + side, top + side);
      context.lineTo(left, top + side);
      context.closePath();
      context.fill();
      break;
    case "present":
      context.beginPath();
      context.arc(x + size / 2, y + size / 2, Math.max(1.2, size / 6), 0, 2 * Math.PI);
      context.fill();
      break;
    case "present_flagged":
      context.beginPath();
      context.arc(x + size / 2, y + size / 2, side / 2 - context.lineWidth / 2, 0, 2 * Math.PI);
      context.stroke();
      break;
    default:
      break;
  }
  context.restore();
}

// The size of a legend glyph, in CSS pixels.
export const GLYPH_SIZE = 14;

// A small canvas with one glyph, for the legend.
export function glyphCanvas(kind, size = GLYPH_SIZE) {
  const canvas = document.createElement("canvas");
  const ratio = window.devicePixelRatio || 1;
  canvas.width = size * ratio;
  canvas.height = size * ratio;
  canvas.style.width = `${size}px`;
  canvas.style.height = `${size}px`;
  canvas.className = "glyph";
  canvas.setAttribute("aria-hidden", "true");
  const context = canvas.getContext("2d");
  context.scale(ratio, ratio);
  if (kind === "none") {
    context.strokeStyle = "#b0b4b8";
    context.setLineDash([2, 2]);
    context.strokeRect(1.5, 1.5, size - 3, size - 3);
  } else {
    drawGlyph(context, kind, 0, 0, size);
  }
  return canvas;
}

const MONOSPACE = "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace";

// The smallest cell, in CSS pixels, that a finger can point at and a label can stand beside;
// a map that would need smaller ones is drawn in blocks of cylinders, one under the other.
const MIN_CELL = 12;
// How far off the screen, in CSS pixels, a map still holds its pixels.
const NEAR_SCREEN = 1200;

// A map as the worker hands it over: count cells, three bytes each in cells (track, R, and the
// number of its kind in kinds), so that a map of thousands of cells is one small buffer.
export function mapCell(map, i) {
  return { track: map.cells[3 * i], r: map.cells[3 * i + 1], cell: map.kinds[map.cells[3 * i + 2]] };
}

export class SectorMap {
  // map: as the worker hands it over; details: the text of each cell, in the order of its cells;
  // label names the map for a reader.
  constructor(container, map, details, label) {
    this.container = container;
    this.map = map;
    this.count = map.count;
    this.detailTexts = details;
    this.selected = this.count > 0 ? 0 : -1;
    // The cell at each track and R, by track * 256 + R.
    this.at = new Int32Array(256 * 256).fill(-1);
    this.cylinders = 0;
    const rows = [new Set(), new Set()];
    for (let i = 0; i < this.count; ++i) {
      const { track, r } = this.cell(i);
      this.at[track * 256 + r] = i;
      this.cylinders = Math.max(this.cylinders, (track >> 1) + 1);
      rows[track & 1].add(r);
    }
    this.rows = rows.map((set) => [...set].sort((a, b) => a - b));

    this.canvas = document.createElement("canvas");
    this.canvas.tabIndex = 0;
    this.canvas.setAttribute("role", "img");
    this.canvas.setAttribute("aria-label", label);
    this.details = document.createElement("p");
    this.details.className = "cell-details";
    this.details.setAttribute("aria-live", "polite");
    this.details.hidden = true;
    container.append(this.canvas, this.details);

    this.canvas.addEventListener("pointermove", (event) => this.pointAt(event));
    this.canvas.addEventListener("pointerdown", (event) => this.pointAt(event));
    this.canvas.addEventListener("pointerleave", () => {
      if (document.activeElement !== this.canvas) this.showDetails(false);
    });
    this.canvas.addEventListener("keydown", (event) => this.key(event));
    this.canvas.addEventListener("focus", () => {
      this.draw();
      this.showDetails(true);
    });
    this.canvas.addEventListener("blur", () => {
      this.draw();
      this.showDetails(false);
    });
    this.resize = new ResizeObserver(() => this.layout());
    this.resize.observe(container);
    // A canvas holds its pixels only while it is on the screen or near it: a file of many images
    // opens many maps, and their pixels are most of what they cost the tab.
    this.onScreen = false;
    this.visible = new IntersectionObserver((entries) => {
      const onScreen = entries[entries.length - 1].isIntersecting;
      if (onScreen === this.onScreen) return;
      this.onScreen = onScreen;
      this.layout();
    }, { rootMargin: `${NEAR_SCREEN}px 0px` });
    this.visible.observe(this.canvas);
    this.layout();
  }

  cell(i) {
    return mapCell(this.map, i);
  }

  layout() {
    const width = Math.max(200, this.container.clientWidth);
    const context = this.canvas.getContext("2d");
    // On a phone the labels shrink, so that the cells keep what width there is.
    this.font = `${width < 420 ? 10 : 12}px ${MONOSPACE}`;
    context.font = this.font;
    this.labelWidth = Math.ceil(context.measureText("H0 R 255").width) + 6;
    const room = width - this.labelWidth - 2;
    const blocks = Math.ceil(this.cylinders / Math.max(1, Math.floor(room / MIN_CELL)));
    this.columns = Math.max(1, Math.ceil(this.cylinders / Math.max(1, blocks)));
    this.size = Math.max(MIN_CELL, Math.min(16, Math.floor(room / this.columns)));
    this.header = 28;
    this.gap = this.rows[0].length > 0 && this.rows[1].length > 0 ? this.size : 0;
    this.blockHeight = this.header + (this.rows[0].length + this.rows[1].length) * this.size + this.gap + 8;
    const height = Math.max(1, blocks) * this.blockHeight;
    const ratio = window.devicePixelRatio || 1;
    this.width = this.labelWidth + this.columns * this.size + 2;
    this.height = height;
    this.canvas.width = this.onScreen ? Math.ceil(this.width * ratio) : 0;
    this.canvas.height = this.onScreen ? Math.ceil(height * ratio) : 0;
    this.canvas.style.width = `${this.width}px`;
    this.canvas.style.height = `${height}px`;
    this.draw();
    this.placeDetails();
  }

  // The left edge of cylinder c's column and the top of its block.
  columnLeft(c) {
    return this.labelWidth + (c % this.columns) * this.size;
  }

  blockTop(c) {
    return Math.floor(c / this.columns) * this.blockHeight;
  }

  // The middle of the cell of (track, r) on the canvas, in CSS pixels.
  cellCentre(track, r) {
    const c = track >> 1;
    return {
      x: this.columnLeft(c) + this.size / 2,
      y: this.blockTop(c) + this.rowTop(track & 1, r) + this.size / 2,
    };
  }

  // The top of the row of head and sector number r within a block.
  rowTop(head, r) {
    const index = this.rows[head].indexOf(r);
    const before = head === 0 ? 0 : this.rows[0].length * this.size + this.gap;
    return this.header + before + index * this.size;
  }

  draw() {
    if (this.selected >= 0) this.details.textContent = this.detailTexts[this.selected];
    if (!this.onScreen) return;
    const context = this.canvas.getContext("2d");
    const ratio = window.devicePixelRatio || 1;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, this.width, this.height);
    context.font = this.font;
    context.textBaseline = "middle";
    for (let first = 0; first < this.cylinders; first += this.columns) {
      const top = this.blockTop(first);
      const last = Math.min(this.cylinders, first + this.columns);
      // Every fifth cylinder is numbered above its column, every cylinder ticked.
      context.fillStyle = "#3b4046";
      for (let c = first; c < last; ++c) {
        const x = this.columnLeft(c);
        if (c % 5 === 0) context.fillText(String(c), x, top + 9);
        context.fillRect(x + this.size / 2 - 0.5, top + (c % 5 === 0 ? 18 : 21), 1, c % 5 === 0 ? 6 : 3);
      }
      // Every row is labelled: the cells are at least as tall as the label's font.
      for (const head of [0, 1]) {
        for (const r of this.rows[head]) {
          const y = top + this.rowTop(head, r);
          context.fillStyle = "#3b4046";
          context.fillText(`H${head} R${String(r).padStart(3, " ")}`, 2, y + this.size / 2);
          context.fillStyle = "#f1f3f5";
          context.fillRect(this.labelWidth, y, (last - first) * this.size, this.size);
        }
      }
    }
    for (let i = 0; i < this.count; ++i) {
      const cell = this.cell(i);
      const c = cell.track >> 1;
      drawGlyph(context, cell.cell, this.columnLeft(c), this.blockTop(c) + this.rowTop(cell.track & 1, cell.r), this.size);
    }
    if (this.selected >= 0) {
      const cell = this.cell(this.selected);
      const c = cell.track >> 1;
      const x = this.columnLeft(c);
      const y = this.blockTop(c) + this.rowTop(cell.track & 1, cell.r);
      context.lineWidth = 2;
      context.strokeStyle = document.activeElement === this.canvas ? "#0b57d0" : "#111111";
      context.strokeRect(x - 1, y - 1, this.size + 2, this.size + 2);
    }
  }

  select(index) {
    if (index < 0 || index === this.selected) return;
    this.selected = index;
    this.draw();
    this.placeDetails();
  }

  showDetails(shown) {
    this.details.hidden = !shown || this.selected < 0;
    this.placeDetails();
  }

  // The box of the selected cell's words stands under the cell, or over it when the screen ends
  // first, as near its column as the map's width lets it; it lets taps through to the cells.
  placeDetails() {
    if (this.details.hidden) return;
    const cell = this.cell(this.selected);
    const c = cell.track >> 1;
    const cellLeft = this.canvas.offsetLeft + this.columnLeft(c);
    const cellTop = this.canvas.offsetTop + this.blockTop(c) + this.rowTop(cell.track & 1, cell.r);
    const box = this.details;
    const room = this.container.clientWidth;
    // Measured at the left edge, where its width is what its words need, up to the map's.
    box.style.left = "0px";
    const width = box.offsetWidth;
    const height = box.offsetHeight;
    const gap = 4;
    const left = Math.max(0, Math.min(cellLeft + this.size / 2 - width / 2, room - width));
    const onScreen = this.container.getBoundingClientRect().top + cellTop;
    const fitsBelow = onScreen + this.size + gap + height <= window.innerHeight;
    const fitsAbove = onScreen - gap - height >= 0;
    const top = fitsBelow || !fitsAbove ? cellTop + this.size + gap : cellTop - gap - height;
    box.style.left = `${Math.round(left)}px`;
    box.style.top = `${Math.round(top)}px`;
  }

  pointAt(event) {
    const bounds = this.canvas.getBoundingClientRect();
    const x = event.clientX - bounds.left - this.labelWidth;
    const y = event.clientY - bounds.top;
    if (x < 0 || x >= this.columns * this.size) return;
    const block = Math.floor(y / this.blockHeight);
    const cylinder = block * this.columns + Math.floor(x / this.size);
    const within = y - block * this.blockHeight;
    for (const head of [0, 1]) {
      for (const r of this.rows[head]) {
        const top = this.rowTop(head, r);
        if (within >= top && within < top + this.size) {
          const index = this.at[(cylinder * 2 + head) * 256 + r];
          if (index >= 0) {
            this.select(index);
            this.showDetails(true);
          }
          return;
        }
      }
    }
  }

  // Arrow keys step to the next cell that holds something in that direction.
  key(event) {
    if (this.selected < 0) return;
    if (event.key === "Escape") {
      this.showDetails(false);
      return;
    }
    const cell = this.cell(this.selected);
    let cylinder = cell.track >> 1;
    let head = cell.track & 1;
    let row = this.rows[head].indexOf(cell.r);
    const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    const step = steps[event.key];
    if (!step) return;
    event.preventDefault();
    for (let tries = 0; tries < 512; ++tries) {
      cylinder += step[0];
      row += step[1];
      if (row < 0 && head === 1) {
        head = 0;
        row = this.rows[0].length - 1;
      } else if (row >= this.rows[head].length && head === 0) {
        head = 1;
        row = 0;
      }
      if (cylinder < 0 || cylinder >= this.cylinders || row < 0 || row >= this.rows[head].length) return;
      const index = this.at[(cylinder * 2 + head) * 256 + this.rows[head][row]];
      if (index >= 0) {
        this.select(index);
        this.showDetails(true);
        this.details.scrollIntoView({ block: "nearest" });
        return;
      }
    }
  }
}
