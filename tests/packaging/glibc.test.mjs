// The release program starts on systems with glibc 2.34 (Amazon Linux 2023, RHEL 9, Ubuntu
// 22.04): cmake/check_glibc.cmake finds no symbol version above GLIBC_2.34 and no library loaded
// at start but the C library, its loader and libgcc_s. The check itself is tried on small
// programs that break each rule.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { runTool } from './lib.mjs';

const build = process.env.QUILLET_BUILD_DIR;
const source = process.env.QUILLET_SOURCE_DIR;
const readelf = process.env.QUILLET_READELF || 'readelf';
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-glibc-'));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

function check(program) {
  const script = path.join(source, 'cmake/check_glibc.cmake');
  return spawnSync('cmake', [`-DPROGRAM=${program}`, `-DREADELF=${readelf}`, '-P', script], {
    encoding: 'utf8',
  });
}

test('the release program needs nothing above GLIBC_2.34 and loads libc and libgcc_s alone', () => {
  const program = path.join(build, 'quillet');
  const r = check(program);
  assert.equal(r.status, 0, r.stdout + r.stderr);
  const needed = runTool(readelf, ['--wide', '--dynamic', program]);
  const libraries = [...needed.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
  assert.deepEqual(libraries.filter((l) => !l.startsWith('ld-linux')).sort(),
    ['libc.so.6', 'libgcc_s.so.1']);
  // The libraries of a request are opened by name at the first one.
  const bytes = fs.readFileSync(program);
  for (const name of ['libcurl.so.4', 'libcrypto.so.3']) assert.ok(bytes.includes(name), name);
});

test('the check refuses a newer symbol version and a library loaded at start', () => {
  const cases = [
    // arc4random came with glibc 2.36.
    ['arc4random', '#include <stdlib.h>\nint main(void) { return (int)(arc4random() & 1); }\n',
      [], /needs GLIBC_2\.36, above GLIBC_2\.34/],
    // Packed relative relocations need GLIBC_ABI_DT_RELR, which came with glibc 2.36 too.
    ['relr', 'static int x; int *p[] = {&x, &x, &x};\nint main(void) { return *p[0]; }\n',
      ['-fPIE', '-pie', '-Wl,-z,pack-relative-relocs'], /needs GLIBC_ABI_DT_RELR, above GLIBC_2\.34/],
    ['zlib', '#include <zlib.h>\nint main(void) { return zlibVersion()[0] == 0; }\n',
      ['-lz'], /loads libz\.so\.1 at start/],
    ['plain', 'int main(void) { return 0; }\n', [], null],
  ];
  for (const [name, code, libraries, refusal] of cases) {
    const program = path.join(tmp, name);
    runTool('cc', ['-x', 'c', '-', '-o', program, ...libraries], { input: code });
    const r = check(program);
    if (refusal) {
      assert.notEqual(r.status, 0, name);
      assert.match(r.stderr, refusal, name);
    } else {
      assert.equal(r.status, 0, `${name}: ${r.stderr}`);
    }
  }
});
