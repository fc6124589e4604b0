// The plot of the pattern measures per round (the --csv columns like_k, clusters_k, largest_k
// and unlike_pairs) and the legend of the kinds, drawn from the rounds table's lines as the
// worker sends them, from round 0 (the run's start, --csv's first row) on.

/// The measures a plot may show: its caption, and the columns it draws (a line each).
export const Measures = [
  { caption: 'like-neighbour share', columns: ['like_1', 'like_2', 'like_3', 'like_4'] },
  { caption: 'clusters', columns: ['clusters_1', 'clusters_2', 'clusters_3', 'clusters_4'] },
  { caption: 'largest cluster', columns: ['largest_1', 'largest_2', 'largest_3', 'largest_4'] },
  { caption: 'unlike pairs', columns: ['unlike_pairs'] },
];

const Margin = { left: 46, right: 10, top: 10, bottom: 30 };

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

  /// What the plot draws: {round: [0, 1, ...] (the row's place in the run), phase: [...], and
  /// a list of values per column of the measure}.
  data() {
    const data = { round: this.rows.map((row, i) => i),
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
    const lastRound = Math.max(10, data.round.length - 1);
    let top = 0;
    for (const column of columns)
      for (const value of data[column])
        top = Math.max(top, value ?? 0);
    top = this.measure === 0 ? 1 : roundUp(top);
    const x = (round) => Margin.left + (round / lastRound) * width;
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
    const step = roundUp(lastRound / 5);
    for (let round = 0; round <= lastRound; round += step) {
      const at = Math.round(x(round)) + 0.5;
      g.fillText(String(round), at, Margin.top + height + 4);
      g.beginPath();
      g.moveTo(at, Margin.top + height);
      g.lineTo(at, Margin.top + height + 3);
      g.stroke();
    }
    g.fillText('round', Margin.left + width / 2, Margin.top + height + 16);
    // Where a new phase begins.
    g.strokeStyle = 'rgb(160, 160, 160)';
    for (let i = 1; i < data.phase.length; ++i)
      if (data.phase[i] !== data.phase[i - 1] && data.phase[i - 1] !== undefined) {
        g.beginPath();
        g.moveTo(Math.round(x(i - 0.5)) + 0.5, Margin.top);
        g.lineTo(Math.round(x(i - 0.5)) + 0.5, Margin.top + height);
        g.stroke();
      }
    g.lineWidth = 2;
    columns.forEach((column, k) => {
      const [red, green, blue] = columns.length === 1 ? [0, 0, 0] : this.colours[k + 1];
      g.strokeStyle = `rgb(${red}, ${green}, ${blue})`;
      g.beginPath();
      let drawing = false;
      data[column].forEach((value, round) => {
        if (value === null) {
          drawing = false;
          return;
        }
        if (drawing)
          g.lineTo(x(round), y(value));
        else
          g.moveTo(x(round), y(value));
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
