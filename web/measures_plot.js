// The plot of the pattern measures per round (the --csv columns like_k, clusters_k, largest_k
// and unlike_pairs) and the legend of the kinds, drawn from the rounds table's lines as the
// worker sends them, from tick 0 (the run's start, --csv's first row) on: the x axis is the
// table's tick, which counts on across both phases, and a line with the phases' names marks
// where the change phase of "move change" begins.

/// The measures a plot may show: its caption, and the columns it draws (a line each).
export const Measures = [
  { caption: 'like-neighbour share', columns: ['like_1', 'like_2', 'like_3', 'like_4'] },
  { caption: 'clusters', columns: ['clusters_1', 'clusters_2', 'clusters_3', 'clusters_4'] },
  { caption: 'largest cluster', columns: ['largest_1', 'largest_2', 'largest_3', 'largest_4'] },
  { caption: 'unlike pairs', columns: ['unlike_pairs'] },
];

const Margin = { left: 46, right: 10, top: 18, bottom: 30 };

/// A round number for the axis's top: 1, 2 or 5 times a power of ten, at least `value`.
function roundUp(value) {
  if (value <= 0)
    return 1;
  const power = 10 ** Math.floor(Math.log10(value));
  for (const step of [1, 2, 5, 10])
    if (step * power >= value)
      return step * power;
  return 10 * power;
}

export class MeasuresPlot {
  /// `header`: the rounds table's header line; `colours`: [r, g, b] of empty and kinds 1..4.
  constructor(canvas, header, colours) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.names = header.trim().split(',');
    this.colours = colours;
    this.measure = 0;
    this.rows = [];
  }

  /// The value of a column in a line of the table: a number, or null where it is empty.
  value(row, column) {
    const text = row[this.names.indexOf(column)];
    return text === '' || text === undefined ? null : Number(text);
  }

  clear() { this.rows = []; this.draw(); }
  /// One more line of the table (its text as --csv writes it).
  add(line) { this.rows.push(line.trim().split(',')); }
  select(measure) { this.measure = measure; this.draw(); }

  /// What the plot draws: {tick: [0, 1, ...] (the rows' ticks), phase: [...], and a list of
  /// values per column of the measure}.
  data() {
    const data = { tick: this.rows.map((row) => this.value(row, 'tick')),
                   phase: this.rows.map((row) => row[this.names.indexOf('phase')]) };
    for (const column of Measures[this.measure].columns)
      data[column] = this.rows.map((row) => this.value(row, column));
    return data;
  }

  draw() {
    const { canvas, context: g } = this;
    const data = this.data();
    const columns = Measures[this.measure].columns;
    const width = canvas.width - Margin.left - Margin.right;
    const height = canvas.height - Margin.top - Margin.bottom;
    const lastTick = Math.max(10, data.tick.length === 0 ? 0 : data.tick[data.tick.length - 1]);
    let top = 0;
    for (const column of columns)
      for (const value of data[column])
        top = Math.max(top, value ?? 0);
    top = this.measure === 0 ? 1 : roundUp(top);
    const x = (tick) => Margin.left + (tick / lastTick) * width;
    const y = (value) => Margin.top + height - (value / top) * height;

    g.fillStyle = 'white';
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.strokeStyle = 'black';
    g.fillStyle = 'black';
    g.lineWidth = 1;
    g.font = '11px sans-serif';
    g.beginPath();
    g.moveTo(Margin.left + 0.5, Margin.top);
    g.lineTo(Margin.left + 0.5, Margin.top + height + 0.5);
    g.lineTo(Margin.left + width, Margin.top + height + 0.5);
    g.stroke();
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    for (let i = 0; i <= 4; ++i) {
      const value = (top * i) / 4;
      const at = Math.round(y(value)) + 0.5;
      g.fillText(this.measure === 0 ? value.toFixed(2) : String(value), Margin.left - 4, at);
      g.beginPath();
      g.moveTo(Margin.left - 3, at);
      g.lineTo(Margin.left, at);
      g.stroke();
    }
    g.textAlign = 'center';
    g.textBaseline = 'top';
    const step = roundUp(lastTick / 5);
    for (let tick = 0; tick <= lastTick; tick += step) {
      const at = Math.round(x(tick)) + 0.5;
      g.fillText(String(tick), at, Margin.top + height + 4);
      g.beginPath();
      g.moveTo(at, Margin.top + height);
      g.lineTo(at, Margin.top + height + 3);
      g.stroke();
    }
    g.fillText('tick', Margin.left + width / 2, Margin.top + height + 16);
    // Where a new phase begins, a line between its first tick and the last of the phase before,
    // with each phase's name above the plot, at the start of its part.
    g.strokeStyle = 'rgb(160, 160, 160)';
    g.fillStyle = 'rgb(110, 110, 110)';
    g.textAlign = 'left';
    for (let i = 0; i < data.phase.length; ++i) {
      if (i > 0 && data.phase[i] === data.phase[i - 1])
        continue;
      const at = i === 0 ? Margin.left + 0.5 : Math.round(x(data.tick[i] - 0.5)) + 0.5;
      if (i > 0) {
        g.beginPath();
        g.moveTo(at, Margin.top);
        g.lineTo(at, Margin.top + height);
        g.stroke();
      }
      // From its line on, or against the canvas's right edge where a short phase leaves no room.
      const right = canvas.width - 2;
      g.fillText(data.phase[i], Math.min(at, right - g.measureText(data.phase[i]).width), 4);
    }
    g.lineWidth = 2;
    columns.forEach((column, k) => {
      const [red, green, blue] = columns.length === 1 ? [0, 0, 0] : this.colours[k + 1];
      g.strokeStyle = `rgb(${red}, ${green}, ${blue})`;
      g.beginPath();
      let drawing = false;
      data[column].forEach((value, i) => {
        if (value === null) {
          drawing = false;
          return;
        }
        if (drawing)
          g.lineTo(x(data.tick[i]), y(value));
        else
          g.moveTo(x(data.tick[i]), y(value));
        drawing = true;
      });
      g.stroke();
    });
  }
}

/// The legend: a line per kind with its colour, its name and its current count.
export class Legend {
  constructor(box, colours) {
    this.counts = [];
    box.replaceChildren();
    for (let k = 1; k < colours.length && k <= 4; ++k) {
      const item = document.createElement('li');
      item.dataset.kind = String(k);
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = `rgb(${colours[k].join(', ')})`;
      const count = document.createElement('span');
      count.className = 'count';
      item.append(swatch, `kind ${k} `, count);
      box.append(item);
      this.counts.push(count);
    }
  }

  /// `totals`: the world's KindTotals (index 0 the empty cells, then kinds 1..4).
  show(totals) {
    this.counts.forEach((count, i) => { count.textContent = String(totals[i + 1]); });
  }
}
