// Peer of the message benchmark: protobufjs decoding and encoding the tile message the benchmark
// wrote. Arguments: the protobufjs module's path, the repository root, the message file, then
// the schema files. Input lines "decode" and "encode" each answer the microseconds one run took
// (encode writes the message the last decode made).
import fs from 'fs';
import path from 'path';
import readline from 'readline';
import { createRequire } from 'module';

const require = createRequire(import.meta.url);
const protobuf = require(process.argv[2]);
const repoRoot = process.argv[3];
const bytes = fs.readFileSync(process.argv[4]);
const root = new protobuf.Root();
root.resolvePath = (origin, target) =>
  path.isAbsolute(target) ? target : path.join(repoRoot, target);
root.loadSync(process.argv.slice(5).map((s) => path.join(repoRoot, s)));
root.resolveAll();
const type = root.lookupType('krv.tvbc.ClientVectorTile');
let message = type.decode(bytes);
let sink = 0;
const lines = readline.createInterface({ input: process.stdin });
console.log('ready');
for await (const line of lines) {
  const start = process.hrtime.bigint();
  if (line === 'decode') {
    message = type.decode(bytes);
  } else {
    sink += type.encode(message).finish().length;
  }
  const end = process.hrtime.bigint();
  console.log(String(Number(end - start) / 1000));
}
if (sink < 0) console.error(sink);
