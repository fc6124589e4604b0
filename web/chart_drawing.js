// The evolution chart as the window draws it (draw/chart_drawing.cpp), by the layout the model
// gives (draw/picture_layout.hpp): a stacked band chart of the kinds' totals, one column a round,
// kind 4 on top, the model giving each column's edges and its bands' corners. The picture is an
// ImageData: the frame is drawn on the canvas (its texts need the canvas's fonts) and then taken
// as the picture; each column is drawn into the picture pixel by pixel, its bands filled and
// outlined without smoothing by the rules of the window's painter, so that the pixels are the
// window's, and its rectangle copied to the canvas.

import { fillPixels, pixelSetter } from './map_drawing.js';

const Black = [0, 0, 0];
const White = [255, 255, 255];

// The outline of a polygon as the window's painter (Qt's raster engine, a cosmetic pen without
// smoothing) steps it: each edge along its longer axis, one pixel per row (or column), the other
// coordinate taken in 1/64 pixel at the pixel's middle and rounded down; at each corner a pixel
// that two edges would both draw is drawn once, and one that neither would is added, which
// depends on the direction of the edge before.
const TopToBottom = 1, BottomToTop = 2, LeftToRight = 4, RightToLeft = 8;
const VerticalMask = 3, HorizontalMask = 12;
const CapBegin = 1, CapEnd = 2;
const swapCaps = (caps) => ((caps & CapBegin) << 1) | ((caps & CapEnd) >> 1);

class OutlineStepper {
  constructor(image, colour) {
    this.pixel = pixelSetter(image, colour);
    this.lastDir = LeftToRight;
    this.lastPixel = { x: -1, y: -1 };
    this.lastAxisAligned = false;
  }

  /// Where the closing edge a → b ends and in which direction it runs, for the first edge.
  closingEdge([xa, ya], [xb, yb]) {
    this.lastPixel = { x: -1, y: -1 };
    let x1 = xa * 64, y1 = ya * 64, x2 = xb * 64, y2 = yb * 64;
    if (Math.abs(x2 - x1) < Math.abs(y2 - y1)) {
      const swapped = y1 > y2;
      if (swapped)
        [x1, y1, x2, y2] = [x2, y2, x1, y1];
      const xinc = Math.trunc(((x2 - x1) * 65536) / (y2 - y1));
      let x = x1 * 1024;
      const y = (y1 + 32) >> 6, ys = (y2 + 32) >> 6;
      if (y !== ys) {
        x += Math.floor((((y << 6) + (xinc > 0 ? 32 : 0) - y1) * xinc) / 64);
        this.lastPixel = swapped ? { x: Math.floor(x / 65536), y }
                                 : { x: Math.floor((x + (ys - y - 1) * xinc) / 65536), y: ys - 1 };
        this.lastDir = swapped ? BottomToTop : TopToBottom;
        this.lastAxisAligned = Math.abs(xinc) < (1 << 14);
      }
    } else if (x1 !== x2) {
      const swapped = x1 > x2;
      if (swapped)
        [x1, y1, x2, y2] = [x2, y2, x1, y1];
      const yinc = Math.trunc(((y2 - y1) * 65536) / (x2 - x1));
      let y = y1 * 1024;
      const x = (x1 + 32) >> 6, xs = (x2 + 32) >> 6;
      if (x !== xs) {
        y += Math.floor((((x << 6) + (yinc > 0 ? 32 : 0) - x1) * yinc) / 64);
        this.lastPixel = swapped ? { x, y: Math.floor(y / 65536) }
                                 : { x: xs - 1, y: Math.floor((y + (xs - x - 1) * yinc) / 65536) };
        this.lastDir = swapped ? RightToLeft : LeftToRight;
        this.lastAxisAligned = Math.abs(yinc) < (1 << 14);
      }
    }
  }

  /// The edge a → b; false when it is shorter than a pixel and drew nothing.
  edge([xa, ya], [xb, yb]) {
    let didDraw = Math.abs(xb - xa) + Math.abs(yb - ya) >= 1;
    let x1 = xa * 64, y1 = ya * 64, x2 = xb * 64, y2 = yb * 64;
    let last = this.lastPixel;
    const vertical = Math.abs(x2 - x1) < Math.abs(y2 - y1);
    if (!vertical && x1 === x2)
      return true;
    // Along the longer axis ("along") with the other ("across") stepped by inc a pixel.
    let [a1, b1, a2, b2] = vertical ? [y1, x1, y2, x2] : [x1, y1, x2, y2];
    const mask = vertical ? VerticalMask : HorizontalMask;
    let dir = vertical ? TopToBottom : LeftToRight;
    let caps = 0;
    const swapped = a1 > a2;
    if (swapped) {
      [a1, b1, a2, b2] = [a2, b2, a1, b1];
      dir = vertical ? BottomToTop : RightToLeft;
    }
    const inc = Math.trunc(((b2 - b1) * 65536) / (a2 - a1));
    let b = b1 * 1024;
    if ((this.lastDir ^ mask) === dir)
      caps |= swapped ? CapEnd : CapBegin;
    if (caps & CapBegin) {
      a1 -= 32;
      b -= inc >> 1;
    }
    if (caps & CapEnd)
      a2 += 32;
    let a = (a1 + 32) >> 6;
    let as = (a2 + 32) >> 6;
    if (a !== as) {
      b += Math.floor((((a << 6) + (inc > 0 ? 32 : 0) - a1) * inc) / 64);
      const at = (along, across) => (vertical ? { x: across, y: along } : { x: along, y: across });
      let first = at(a, Math.floor(b / 65536));
      last = at(as - 1, Math.floor((b + (as - a - 1) * inc) / 65536));
      if (swapped)
        [first, last] = [last, first];
      const axisAligned = Math.abs(inc) < (1 << 14);
      const previous = this.lastPixel;
      if (previous.x >= 0) {
        if (first.x === previous.x && first.y === previous.y) {
          if (swapped) {
            --as;
          } else {
            ++a;
            b += inc;
          }
        } else if (this.lastDir !== dir
                   && ((axisAligned && this.lastAxisAligned && previous.x !== first.x
                        && previous.y !== first.y)
                       || Math.abs(previous.x - first.x) > 1
                       || Math.abs(previous.y - first.y) > 1)) {
          if (swapped) {
            ++as;
          } else {
            --a;
            b -= inc;
          }
        }
      }
      this.lastDir = dir;
      this.lastAxisAligned = axisAligned;
      do {
        const p = at(a, Math.floor(b / 65536));
        this.pixel(p.x, p.y);
        b += inc;
      } while (++a < as);
      didDraw = true;
    }
    this.lastPixel = last;
    return didDraw;
  }
}

/// The closed outline through the points.
function drawOutline(image, points, colour) {
  const stepper = new OutlineStepper(image, colour);
  const n = points.length;
  stepper.closingEdge(points[n - 1], points[0]);
  let p = points[0];
  for (let i = 1; i < n; ++i) {
    // An edge that draws nothing leaves its start to the next one, but for the first and last.
    if (stepper.edge(p, points[i]) || i === 1 || i === n - 1)
      p = points[i];
  }
  stepper.edge(p, points[0]);
}

/// The polygon through the points: the pixels whose middles lie inside it, then its outline.
function drawPolygon(image, points, colour) {
  const n = points.length;
  let top = Infinity, bottom = -Infinity;
  for (const [, y] of points) {
    top = Math.min(top, y);
    bottom = Math.max(bottom, y);
  }
  const crossings = [];
  for (let y = top; y < bottom; ++y) {
    const cy = y + 0.5;
    crossings.length = 0;
    for (let i = 0; i < n; ++i) {
      const a = points[i], b = points[i + 1 === n ? 0 : i + 1];
      if ((a[1] <= cy && cy < b[1]) || (b[1] <= cy && cy < a[1])) {
        // In order as they come (the polygons have a handful of edges).
        const x = a[0] + ((cy - a[1]) * (b[0] - a[0])) / (b[1] - a[1]);
        let j = crossings.length;
        for (; j > 0 && crossings[j - 1] > x; --j)
          crossings[j] = crossings[j - 1];
        crossings[j] = x;
      }
    }
    // The pixels whose middles lie after a crossing and up to the next one (a middle on the
    // crossing at the right is inside, on the one at the left outside, as the window has it).
    for (let i = 0; i + 1 < crossings.length; i += 2)
      fillPixels(image, Math.floor(crossings[i] + 0.5), y, Math.floor(crossings[i + 1] + 0.5),
                 y + 1, colour);
  }
  drawOutline(image, points, colour);
}

export class ChartPicture {
  /// layout: the model's pictureLayout().
  constructor(canvas, layout) {
    this.context = canvas.getContext('2d', { willReadFrequently: true });
    this.layout = layout;
    this.faces = [...layout.chartFaces.map((face) => `'${face}'`), 'serif'].join(', ');
    this.image = new ImageData(layout.chartAreaWidth, layout.chartAreaHeight);
  }

  drawAxes() {
    const { axisLeft, axisTop, axisRight, baseline } = this.layout;
    fillPixels(this.image, axisLeft, axisTop, axisLeft + 1, baseline, Black);
    fillPixels(this.image, axisLeft, baseline, axisRight, baseline + 1, Black);
  }

  /// A text of the frame ({x, y, text, pixelSize, colour}): its text cell (its advance by the
  /// font's height) has its top-left corner at (x, y), on a white cell.
  text({ x, y, text, pixelSize, colour }) {
    const context = this.context;
    context.font = `bold ${pixelSize}px ${this.faces}`;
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
    const { chartAreaWidth: width, chartAreaHeight: height } = this.layout;
    fillPixels(this.image, 0, 0, width, height, White);
    fillPixels(this.image, 0, 0, width, 1, Black);
    fillPixels(this.image, 0, 0, 1, height, Black);
    this.context.putImageData(this.image, 0, 0);
    this.text(this.layout.chartTitle);
    this.image = this.context.getImageData(0, 0, width, height);
    this.drawAxes();
    this.context.putImageData(this.image, 0, 0);
    this.layout.chartLabels.forEach((label) => this.text(label));
    this.image = this.context.getImageData(0, 0, width, height);
  }

  /// The column of a round as the model gives it ({first, left, right, bands}); the first column
  /// of a page blanks the plot first.
  round({ first, left: xL, right: xR, bands }) {
    const { axisLeft, axisTop, axisRight, baseline } = this.layout;
    if (first) {
      fillPixels(this.image, axisLeft, axisTop, axisRight, baseline, White);
      this.drawAxes();
    }
    const colours = this.layout.kindColours;
    for (const [kind, leftTop, rightTop, rightBottom, leftBottom] of bands) {
      drawPolygon(this.image, [[xL, leftTop], [xR, rightTop], [xR, rightBottom], [xL, leftBottom]],
                  colours[kind]);
    }
    const left = first ? axisLeft : xL;
    const right = first ? axisRight + 1 : xR + 1;
    this.context.putImageData(this.image, 0, 0, left, axisTop, right - left,
                              baseline + 1 - axisTop);
  }
}
