// The page's worker: the model (korvane_model.js and its .wasm) runs here, so that a run never
// holds up the page. It answers the page's requests in the order they come; during a run it posts
// what the run draws and writes as it goes (see web/korvane_web.cpp), then 'end'. A run cannot be
// interrupted from inside: the page stops one by ending this worker.
//
// Requests: {type: 'address', pairs}, {type: 'population', selection},
// {type: 'play', selection, seed (null: drawn here)}.
// Posts: 'ready', 'address', 'population', and for a run 'started', then 'frame', 'column',
// 'log', 'progress' and 'round' as the run makes them, and 'end'.

importScripts('korvane_model.js');

const model = createKorvane();

function play(korvane, { selection, seed }) {
  const runSeed = seed ?? korvane.drawSeed();
  postMessage({
    type: 'started',
    seed: runSeed,
    command: korvane.repeatCommand(selection, runSeed),
    address: korvane.runAddress(selection, runSeed),
  });
  const sink = {
    frame: () => postMessage({ type: 'frame' }),
    column: (iRound, totals, prevTotals) =>
      postMessage({ type: 'column', iRound, totals, prevTotals }),
    log: (line) => postMessage({ type: 'log', line }),
    progress: (round, step, view) => {
      const grid = view.slice();
      postMessage({ type: 'progress', round, step, grid }, [grid.buffer]);
    },
    round: (tableLine) => postMessage({ type: 'round', tableLine }),
  };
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
    const grid = korvane.newPopulation(request.selection).slice();
    postMessage({ type: 'population', grid }, [grid.buffer]);
    break;
  }
  case 'play':
    play(korvane, request);
    break;
  }
};

model.then((korvane) => {
  postMessage({
    type: 'ready',
    groups: korvane.optionGroups(),
    tableHeader: korvane.roundTableHeader(),
  });
  // After the page's first requests, which are queued behind this: see warmUp in the glue.
  setTimeout(() => {
    const begin = performance.now();
    korvane.warmUp();
    postMessage({ type: 'warm', milliseconds: performance.now() - begin });
  }, 0);
}, (error) => postMessage({ type: 'failed', message: String(error) }));
