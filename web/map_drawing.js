// The map as the window draws it (draw/map_drawing.cpp): cell (x, y) is the 8 × 8 square whose
// top-left pixel is (8(x − 1), 8(y − 1)), a 1-pixel black frame around a 6 × 6 square in the
// colour of its kind; an empty cell is all black. The picture is kept as an ImageData, drawn
// into, and only the rectangle that changed is copied to the canvas.

export const MapWidth = 440;
export const MapHeight = 440;
export const GridSize = 55;
const CellPixels = 8;

/// The colours of an empty cell (0), the kinds 1..4, and "no kind" (5, never drawn), as red,
/// green, blue: the window's colours.
export const KindColor = [
  [0, 0, 0],
  [0, 0, 255],
  [166, 202, 240],
  [0, 255, 255],
  [255, 255, 0],
  [255, 0, 0],
];

/// Sets the pixels x0 <= x < x1, y0 <= y < y1 of an ImageData to an opaque colour.
export function fillPixels(image, x0, y0, x1, y1, [r, g, b]) {
  const data = image.data;
  for (let y = Math.max(y0, 0); y < Math.min(y1, image.height); ++y) {
    let i = (y * image.width + Math.max(x0, 0)) * 4;
    for (let x = Math.max(x0, 0); x < Math.min(x1, image.width); ++x, i += 4) {
      data[i] = r;
      data[i + 1] = g;
      data[i + 2] = b;
      data[i + 3] = 255;
    }
  }
}

export class MapPicture {
  constructor(canvas) {
    this.context = canvas.getContext('2d');
    this.image = new ImageData(MapWidth, MapHeight);
    // The kind each cell shows; 255 for a cell not drawn yet.
    this.shown = new Uint8Array(GridSize * GridSize);
    this.clear();
  }

  /// The whole map black, no cell drawn.
  clear() {
    fillPixels(this.image, 0, 0, MapWidth, MapHeight, KindColor[0]);
    this.shown.fill(255);
    this.context.putImageData(this.image, 0, 0);
  }

  /// Draws every cell whose kind differs from what the map shows: grid holds the kinds, row
  /// y − 1 holding x = 1..55.
  show(grid) {
    let left = MapWidth, top = MapHeight, right = 0, bottom = 0;
    for (let i = 0; i < grid.length; ++i) {
      const kind = grid[i];
      if (this.shown[i] === kind)
        continue;
      this.shown[i] = kind;
      const x0 = (i % GridSize) * CellPixels;
      const y0 = Math.floor(i / GridSize) * CellPixels;
      fillPixels(this.image, x0, y0, x0 + CellPixels, y0 + CellPixels, KindColor[0]);
      fillPixels(this.image, x0 + 1, y0 + 1, x0 + CellPixels - 1, y0 + CellPixels - 1,
                 KindColor[kind]);
      left = Math.min(left, x0);
      top = Math.min(top, y0);
      right = Math.max(right, x0 + CellPixels);
      bottom = Math.max(bottom, y0 + CellPixels);
    }
    if (right > left)
      this.context.putImageData(this.image, 0, 0, left, top, right - left, bottom - top);
  }
}
