// Validates data packages with Frictionless Data's own library (the npm package datapackage):
// each descriptor against the tabular data package profile, then every row of each of its
// resources read and cast to its schema (types, required fields, the primary key). Prints one
// line per resource, "NAME: N rows", or what is wrong, and exits 1 if anything is.
//
//   NODE_PATH=.../node_modules node validate.js DESCRIPTOR...
'use strict';
const { Package } = require('datapackage');

async function check(path) {
  const problems = [];
  const pkg = await Package.load(path);
  if (!pkg.valid)
    problems.push(...pkg.errors.map((error) => `${path}: ${error.message}`));
  for (const resource of pkg.resources) {
    try {
      const rows = await resource.read({ cast: true });
      console.log(`${path}: ${resource.name}: ${rows.length} rows`);
    } catch (error) {
      const errors = error.errors && error.errors.length ? error.errors : [error];
      problems.push(...errors.map((e) => `${path}: ${resource.name}: ${e.message}`));
    }
  }
  return problems;
}

(async () => {
  const problems = [];
  for (const path of process.argv.slice(2))
    problems.push(...await check(path));
  for (const problem of problems)
    console.log(`invalid: ${problem}`);
  process.exit(problems.length ? 1 : 0);
})().catch((error) => {
  console.log(`invalid: ${error.message}`);
  process.exit(1);
});
