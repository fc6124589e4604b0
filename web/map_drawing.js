// The map as the window draws it (draw/map_drawing.cpp), by the layout the model gives
// (draw/picture_layout.hpp): with cells of p pixels, cell (x, y) is the p × p square whose
// top-left pixel is (p(x − 1), p(y − 1)), a 1-pixel black frame around a square in the colour of
// its kind, or that colour all over where a cell is too small for a frame; an empty cell is all
// black. The picture is kept as an ImageData, drawn into, and only the rectangle that changed is
// copied to the canvas.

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
    // The kind each cell shows; 255 for a cell not drawn yet.
    this.shown = new Uint8Array(size * size);
    this.clear();
  }

  /// The whole map black, no cell drawn.
  clear() {
    fillPixels(this.image, 0, 0, this.image.width, this.image.height, this.kindColours[0]);
    this.shown.fill(255);
    this.context.putImageData(this.image, 0, 0);
  }

  /// Draws every cell whose kind differs from what the map shows: grid holds the kinds of the
  /// map's world row by row, row y − 1 holding x = 1..size.
  show(grid) {
    const size = this.size;
    const pixels = this.cellPixels;
    const colours = this.kindColours;
    const framed = pixels >= this.framedCellPixels;
    let left = this.image.width, top = this.image.height, right = 0, bottom = 0;
    for (let i = 0; i < grid.length; ++i) {
      const kind = grid[i];
      if (this.shown[i] === kind)
        continue;
      this.shown[i] = kind;
      const x0 = (i % size) * pixels;
      const y0 = Math.floor(i / size) * pixels;
      if (framed) {
        fillPixels(this.image, x0, y0, x0 + pixels, y0 + pixels, colours[0]);
        fillPixels(this.image, x0 + 1, y0 + 1, x0 + pixels - 1, y0 + pixels - 1, colours[kind]);
      } else {
        fillPixels(this.image, x0, y0, x0 + pixels, y0 + pixels, colours[kind]);
      }
      left = Math.min(left, x0);
      top = Math.min(top, y0);
      right = Math.max(right, x0 + pixels);
      bottom = Math.max(bottom, y0 + pixels);
    }
    if (right > left)
      this.context.putImageData(this.image, 0, 0, left, top, right - left, bottom - top);
  }
}
