'use strict';
// Independent wire-format check for the protocol-buffer runtime tests. Reads a JSON array of
// requests on standard input and writes a JSON array of answers on standard output:
//   {"op": "encode", "value": {...}}  -> {"hex": "..."}     (the bytes of a WireRow)
//   {"op": "decode", "hex": "..."}    -> {"value": {...}}   (64-bit integers as strings,
//                                                            bytes as base64)
const fs = require('fs');
const path = require('path');
const protobuf = require(path.join(__dirname, 'node_modules', 'protobufjs'));

const schema = `
syntax = "proto2";
message WireRow {
  optional int32 i32 = 1;
  optional int64 i64 = 2;
  optional uint32 u32 = 3;
  optional uint64 u64 = 4;
  optional sint32 s32 = 5;
  optional sint64 s64 = 6;
  optional fixed32 f32 = 7;
  optional fixed64 f64 = 8;
  optional sfixed32 sf32 = 9;
  optional sfixed64 sf64 = 10;
  optional float fl = 11;
  optional double db = 12;
  optional bool b = 13;
  optional string str = 14;
  optional bytes by = 15;
  optional Kind en = 16;
  repeated int32 pi32 = 17 [packed = true];
  repeated sint64 ps64 = 18 [packed = true];
  repeated double pdb = 19 [packed = true];
  repeated fixed32 pf32 = 20 [packed = true];
  repeated bool pb = 21 [packed = true];
  repeated uint64 pu64 = 22 [packed = true];
  repeated float pfl = 23 [packed = true];
  repeated sint32 ps32 = 24 [packed = true];
}
enum Kind {
  KIND_ZERO = 0;
  KIND_MINUS = -1;
  KIND_BIG = 300;
}
`;

const root = protobuf.parse(schema).root;
// Without resolving, field options such as packed are silently ignored.
root.resolveAll();
const WireRow = root.lookupType('WireRow');

const requests = JSON.parse(fs.readFileSync(0, 'utf8'));
const answers = requests.map((request) => {
  if (request.op === 'encode') {
    const message = WireRow.fromObject(request.value);
    return { hex: Buffer.from(WireRow.encode(message).finish()).toString('hex') };
  }
  if (request.op === 'decode') {
    const message = WireRow.decode(Buffer.from(request.hex, 'hex'));
    return {
      value: WireRow.toObject(message, { longs: String, enums: Number, bytes: String }),
    };
  }
  throw new Error('unknown op ' + request.op);
});
process.stdout.write(JSON.stringify(answers));
