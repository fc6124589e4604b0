// The page: the window's map, chart, counters, option groups and log, over a worker that runs the
// model (korvane_worker.js). What happens in what order:
//
// 1. The worker loads the model and sends the option groups (captions, items, initial choices,
//    address keywords) and the layout of the map and the chart (sizes, colours, the chart's
//    texts); the page builds its groups and its pictures from them, has the worker read the
//    address, sets the groups from it and shows any parameter it could not take. What the
//    address sets beyond the groups (a threshold between the captions, a round limit of its own,
//    the world's size, agents and shares) the page keeps as the worker gave it and sends back with
//    every selection: such a value shows as one more item of its group, the world in a line above
//    the window.
// 2. The seed is the address's, or one drawn now; the seed field shows it. The worker builds the
//    start of the run of the selection and that seed, as the run builds it, which the map shows
//    with an empty chart and the legend counts; the map takes the world's size and the side of
//    its cells from the model. Between runs every change of the options, the world or the seed
//    shows the start of the run that Start now plays. With start=1 in the address the run
//    starts at once; otherwise the worker warms its model up while the page waits for Start (a
//    worker started after Stop does too).
// 3. Start sends the selection and the seed to the worker. The worker posts the run's seed,
//    then the run as it goes, in batches; the page draws what has arrived once per animation
//    frame (the map's cells that changed, the latest counters, the chart's columns and the log
//    lines in order).
// 4. 'end' draws whatever is left at once, then the state is "done". Stop ends the worker and
//    starts a new one for the next run; the page keeps what it had received.
//
// A control given a value it does not take keeps the value in force (in the control, the address
// and the next run) and names the problem beside it.
//
// For tests and scripts: body[data-state] is "loading", "idle", "running", "paused" or "done";
// body[data-outcome] is "finished" or "stopped" after a run; #log holds the log, a line per line;
// #world (hidden in the window's world) lists the world's options that the address set;
// window.korvane.grid() is the final grid as korvane-batch --grid writes it (null before a run
// has finished), window.korvane.start() the start shown before a run in the same form (null
// before the first), window.korvane.kindColours() the kinds' colours ([r, g, b] of an empty
// cell and the kinds 1..4), window.korvane.roundsCsv() the rounds as --csv writes them, and
// window.korvane.milliseconds() the time the worker took for the last run that finished;
// #info[data-state] is "shown" once the panel holds the whole of model.md (a copy of
// docs/MODEL.md), "unread" when it could not.

import { ChartPicture } from './chart_drawing.js';
import { MapPicture } from './map_drawing.js';
import { Legend, Measures, MeasuresPlot } from './measures_plot.js';
import { showModelText } from './model_text.js';

// Where each option group stands in the panel, in how many columns it lays out its items, and
// whether it has the grey backdrop, in the order of the model's groups (Rounds, Play Mode,
// SearchDist, impact(dist), Distance Par, Threshold), as the window has them.
const Layout = [
  { row: 1, column: 1, columns: 2, grey: false },
  { row: 1, column: 2, columns: 1, grey: false },
  { row: 2, column: 2, columns: 2, grey: false },
  { row: 2, column: 3, columns: 2, grey: true },
  { row: 1, column: 3, columns: 2, grey: false },
  { row: 2, column: 1, columns: 2, grey: true },
];

const $ = (id) => document.getElementById(id);
const SeedKeyword = $('seed-field').name; // the address's, as the model reads it
let map = null; // made once the model has given the pictures' layout
let chart = null;
let plot = null;
let legend = null;
let paces = null; // {paces: [{caption, roundsASecond}], initial, keyword}, from the model
let worldControls = []; // [{keyword, help, placeholder}], the world's options from the model

let worker = null;
let groups = []; // from the model, in its order of a selection
let beyondGroups = { others: [], world: [] }; // what the address set beyond the groups
// Where each value beyond a group's captions came from, by keyword: 'address' or 'typed'.
const otherOrigins = new Map();
let seed = null; // the seed of the next run: the address's, typed, or drawn
let startGrid = null; // the start shown before a run, as --grid writes a grid
let kindColours = null; // [r, g, b] of an empty cell and the kinds 1..4, from the model
let tableHeader = '';
let firstStart = true;

// The run in progress, or the last one.
const run = {
  seed: null,
  tableLines: [],
  grid: null,
  chartQueue: [],
  logLines: [],
  progress: null,
  paintPending: false,
  rounds: 0,
  milliseconds: null,
  totals: null,
};

function setState(state) {
  document.body.dataset.state = state;
  showButtons(state);
}

function showProblems(lines) {
  const box = $('problems');
  box.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
  box.hidden = lines.length === 0;
}

function buildGroups() {
  const panel = $('options');
  panel.replaceChildren();
  for (const group of groups) {
    const place = Layout[group.group];
    const box = document.createElement('fieldset');
    box.className = place.grey ? 'group grey' : 'group';
    box.style.gridRow = place.row;
    box.style.gridColumn = place.column;
    const legend = document.createElement('legend');
    legend.textContent = group.caption;
    box.append(legend);
    const items = document.createElement('div');
    items.className = 'items';
    items.style.gridTemplateRows =
        `repeat(${Math.ceil(group.items.length / place.columns)}, auto)`;
    group.items.forEach((caption, index) => {
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'radio';
      input.name = group.keyword;
      input.value = String(index);
      input.checked = index === group.initial;
      label.append(input, caption);
      items.append(label);
    });
    box.append(items);
    if (group.beyondCaptions)
      box.append(field(group.keyword, group.help, 'text'));
    panel.append(box);
  }
  panel.addEventListener('change', (event) => {
    if (event.target.type === 'radio')
      afterChange();
  });
  // Enter in a field commits it ('change'); the form is never sent, which would load the page
  // anew with the text in the address.
  panel.addEventListener('submit', (event) => event.preventDefault());
}

/// A field for the option of the keyword, with the place for its problem beside it.
function field(keyword, help, type) {
  const box = document.createElement('span');
  box.className = 'field';
  const input = document.createElement('input');
  input.type = type;
  input.name = keyword;
  input.title = help;
  input.size = 8;
  input.addEventListener('change', () => setControl(keyword, input.value.trim()));
  const problem = document.createElement('span');
  problem.className = 'problem';
  box.append(input, problem);
  return box;
}

/// The world's fields (size, agents, shares), their captions and help from the model, before
/// the seed's.
function buildWorldControls() {
  const form = $('world-controls');
  for (const control of worldControls) {
    const box = field(control.keyword, control.help, 'text');
    box.querySelector('input').placeholder = control.placeholder;
    const label = document.createElement('label');
    label.textContent = control.keyword + ' ';
    label.append(box.querySelector('input'));
    box.prepend(label);
    form.insertBefore(box, $('seed-box'));
  }
  form.addEventListener('submit', (event) => event.preventDefault());
  $('seed-field').addEventListener('change',
      () => setControl(SeedKeyword, $('seed-field').value.trim()));
  $('new-seed').addEventListener('click', () => setSeed(drawSeed()));
  const pace = $('pace');
  paces.paces.forEach((item, index) => {
    const option = document.createElement('option');
    option.value = String(index);
    option.textContent = item.caption;
    pace.append(option);
  });
  pace.value = String(paces.initial);
  pace.addEventListener('change', () => {
    worker.postMessage({ type: 'pace', roundsASecond: roundsASecond() });
    showAddress();
  });
  const measure = $('measure');
  Measures.forEach((item, index) => {
    const option = document.createElement('option');
    option.value = String(index);
    option.textContent = item.caption;
    measure.append(option);
  });
  measure.addEventListener('change', () => plot.select(Number(measure.value)));
}

function roundsASecond() { return paces.paces[Number($('pace').value)].roundsASecond; }

/// A seed 0..4294967295 from the browser's random source.
function drawSeed() { return crypto.getRandomValues(new Uint32Array(1))[0]; }

/// The seed of the next run, in the field and the address, and its start on the map.
function setSeed(value) {
  seed = value;
  $('seed-field').value = String(seed);
  showControlProblem(SeedKeyword, '');
  showAddress();
  showPopulation();
}

/// Between runs: the map shows the start of the run that Start plays.
function showPopulation() {
  if (document.body.dataset.state !== 'running' && document.body.dataset.state !== 'paused')
    worker.postMessage({ type: 'population', selection: selection(), seed });
}

/// The control's problem, shown beside it ('' clears it).
function showControlProblem(keyword, text) {
  const box = keyword === SeedKeyword ? $('seed-box')
                                 : document.querySelector(`input[type="text"][name="${keyword}"]`)
                                       .closest('.field');
  box.querySelector('.problem').textContent = text;
}

/// A control's new text: the model sets it into the selection, or names what is wrong with it
/// (and the selection stays as it was).
function setControl(keyword, text) {
  worker.postMessage({ type: 'set', selection: selection(), keyword, text });
}

/// After any change of the options: the fields show the selection, the address follows, and the
/// map shows the start of the run that Start plays (between runs).
function afterChange() {
  worker.postMessage({ type: 'controls', selection: selection() });
  showPopulation();
}

/// A field shows the value in force again after a refusal, the problem beside it.
function refuse(keyword, problem) {
  if (keyword === SeedKeyword) {
    $('seed-field').value = String(seed);
  } else {
    const kept = controlTexts.find(([name]) => name === keyword);
    const input = document.querySelector(`input[type="text"][name="${keyword}"]`);
    if (kept !== undefined && input !== null)
      input.value = kept[1];
  }
  showControlProblem(keyword, problem);
}

let controlTexts = [];

/// The address of what the controls show: the groups, the world beyond the window's, the seed
/// and the pace.
function showAddress() {
  const world = new Set(worldControls.map((control) => control.keyword));
  const beyond = new Set(beyondGroups.world.map(([keyword]) => keyword));
  const pairs = controlTexts.filter(([keyword]) => !world.has(keyword) || beyond.has(keyword));
  if (seed !== null)
    pairs.push([SeedKeyword, String(seed)]);
  pairs.push([paces.keyword, paces.paces[Number($('pace').value)].caption]);
  history.replaceState(null, '', `${location.pathname}?${new URLSearchParams(pairs)}`);
}

/// One more item of the group for a value that is none of its captions (a threshold between
/// them, a round limit of its own), from the address or typed into its field (`origin`); index
/// -1 in a selection.
function addOtherItem(group, text, origin) {
  const box = document.querySelector(`input[name="${group.keyword}"]`).closest('fieldset');
  const label = document.createElement('label');
  label.className = 'other';
  label.title = `${origin === 'typed' ? 'typed' : 'from the address'}, none of the captions`;
  const input = document.createElement('input');
  input.type = 'radio';
  input.name = group.keyword;
  input.value = '-1';
  const note = document.createElement('span');
  note.className = 'note';
  note.textContent = ` (${origin})`;
  label.append(input, text, note);
  box.append(label);
}

/// The selection as the model takes it: the groups' items as they stand, with what the address
/// set beyond them.
function selection() {
  const indices = groups.map((group) =>
    Number(document.querySelector(`input[name="${group.keyword}"]:checked`).value));
  return { indices, ...beyondGroups };
}

/// Sets the groups, the fields' values beyond them and the world to the model's selection; a
/// value beyond a group's captions was typed into its field where `typed` names its keyword,
/// and comes from where it came from before otherwise (the address, at first).
function select({ indices, others, world }, typed = null) {
  beyondGroups = { others, world };
  for (const other of document.querySelectorAll('#options label.other'))
    other.remove();
  groups.forEach((group, g) => {
    if (indices[g] === -1) {
      if (group.keyword === typed || !otherOrigins.has(group.keyword))
        otherOrigins.set(group.keyword, group.keyword === typed ? 'typed' : 'address');
      addOtherItem(group, others.find(([keyword]) => keyword === group.keyword)[1],
                   otherOrigins.get(group.keyword));
    } else {
      otherOrigins.delete(group.keyword);
    }
    document.querySelector(`input[name="${group.keyword}"][value="${indices[g]}"]`).checked = true;
  });
  const line = $('world');
  line.textContent = 'World from the address: '
      + world.map(([keyword, text]) => `${keyword} ${text}`).join(', ');
  line.hidden = world.length === 0;
}

function appendLog(lines) {
  const log = $('log');
  const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 2;
  log.append(lines.map((line) => line + '\n').join(''));
  if (atEnd)
    log.scrollTop = log.scrollHeight;
}

function paint() {
  run.paintPending = false;
  if (run.logLines.length > 0) {
    appendLog(run.logLines);
    run.logLines = [];
  }
  for (const column of run.chartQueue) {
    if (column.type === 'frame')
      chart.frame();
    else
      chart.round(column.column);
  }
  run.chartQueue = [];
  if (run.progress) {
    map.draw();
    $('round').value = run.progress.round === 0 ? '' : String(run.progress.round);
    $('iteration').value = run.progress.step === 0 ? '' : String(run.progress.step);
    legend.show(run.progress.totals);
    run.progress = null;
  }
  if (run.plotted) {
    plot.draw();
    run.plotted = false;
  }
}

function schedulePaint() {
  if (!run.paintPending) {
    run.paintPending = true;
    requestAnimationFrame(() => { if (run.paintPending) paint(); });
  }
}

function showRun(started) {
  $('seed').textContent = String(started.seed);
  const link = $('run-link');
  const query = new URLSearchParams(started.address).toString();
  link.href = `${location.origin}${location.pathname}?${query}`;
  link.textContent = link.href;
  $('command').textContent = started.command;
  $('repeat').hidden = false;
}

/// Which buttons a state leaves to press.
function showButtons(state) {
  const loaded = state !== 'loading';
  const playing = state === 'running' || state === 'paused';
  $('start').disabled = !loaded || playing;
  $('step').disabled = !loaded;
  $('pause').disabled = state !== 'running';
  $('go').disabled = state !== 'paused';
  $('stop').disabled = !playing;
}

function endRun(outcome) {
  paint();
  showButtons('done');
  $('download-csv').disabled = run.tableLines.length === 0;
  const rounds = run.rounds;
  if (outcome === 'finished' && rounds > 0) {
    const seconds = run.milliseconds / 1000;
    $('timing').textContent = `${rounds} rounds in ${seconds.toFixed(2)} s, `
        + `${(run.milliseconds / rounds).toFixed(1)} ms a round`;
  } else if (outcome === 'stopped') {
    $('timing').textContent = `stopped after ${rounds} rounds`;
  }
  document.body.dataset.outcome = outcome;
  setState('done');
}

/// One thing the run made: kept for the next paint, or, a table line, at once.
function take(item) {
  switch (item.type) {
  case 'frame':
  case 'column':
    run.chartQueue.push(item);
    break;
  case 'progress':
    map.update(item.map); // every one, in order: it may hold only the cells redrawn since the last
    run.progress = item;
    break;
  case 'log':
    run.logLines.push(item.line);
    break;
  case 'start': // round 0, which the plot begins with; no round played
    run.tableLines.push(item.tableLine);
    plot.add(item.tableLine);
    run.plotted = true;
    break;
  case 'round':
    run.tableLines.push(item.tableLine);
    run.rounds += 1;
    plot.add(item.tableLine);
    run.plotted = true;
    break;
  }
}

/// The worker is loaded: the pictures made once, the controls built at the first load (then the
/// page's address read), or, after a restart, the page ready again.
function onReady(message) {
  groups = message.groups;
  tableHeader = message.tableHeader;
  if (map === null) {
    kindColours = message.layout.kindColours;
    map = new MapPicture($('map'), message.layout);
    chart = new ChartPicture($('chart'), message.layout);
    plot = new MeasuresPlot($('measures'), tableHeader, message.layout.kindColours);
    legend = new Legend($('legend'), message.layout.kindColours);
    plot.draw();
  }
  if (firstStart) {
    paces = message.paces;
    worldControls = message.worldControls;
    buildGroups();
    buildWorldControls();
    worker.postMessage({ type: 'address', pairs: [...new URLSearchParams(location.search)] });
  } else {
    setState('done');
    worker.postMessage({ type: 'warmUp' });
  }
}

/// The page's address as the worker read it: the options, the seed, the pace, what it could not
/// take, and whether to start at once.
function onAddress(message) {
  select(message.selection);
  seed = message.seed ?? drawSeed();
  $('seed-field').value = String(seed);
  if (message.pace !== null)
    $('pace').value = String(message.pace);
  showProblems(message.problems);
  worker.postMessage({ type: 'controls', selection: selection() });
  worker.postMessage({ type: 'population', selection: selection(), seed });
  if (message.start)
    start();
  else
    worker.postMessage({ type: 'warmUp' });
}

/// The start of the run that Start plays.
function onPopulation(message) {
  // The worker answers in order: a start asked for before Start comes before the run's own.
  map.resize(message.size, message.cellPixels);
  map.show(message.grid);
  startGrid = gridText(message.grid, message.size);
  chart.frame();
  legend.show(message.totals);
  performance.mark('population shown');
  firstStart = false;
  if (document.body.dataset.state === 'loading')
    setState('idle');
}

/// The text controls' values as the options write them.
function onControls(message) {
  controlTexts = message.texts;
  for (const [keyword, text] of controlTexts) {
    const input = document.querySelector(`input[type="text"][name="${keyword}"]`);
    if (input !== null) {
      input.value = text;
      showControlProblem(keyword, '');
    }
  }
  showAddress();
}

/// A value typed into a control, taken or refused.
function onSet(message) {
  if (message.problem !== null) {
    refuse(message.keyword, message.problem);
    return;
  }
  if (message.keyword === SeedKeyword) {
    setSeed(message.seed);
    return;
  }
  showControlProblem(message.keyword, '');
  select(message.selection, message.keyword);
  afterChange();
}

/// What each message of the worker does, by its type.
const messageHandlers = {
  ready: onReady,
  address: onAddress,
  population: onPopulation,
  controls: onControls,
  set: onSet,
  waiting: () => {
    if (document.body.dataset.state === 'running')
      setState('paused');
  },
  started: (message) => {
    run.seed = message.seed;
    showRun(message);
  },
  batch: (message) => {
    message.items.forEach(take);
    schedulePaint();
  },
  end: (message) => {
    run.grid = message.grid;
    run.milliseconds = message.milliseconds;
    endRun('finished');
  },
  failed: (message) => showProblems([`The model could not be loaded: ${message.message}`]),
};

function onMessage(event) {
  const message = event.data;
  if (Object.hasOwn(messageHandlers, message.type))
    messageHandlers[message.type](message);
}

function startWorker() {
  worker = new Worker('korvane_worker.js');
  worker.onmessage = onMessage;
  worker.onerror = (event) => showProblems([`The model failed: ${event.message}`]);
}

/// A new run, at the pace; `paused`: it plays one round, then waits (Step).
function start(paused = false) {
  const state = document.body.dataset.state;
  if (state === 'running' || state === 'paused')
    return;
  Object.assign(run, { seed: null, tableLines: [], grid: null, chartQueue: [], logLines: [],
                       progress: null, rounds: 0, milliseconds: null });
  plot.clear();
  $('download-csv').disabled = true;
  $('timing').textContent = '';
  delete document.body.dataset.outcome;
  setState('running');
  worker.postMessage({ type: 'play', selection: selection(), seed,
                       roundsASecond: roundsASecond(), paused });
}

/// One round, then a wait: of the run in progress, or of a new one.
function step() {
  const state = document.body.dataset.state;
  if (state === 'running' || state === 'paused') {
    setState('running');
    worker.postMessage({ type: 'step' });
  } else {
    start(true);
  }
}

function pause() {
  if (document.body.dataset.state === 'running')
    worker.postMessage({ type: 'pause' });
}

function go() {
  if (document.body.dataset.state !== 'paused')
    return;
  setState('running');
  worker.postMessage({ type: 'go' });
}

function stop() {
  if (document.body.dataset.state !== 'running' && document.body.dataset.state !== 'paused')
    return;
  worker.terminate();
  endRun('stopped');
  showButtons('loading'); // until the new worker is ready
  startWorker();
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

const fileName = (what) => `korvane-${run.seed ?? 'start'}-${what}`;

/// A grid of kinds (row y - 1 holding x = 1..size) as --grid writes it.
function gridText(kinds, size) {
  let text = '';
  for (let y = 0; y < size; ++y)
    text += kinds.subarray(y * size, (y + 1) * size).join('') + '\n';
  return text;
}

function roundsCsv() {
  return run.tableLines.length === 0 ? null : tableHeader + run.tableLines.join('');
}

$('start').addEventListener('click', () => start());
$('step').addEventListener('click', step);
$('pause').addEventListener('click', pause);
$('go').addEventListener('click', go);
$('stop').addEventListener('click', stop);
$('download-map').addEventListener('click',
    () => $('map').toBlob((blob) => download(blob, fileName('map.png')), 'image/png'));
$('download-chart').addEventListener('click',
    () => $('chart').toBlob((blob) => download(blob, fileName('chart.png')), 'image/png'));
$('download-csv').addEventListener('click',
    () => download(new Blob([roundsCsv()], { type: 'text/csv' }), fileName('rounds.csv')));

window.korvane = {
  grid: () => run.grid,
  start: () => startGrid,
  kindColours: () => kindColours,
  roundsCsv,
  milliseconds: () => run.milliseconds,
  measures: () => plot.data(),
};

startWorker();
showModelText($('info-text'), 'model.md').then((shown) => {
  $('info').dataset.state = shown ? 'shown' : 'unread';
});
