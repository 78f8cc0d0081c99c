#!/usr/bin/env node
// Runs the Khronos glTF validator (installed by scripts/setup) on one .gltf or
// .glb file with its external buffers and images; prints every issue and
// fails on any error or warning.
//   node scripts/validate_gltf.js <model.gltf>
'use strict';
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..');
const validator = require(path.join(root, 'build/tools/gltf-validator/node_modules/gltf-validator'));

async function main() {
  const file = process.argv[2];
  if (!file) throw new Error('usage: validate_gltf.js <model.gltf|model.glb>');
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))).then((d) => new Uint8Array(d)),
  });
  const issues = report.issues;
  for (const m of issues.messages) {
    const severity = ['error', 'warning', 'info', 'hint'][m.severity] || m.severity;
    console.log(`${severity}: ${m.code} at ${m.pointer || '-'}: ${m.message}`);
  }
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  return issues.numErrors === 0 && issues.numWarnings === 0;
}

main().then((clean) => process.exit(clean ? 0 : 1), (error) => {
  console.error(`validate_gltf: ${error.message || error}`);
  process.exit(2);
});
