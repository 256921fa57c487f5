// The Debian package that CPack's DEB generator makes of the release build: its files, its
// control fields, a Depends that names the package of every library the program loads,
// lintian's verdict, apt's resolution of its dependencies, and the packaged program itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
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
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-package-'));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

let deb;
const root = path.join(tmp, 'root');
before(() => {
  assert.ok(build, 'QUILLET_BUILD_DIR must name the release build');
  deb = makePackage(build, 'DEB', path.join(tmp, 'out'), '.deb');
  runTool('dpkg-deb', ['-x', deb, root]);
});

const field = (name) => runTool('dpkg-deb', ['-f', deb, name]).trim();
// Package names of a relation field, without versions or alternatives.
const names = (relations) => relations.split(',').map((r) => r.trim().split(/[\s(|]/)[0]);

// The Debian packages that hold the shared libraries of sonames, as they lie in the multiarch
// folders of the package's architecture (a machine with arm64 beside amd64 has both): a map from
// soname to package name.
function packagesOfLibraries(sonames) {
  const arch = rpmArchitecture(path.join(build, 'quillet'));
  const folders = [`/lib/${arch}-linux-gnu`, `/usr/lib/${arch}-linux-gnu`];
  const files = new Map();
  for (const soname of sonames) {
    const file = folders.map((folder) => path.join(folder, soname)).find((f) => fs.existsSync(f));
    assert.ok(file, `${soname} is in none of ${folders.join(', ')}`);
    files.set(soname, file);
  }
  // dpkg may know a file under /lib or under /usr/lib; ask for both forms at once.
  const other = (file) => (file.startsWith('/usr/') ? file.slice(4) : `/usr${file}`);
  const asked = [...files.values()].flatMap((file) => [file, other(file)]);
  const answer = spawnSync('dpkg', ['-S', ...asked], { encoding: 'utf8' }).stdout;
  const owner = new Map();
  for (const line of answer.split('\n')) {
    const m = /^([^:,\s]+)(?::[^:\s]+)?: (.+)$/.exec(line);
    if (m) owner.set(m[2], m[1]);
  }
  const packages = new Map();
  for (const [soname, file] of files) {
    const pkg = owner.get(file) ?? owner.get(other(file));
    assert.ok(pkg, `no package holds ${file}`);
    packages.set(soname, pkg);
  }
  return packages;
}

test('the package installs the program, its completion scripts, manual page and documents', () => {
  assert.deepEqual(listFiles(root), [
    'usr/bin/quillet',
    'usr/share/bash-completion/completions/quillet',
    'usr/share/doc/quillet/changelog.gz',
    'usr/share/doc/quillet/copyright',
    'usr/share/fish/vendor_completions.d/quillet.fish',
    'usr/share/man/man1/quillet.1.gz',
    'usr/share/zsh/vendor-completions/_quillet',
  ]);
  const r = runProgram(path.join(root, 'usr/bin/quillet'), ['--help'], {
    env: baseEnv({ HOME: tmp }),
  });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /^ {2}-h, --help +help for quillet$/m);
});

test('control fields', () => {
  assert.equal(field('Package'), 'quillet');
  assert.match(field('Version'), /^\d+\.\d+\.\d+$/);
  // The architecture the program was built for, whatever the build machine's.
  const arch = { x86_64: 'amd64', aarch64: 'arm64' }[rpmArchitecture(path.join(build, 'quillet'))];
  assert.equal(field('Architecture'), arch);
  assert.match(path.basename(deb), new RegExp(`^quillet_\\d+\\.\\d+\\.\\d+_${arch}\\.deb$`));
  assert.match(field('Maintainer'), /<[^<>@\s]+@[^<>@\s]+>$/);
  assert.ok(field('Description').startsWith('search and change the contacts of AWS accounts'));
  assert.deepEqual(names(field('Recommends')), ['bash-completion', 'ca-certificates']);
});

test('Depends names the packages of libc, libgcc_s and libcurl, nothing else', () => {
  const dynamic = runTool('readelf', ['-d', path.join(root, 'usr/bin/quillet')]);
  const needed = [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
  assert.ok(needed.includes('libc.so.6'), needed.join(' '));
  const packages = packagesOfLibraries(needed);
  assert.deepEqual([...new Set(packages.values())].sort(), ['libc6', 'libgcc-s1'],
    JSON.stringify([...packages]));
  // libcurl is opened when the first request is made, so it is in no NEEDED entry.
  const [curl] = packagesOfLibraries(['libcurl.so.4']).values();
  assert.deepEqual(names(field('Depends')).sort(), ['libc6', 'libgcc-s1', curl].sort());
  assert.match(field('Depends'), /libcurl4 \(>= \d+\.\d+/);
});

test('the packaged program is stripped and reads no test hook', () => {
  const program = path.join(root, 'usr/bin/quillet');
  const sections = runTool('readelf', ['-SW', program]);
  assert.doesNotMatch(sections, /\s\.(symtab|debug_\w+)\s/);
  const bytes = fs.readFileSync(program);
  assert.ok(!bytes.includes('QUILLET_TEST_STALL_GUARD'), 'the stall guard hook is compiled in');
});

test('lintian finds nothing to report', () => {
  const r = spawnSync('lintian', ['--fail-on', 'error,warning', deb], { encoding: 'utf8' });
  assert.equal(r.error, undefined);
  assert.equal(r.stdout, '');
  assert.equal(r.status, 0, r.stderr);
});

test('apt resolves the dependencies of the package', () => {
  const out = runTool('apt-get', ['install', '--simulate', '--no-install-recommends', deb], {
    env: { ...process.env, LANG: 'C' },
  });
  assert.match(out, /^Inst quillet(:arm64)? \(/m);
  assert.match(out, /^Conf quillet(:arm64)? \(/m);
});

test('the packaged program searches a local table with the same bytes as the test build', () =>
  assertSearchesLikeTheTestBuild(path.join(root, 'usr/bin/quillet')));
