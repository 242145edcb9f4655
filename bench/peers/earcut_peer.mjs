// Peer of the triangulation benchmark: earcut over the rings the benchmark wrote. Arguments:
// the earcut module's path and the rings file. Each input line names a case; the answer is the
// microseconds one pass over all its polygons took.
import fs from 'fs';
import readline from 'readline';
import { pathToFileURL } from 'url';

const earcut = (await import(pathToFileURL(process.argv[2]).href)).default;
const cases = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
let sink = 0;
const lines = readline.createInterface({ input: process.stdin });
console.log('ready');
for await (const line of lines) {
  const polygons = cases[Number(line)];
  const start = process.hrtime.bigint();
  for (const p of polygons) sink += earcut(p.coords, p.holes.length ? p.holes : undefined).length;
  const end = process.hrtime.bigint();
  console.log(String(Number(end - start) / 1000));
}
if (sink < 0) console.error(sink);
