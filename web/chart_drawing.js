// The evolution chart as the window draws it (draw/chart_drawing.cpp): a stacked band chart of
// the kinds' totals, one column 8 pixels wide a round, 25 columns a page, kind 4 on top. The
// geometry comes from ChartWidth and ChartHeight with whole-number arithmetic. The picture is an
// ImageData: the frame is drawn on the canvas (its texts need the canvas's fonts) and then taken
// as the picture; each column is drawn into the picture pixel by pixel (a band's edges without
// smoothing, as the window has them) and its rectangle copied to the canvas.

import { fillPixels, KindColor } from './map_drawing.js';

export const ChartAreaWidth = 251;
export const ChartAreaHeight = 352;
const ChartWidth = 220;
const ChartHeight = 350;
const ColumnsPerPage = 25;
const AgentCount = 2500;
const AxisLeft = 10;
const AxisTop = 30;
const Baseline = ChartHeight - 20;
const AxisRight = ChartWidth - 10;
const Black = [0, 0, 0];
const White = [255, 255, 255];
const Faces = "'Times New Roman', 'Liberation Serif', 'DejaVu Serif', serif";

/// The height of a running total of t agents: one pixel for 10 agents, 2500 on the baseline.
const totalY = (t) => Baseline - Math.trunc(AgentCount / 10) + Math.trunc(t / 10);

function drawAxes(image) {
  fillPixels(image, AxisLeft, AxisTop, AxisLeft + 1, Baseline, Black);
  fillPixels(image, AxisLeft, Baseline, AxisRight, Baseline + 1, Black);
}

/// A 1-pixel edge of a polygon from a to b, as the window's painter steps it: along the longer
/// axis, one pixel per row (or column) from the start up to the end, which the next edge draws,
/// the other coordinate taken at the pixel's middle in 1/64 pixel and rounded down.
function drawEdge(image, [xa, ya], [xb, yb], colour) {
  let x1 = xa * 64, y1 = ya * 64, x2 = xb * 64, y2 = yb * 64;
  const pixel = (x, y) => fillPixels(image, x, y, x + 1, y + 1, colour);
  if (Math.abs(x2 - x1) < Math.abs(y2 - y1)) {
    if (y1 > y2)
      [x1, y1, x2, y2] = [x2, y2, x1, y1];
    const xinc = Math.trunc(((x2 - x1) * 65536) / (y2 - y1));
    let x = x1 * 1024;
    let y = (y1 + 32) >> 6;
    const ys = (y2 + 32) >> 6;
    x += Math.floor(((y << 6) + (xinc > 0 ? 32 : 0) - y1) * xinc / 64);
    for (; y < ys; ++y, x += xinc)
      pixel(Math.floor(x / 65536), y);
  } else if (x1 !== x2) {
    if (x1 > x2)
      [x1, y1, x2, y2] = [x2, y2, x1, y1];
    const yinc = Math.trunc(((y2 - y1) * 65536) / (x2 - x1));
    let y = y1 * 1024;
    let x = (x1 + 32) >> 6;
    const xs = (x2 + 32) >> 6;
    y += Math.floor(((x << 6) + (yinc > 0 ? 32 : 0) - x1) * yinc / 64);
    for (; x < xs; ++x, y += yinc)
      pixel(x, Math.floor(y / 65536));
  }
}

/// The polygon through the points: the pixels whose centres lie inside it, then its edges.
function drawPolygon(image, points, colour) {
  const ys = points.map((p) => p[1]);
  for (let y = Math.min(...ys); y < Math.max(...ys); ++y) {
    const cy = y + 0.5;
    const crossings = [];
    points.forEach((a, i) => {
      const b = points[(i + 1) % points.length];
      if ((a[1] <= cy && cy < b[1]) || (b[1] <= cy && cy < a[1]))
        crossings.push(a[0] + ((cy - a[1]) * (b[0] - a[0])) / (b[1] - a[1]));
    });
    crossings.sort((p, q) => p - q);
    for (let i = 0; i + 1 < crossings.length; i += 2)
      fillPixels(image, Math.ceil(crossings[i] - 0.5), y, Math.ceil(crossings[i + 1] - 0.5),
                 y + 1, colour);
  }
  points.forEach((a, i) => drawEdge(image, a, points[(i + 1) % points.length], colour));
}

export class ChartPicture {
  constructor(canvas) {
    this.context = canvas.getContext('2d', { willReadFrequently: true });
    this.image = new ImageData(ChartAreaWidth, ChartAreaHeight);
  }

  /// Text whose text cell (its advance by the font's height) has its top-left corner at (x, y),
  /// on a white cell.
  text(x, y, text, pixels, colour) {
    const context = this.context;
    context.font = `bold ${pixels}px ${Faces}`;
    const metrics = context.measureText(text);
    const ascent = Math.round(metrics.fontBoundingBoxAscent);
    const height = ascent + Math.round(metrics.fontBoundingBoxDescent);
    context.fillStyle = 'rgb(255, 255, 255)';
    context.fillRect(x, y, Math.round(metrics.width), height);
    context.fillStyle = `rgb(${colour.join(', ')})`;
    context.fillText(text, x, y + ascent);
  }

  /// The empty chart: white with a black top and left edge, the title, the axes, the labels.
  frame() {
    fillPixels(this.image, 0, 0, ChartAreaWidth, ChartAreaHeight, White);
    fillPixels(this.image, 0, 0, ChartAreaWidth, 1, Black);
    fillPixels(this.image, 0, 0, 1, ChartAreaHeight, Black);
    this.context.putImageData(this.image, 0, 0);
    this.text(Math.trunc(ChartWidth / 2) - 50, 2, 'Evolution Process', 15, [0, 0, 128]);
    this.image = this.context.getImageData(0, 0, ChartAreaWidth, ChartAreaHeight);
    drawAxes(this.image);
    this.context.putImageData(this.image, 0, 0);
    this.text(10, 16, 'frequency', 13, Black);
    this.text(Math.trunc(ChartWidth / 2) - 30, ChartHeight - 15, 'Round', 13, Black);
    this.image = this.context.getImageData(0, 0, ChartAreaWidth, ChartAreaHeight);
  }

  /// The column of round iRound from the totals at the end of this round and of the one
  /// before (kinds 1..4); the first round of a page blanks the plot first.
  round(iRound, totals, prevTotals) {
    const c = iRound % ColumnsPerPage === 0 ? ColumnsPerPage : iRound % ColumnsPerPage;
    let left = 8 * (c - 1) + AxisLeft, top = AxisTop;
    if (c === 1) {
      fillPixels(this.image, AxisLeft, AxisTop, AxisRight, Baseline, White);
      drawAxes(this.image);
      left = AxisLeft;
    }
    const xL = 8 * (c - 1) + AxisLeft;
    const xR = 8 * c + AxisLeft;
    let tPrev = 0, tNow = 0;
    for (let k = 4; k >= 1; --k) {
      const now = totals[k - 1], prev = prevTotals[k - 1];
      if (now <= 0 && prev <= 0)
        continue;
      const p1 = [xL, totalY(tPrev)], p2 = [xR, totalY(tNow)];
      tNow += now;
      tPrev += prev;
      drawPolygon(this.image, [p1, p2, [xR, totalY(tNow)], [xL, totalY(tPrev)]], KindColor[k]);
    }
    const right = c === 1 ? AxisRight + 1 : xR + 1;
    this.context.putImageData(this.image, 0, 0, left, top, right - left, Baseline + 1 - top);
  }
}
