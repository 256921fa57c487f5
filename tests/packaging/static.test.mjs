// The portable program needs nothing of the system but the kernel: no program interpreter, no
// needed library, and no name of a shared library it would open at run time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { runTool } from './lib.mjs';

const build = process.env.QUILLET_BUILD_DIR;
const readelf = process.env.QUILLET_READELF || 'readelf';

test('no interpreter, no needed library, no library opened by name', () => {
  assert.ok(build, 'QUILLET_BUILD_DIR must name the portable build');
  const program = path.join(build, 'quillet');
  const headers = runTool(readelf, ['--wide', '--program-headers', program]);
  assert.doesNotMatch(headers, /\bINTERP\b/);
  assert.match(headers, /\bLOAD\b/);
  const dynamic = runTool(readelf, ['--wide', '--dynamic', program]);
  assert.doesNotMatch(dynamic, /\(NEEDED\)/);
  const bytes = fs.readFileSync(program);
  for (const name of ['libcurl.so', 'libcrypto.so', 'libnss_']) {
    assert.ok(!bytes.includes(name), name);
  }
});
