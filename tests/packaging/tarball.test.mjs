// quillet-<version>-linux-<arch>.tar.gz, for a machine where the user is not root: one folder
// holding the tree of `make install` (the program stripped, as in the packages), and the program
// run from the unpacked folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { baseEnv } from '../e2e/lib/quillet.mjs';
import {
  assertSearchesLikeTheTestBuild,
  listFiles,
  makePackage,
  rpmArchitecture,
  runProgram,
  runTool,
} from './lib.mjs';

const build = process.env.QUILLET_BUILD_DIR;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-tarball-'));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const unpacked = path.join(tmp, 'unpacked');
const prefix = path.join(tmp, 'prefix');
let tarball;
let folder;
let arch;
before(() => {
  assert.ok(build, 'QUILLET_BUILD_DIR must name the release build');
  arch = rpmArchitecture(path.join(build, 'quillet'));
  tarball = makePackage(build, 'TGZ', path.join(tmp, 'out'), '.tar.gz');
  folder = path.basename(tarball, '.tar.gz');
  fs.mkdirSync(unpacked);
  runTool('tar', ['-xzf', tarball, '-C', unpacked]);
  runTool('cmake', ['--install', build, '--prefix', prefix, '--strip']);
});

test('one folder named after the archive, with the same files as make install', () => {
  assert.match(path.basename(tarball), new RegExp(`^quillet-\\d+\\.\\d+\\.\\d+-linux-${arch}\\.tar\\.gz$`));
  assert.deepEqual(fs.readdirSync(unpacked), [folder]);
  const files = listFiles(path.join(unpacked, folder));
  assert.deepEqual(files, listFiles(prefix));
  assert.ok(files.includes('bin/quillet') && files.includes('share/man/man1/quillet.1.gz'));
  for (const file of files) {
    const a = fs.readFileSync(path.join(unpacked, folder, file));
    assert.ok(a.equals(fs.readFileSync(path.join(prefix, file))), file);
  }
  assert.ok(fs.statSync(path.join(unpacked, folder, 'bin/quillet')).mode & 0o111);
});

test('the unpacked program runs where it lies and searches a table', async () => {
  const program = path.join(unpacked, folder, 'bin/quillet');
  const r = runProgram(program, ['help', 'contacts'], { env: baseEnv({ HOME: tmp }) });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /^Usage:\n {2}quillet contacts \[flags\]\n/m);
  await assertSearchesLikeTheTestBuild(program);
});
