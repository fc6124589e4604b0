// The map as the window draws it (draw/map_drawing.cpp), by the layout the model gives
// (draw/picture_layout.hpp): with cells of p pixels, cell (x, y) is the p × p square whose
// top-left pixel is (p(x − 1), p(y − 1)), a 1-pixel black frame around a square in the colour of
// its kind, or that colour all over where a cell is too small for a frame; an empty cell is all
// black. The picture is kept as an ImageData, drawn into, and only the squares of it that changed
// are copied to the canvas.

// The pixels of an ImageData as 32-bit words, and the word of each colour: a row of a fill is one
// Uint32Array.fill.
const words = new WeakMap();
const colorWords = new WeakMap();

function wordsOf(image) {
  let view = words.get(image);
  if (view === undefined) {
    view = new Uint32Array(image.data.buffer, image.data.byteOffset, image.width * image.height);
    words.set(image, view);
  }
  return view;
}

/// The opaque colour as a pixel's word, in the byte order of the machine.
function wordOf(color) {
  let word = colorWords.get(color);
  if (word === undefined) {
    word = new Uint32Array(new Uint8Array([...color, 255]).buffer)[0];
    colorWords.set(color, word);
  }
  return word;
}

/// Sets the pixels x0 <= x < x1, y0 <= y < y1 of an ImageData to an opaque colour (red, green,
/// blue).
export function fillPixels(image, x0, y0, x1, y1, color) {
  const pixels = wordsOf(image);
  const word = wordOf(color);
  const left = Math.max(x0, 0), right = Math.min(x1, image.width);
  if (right <= left)
    return;
  for (let y = Math.max(y0, 0); y < Math.min(y1, image.height); ++y)
    pixels.fill(word, y * image.width + left, y * image.width + right);
}

/// A function that sets one pixel (x, y) of the ImageData, if it lies inside, to the colour.
export function pixelSetter(image, color) {
  const pixels = wordsOf(image);
  const word = wordOf(color);
  return (x, y) => {
    if (x >= 0 && x < image.width && y >= 0 && y < image.height)
      pixels[y * image.width + x] = word;
  };
}

/// The side of the squares, in pixels, in which the map is copied to the canvas: a step changes
/// a few cells far apart, and one rectangle around them all would be most of a large map.
const TilePixels = 128;

export class MapPicture {
  /// layout: the model's pictureLayout(); the map has no size before `resize`.
  constructor(canvas, layout) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.kindColours = layout.kindColours;
    this.framedCellPixels = layout.framedCellPixels;
    this.size = 0;
  }

  /// A black map of a world of the size with cells of the pixels (the model's cellPixelsFor),
  /// the canvas as large as the desktop's map of it.
  resize(size, cellPixels) {
    this.size = size;
    this.cellPixels = cellPixels;
    const side = size * cellPixels;
    if (this.canvas.width !== side || this.canvas.height !== side) {
      this.canvas.width = side;
      this.canvas.height = side;
    }
    this.image = new ImageData(side, side);
    this.tilesPerRow = Math.ceil(side / TilePixels);
    this.dirtyTiles = new Uint8Array(this.tilesPerRow * this.tilesPerRow);
    // The kind each cell shows, 255 for a cell not drawn yet; the kind it is to show; the cells
    // whose kind has been set since the last `draw`, or all of them.
    this.shown = new Uint8Array(size * size);
    this.kinds = new Uint8Array(size * size);
    this.pending = [];
    this.allPending = false;
    this.clear();
  }

  /// The whole map black, no cell drawn.
  clear() {
    fillPixels(this.image, 0, 0, this.image.width, this.image.height, this.kindColours[0]);
    this.shown.fill(255);
    this.context.putImageData(this.image, 0, 0);
  }

  /// Takes what a run's progress says of the map, to be drawn by the next `draw`: {grid}, the
  /// kinds of the map's world row by row (row y − 1 holding x = 1..size), or {cells, kinds}, the
  /// kinds of some cells by their index in such a grid.
  update({ grid, cells, kinds }) {
    if (grid !== undefined) {
      this.kinds.set(grid);
      this.allPending = true;
      this.pending = [];
      return;
    }
    for (let i = 0; i < cells.length; ++i)
      this.kinds[cells[i]] = kinds[i];
    if (this.allPending)
      return;
    for (const cell of cells)
      this.pending.push(cell);
    if (this.pending.length > this.kinds.length) {
      this.allPending = true;
      this.pending = [];
    }
  }

  /// Draws every cell taken since the last `draw` whose kind differs from what the map shows.
  draw() {
    if (this.allPending) {
      for (let i = 0; i < this.kinds.length; ++i)
        this.drawCell(i);
    } else {
      for (const i of this.pending)
        this.drawCell(i);
    }
    this.allPending = false;
    this.pending = [];
    const tile = TilePixels;
    for (let t = 0; t < this.dirtyTiles.length; ++t) {
      if (this.dirtyTiles[t] === 0)
        continue;
      this.dirtyTiles[t] = 0;
      const x = (t % this.tilesPerRow) * tile, y = Math.floor(t / this.tilesPerRow) * tile;
      this.context.putImageData(this.image, 0, 0, x, y, Math.min(tile, this.image.width - x),
                                Math.min(tile, this.image.height - y));
    }
  }

  /// Draws the whole grid (as `update` takes it) at once.
  show(grid) {
    this.update({ grid });
    this.draw();
  }

  drawCell(i) {
    const kind = this.kinds[i];
    if (this.shown[i] === kind)
      return;
    this.shown[i] = kind;
    const pixels = this.cellPixels;
    const colours = this.kindColours;
    const x0 = (i % this.size) * pixels;
    const y0 = Math.floor(i / this.size) * pixels;
    if (pixels >= this.framedCellPixels) {
      fillPixels(this.image, x0, y0, x0 + pixels, y0 + pixels, colours[0]);
      fillPixels(this.image, x0 + 1, y0 + 1, x0 + pixels - 1, y0 + pixels - 1, colours[kind]);
    } else {
      fillPixels(this.image, x0, y0, x0 + pixels, y0 + pixels, colours[kind]);
    }
    // A cell lies within one tile or, at the tiles' edges, a few.
    const first = Math.floor(x0 / TilePixels), last = Math.floor((x0 + pixels - 1) / TilePixels);
    for (let ty = Math.floor(y0 / TilePixels); ty <= Math.floor((y0 + pixels - 1) / TilePixels);
         ++ty) {
      for (let tx = first; tx <= last; ++tx)
        this.dirtyTiles[ty * this.tilesPerRow + tx] = 1;
    }
  }
}
