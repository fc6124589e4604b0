// The page's worker: the model (korvane_model.js and its .wasm) runs here, so that a run never
// holds up the page. It answers the page's requests in the order they come; during a run it posts
// what the run draws and writes as it goes (see web/korvane_web.cpp), then 'end'. A run cannot be
// interrupted from inside: the page stops one by ending this worker.
//
// Requests: {type: 'address', pairs}, {type: 'population', selection, seed} (the start of the run
// of that selection and seed), {type: 'warmUp'} (plays the first steps of a few runs, see WarmUp
// in web/korvane_web.cpp, and posts nothing), {type: 'play', selection, seed, roundsASecond (0:
// full pace), paused (it plays one round, then waits)}, and for the run in progress {type: 'pace', roundsASecond},
// 'pause', 'step' (one round more, then it waits) and 'go'; {type: 'set', selection, keyword,
// text} (one control's new value, see SetControl) and {type: 'controls', selection} (the texts
// the controls show). A selection is every option's value in the model's order, as 'address'
// and 'set' gave it and the page's groups' items set it.
//
// A run is played a round at a time (web/korvane_web.cpp's PageRun): at full pace as many
// rounds as fit in a paint's time between two looks at the requests, otherwise one round, its
// map shown, then a wait of what is left of the pace's time for a round. The pieces change
// nothing of what the run makes.
// Posts: 'ready' (the option groups, the rounds table's header and the pictures' layout),
// 'address', 'population' (its grid, the world's size, the side of its cells on the map and the
// kinds' totals), and
// for a run 'started', then batches of 'frame', 'column', 'log', 'start' (the rounds table's
// round 0), 'round' and 'progress' (with the kinds' totals) in the order the run makes them (a
// progress's map is the whole grid or the cells redrawn since the last progress: the page
// applies every one, in order), 'waiting' when it has paused, and 'end'.

importScripts('korvane_model.js');

const model = createKorvane();

/// The sink of a run (see web/korvane_web.cpp): what the run makes goes out in batches, one with
/// each progress of the map (at most every 15 ms), through post(items, buffers); a post wakes
/// the page, and a run makes several things a millisecond. A progress's map is {grid} or
/// {cells, kinds} (the cells redrawn since the last one), copied out of the module's memory.
function batchingSink(post) {
  let batch = [];
  return {
    frame: () => batch.push({ type: 'frame' }),
    column: (column) => batch.push({ type: 'column', column }),
    log: (line) => batch.push({ type: 'log', line }),
    start: (tableLine) => batch.push({ type: 'start', tableLine }),
    round: (tableLine) => batch.push({ type: 'round', tableLine }),
    progress: (round, step, views, totals) => {
      const map = {};
      for (const [name, view] of Object.entries(views))
        map[name] = view.slice();
      batch.push({ type: 'progress', round, step, map, totals });
      post(batch, Object.values(map).map((array) => array.buffer));
      batch = [];
    },
  };
}

// The run in progress: {run (a PageRun), roundsASecond (0: full pace), paused, steps (rounds
// still to play before it waits, while paused), begin, milliseconds (the time spent playing),
// due (whether a tick is scheduled)}.
let current = null;

// A macrotask without setTimeout's clamp of nested timers: full pace yields between batches of
// rounds so that the page's requests (a pause, a step, a new pace) are heard.
const channel = new MessageChannel();
channel.port1.onmessage = () => tick();

function schedule(delay) {
  if (current === null || current.due)
    return;
  current.due = true;
  if (delay > 0)
    setTimeout(tick, delay);
  else
    channel.port2.postMessage(null);
}

/// Plays what the pace asks for now: at full pace rounds for up to a paint's time, otherwise one
/// round, then shows it and waits for the next.
function tick() {
  const run = current;
  if (run === null)
    return;
  run.due = false;
  if (run.paused && run.steps === 0)
    return;
  const full = run.roundsASecond === 0 && !run.paused;
  const begin = performance.now();
  let more = true;
  do {
    more = run.run.playRound();
    if (run.paused)
      --run.steps;
  } while (more && full && performance.now() - begin < 15);
  const end = performance.now();
  run.milliseconds += end - begin;
  if (!more) {
    const grid = run.run.grid();
    run.run.delete();
    current = null;
    postMessage({ type: 'end', grid, milliseconds: run.milliseconds });
    return;
  }
  if (!full)
    run.run.show();
  if (run.paused) {
    if (run.steps > 0)
      schedule(0);
    else
      postMessage({ type: 'waiting' });
  } else {
    schedule(full ? 0 : Math.max(0, 1000 / run.roundsASecond - (performance.now() - begin)));
  }
}

function play(korvane, { selection, seed, roundsASecond, paused }) {
  postMessage({
    type: 'started',
    seed,
    command: korvane.repeatCommand(selection, seed),
    address: korvane.runAddress(selection, seed),
  });
  const sink = batchingSink((items, buffers) => postMessage({ type: 'batch', items }, buffers));
  current = {
    run: new korvane.PageRun(selection, seed, sink),
    roundsASecond,
    paused,
    steps: paused ? 1 : 0,
    milliseconds: 0,
    due: false,
  };
  schedule(0);
}

onmessage = async (event) => {
  const korvane = await model;
  const request = event.data;
  switch (request.type) {
  case 'address':
    postMessage({ type: 'address', ...korvane.readAddress(request.pairs) });
    break;
  case 'population': {
    const { grid: view, size, cellPixels, totals } =
        korvane.newPopulation(request.selection, request.seed);
    const grid = view.slice();
    postMessage({ type: 'population', grid, size, cellPixels, totals }, [grid.buffer]);
    break;
  }
  case 'warmUp':
    korvane.warmUp(batchingSink(() => {}));
    break;
  case 'play':
    play(korvane, request);
    break;
  case 'set':
    postMessage({ type: 'set', keyword: request.keyword,
                  ...korvane.setControl(request.selection, request.keyword, request.text) });
    break;
  case 'controls':
    postMessage({ type: 'controls', texts: korvane.controlTexts(request.selection) });
    break;
  // The pace of the run in progress; any of these before its 'started' is for no run.
  case 'pace':
    if (current !== null) {
      current.roundsASecond = request.roundsASecond;
      schedule(0);
    }
    break;
  case 'pause':
    if (current !== null) {
      current.paused = true;
      current.steps = 0;
      current.run.show();
      postMessage({ type: 'waiting' });
    }
    break;
  case 'step':
    if (current !== null && current.paused) {
      current.steps += 1;
      schedule(0);
    } else if (current !== null) {
      current.paused = true;
      current.steps = 1;
    }
    break;
  case 'go':
    if (current !== null) {
      current.paused = false;
      current.steps = 0;
      schedule(0);
    }
    break;
  }
};

model.then((korvane) => postMessage({
  type: 'ready',
  groups: korvane.optionGroups(),
  worldControls: korvane.worldControls(),
  paces: korvane.paceTable(),
  tableHeader: korvane.roundTableHeader(),
  layout: korvane.pictureLayout(),
}), (error) => postMessage({ type: 'failed', message: String(error) }));
