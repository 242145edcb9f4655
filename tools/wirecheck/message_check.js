// Independent encoder and decoder for the message tests: protobufjs reads the same schemas and
// encodes or decodes one message.
//
//   node message_check.js <repo root> <schema>... -- encode <type> <json>     -> hex bytes
//   node message_check.js <repo root> <schema>... -- roundtrip <type> <hex>   -> hex bytes
//   node message_check.js <repo root> <schema>... -- decode <type> <hex>      -> JSON
//
// JSON uses protobufjs's camel-case field names; 64-bit integers are strings, bytes base64.
'use strict';
const path = require('path');
const protobuf = require(path.join(__dirname, 'node_modules', 'protobufjs'));

const args = process.argv.slice(2);
const split = args.indexOf('--');
const repoRoot = args[0];
const schemas = args.slice(1, split);
const [command, typeName, input] = args.slice(split + 1);

const root = new protobuf.Root();
// Imports are written relative to the repository root.
root.resolvePath = (origin, target) =>
  path.isAbsolute(target) ? target : path.join(repoRoot, target);
root.loadSync(schemas.map((s) => path.join(repoRoot, s)));
// Without this, options such as packed are silently ignored.
root.resolveAll();
const type = root.lookupType(typeName);

const toObjectOptions = { longs: String, bytes: String, enums: Number, defaults: false };

if (command === 'encode') {
  const message = type.fromObject(JSON.parse(input));
  process.stdout.write(Buffer.from(type.encode(message).finish()).toString('hex'));
} else if (command === 'roundtrip') {
  const message = type.decode(Buffer.from(input, 'hex'));
  const copy = type.fromObject(type.toObject(message, toObjectOptions));
  process.stdout.write(Buffer.from(type.encode(copy).finish()).toString('hex'));
} else if (command === 'decode') {
  const message = type.decode(Buffer.from(input, 'hex'));
  process.stdout.write(JSON.stringify(type.toObject(message, toObjectOptions)));
} else {
  process.stderr.write('unknown command ' + command + '\n');
  process.exit(2);
}
