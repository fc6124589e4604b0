// The page's worker: the model (korvane_model.js and its .wasm) runs here, so that a run never
// holds up the page. It answers the page's requests in the order they come; during a run it posts
// what the run draws and writes as it goes (see web/korvane_web.cpp), then 'end'. A run cannot be
// interrupted from inside: the page stops one by ending this worker.
//
// Requests: {type: 'address', pairs}, {type: 'population', selection}, {type: 'warmUp'} (plays
// the first steps of a few runs, see WarmUp in web/korvane_web.cpp, and posts nothing),
// {type: 'play', selection, seed (null: drawn here)}; a selection is {indices, others, world}
// as 'address' gave it, its indices as the page's groups stand.
// Posts: 'ready' (the option groups, the rounds table's header and the pictures' layout),
// 'address', 'population' (its grid, the world's size and the side of its cells on the map), and
// for a run 'started', then batches of 'frame', 'column', 'log', 'start' (the rounds table's
// round 0), 'round' and 'progress' in the order the run makes them (a progress's map is the whole grid or the cells redrawn since the
// last progress: the page applies every one, in order), and 'end'.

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
    progress: (round, step, views) => {
      const map = {};
      for (const [name, view] of Object.entries(views))
        map[name] = view.slice();
      batch.push({ type: 'progress', round, step, map });
      post(batch, Object.values(map).map((array) => array.buffer));
      batch = [];
    },
  };
}

function play(korvane, { selection, seed }) {
  const runSeed = seed ?? korvane.drawSeed();
  postMessage({
    type: 'started',
    seed: runSeed,
    command: korvane.repeatCommand(selection, runSeed),
    address: korvane.runAddress(selection, runSeed),
  });
  const sink = batchingSink((items, buffers) => postMessage({ type: 'batch', items }, buffers));
  const begin = performance.now();
  const result = korvane.play(selection, runSeed, sink);
  postMessage({ type: 'end', grid: result.grid, milliseconds: performance.now() - begin });
}

onmessage = async (event) => {
  const korvane = await model;
  const request = event.data;
  switch (request.type) {
  case 'address':
    postMessage({ type: 'address', ...korvane.readAddress(request.pairs) });
    break;
  case 'population': {
    const { grid: view, size, cellPixels } = korvane.newPopulation(request.selection);
    const grid = view.slice();
    postMessage({ type: 'population', grid, size, cellPixels }, [grid.buffer]);
    break;
  }
  case 'warmUp':
    korvane.warmUp(batchingSink(() => {}));
    break;
  case 'play':
    play(korvane, request);
    break;
  }
};

model.then((korvane) => postMessage({
  type: 'ready',
  groups: korvane.optionGroups(),
  tableHeader: korvane.roundTableHeader(),
  layout: korvane.pictureLayout(),
}), (error) => postMessage({ type: 'failed', message: String(error) }));
