// The RPM that CPack's RPM generator makes of the release build, for Amazon Linux, RHEL and
// Fedora: its name and architecture, its files, the capabilities it requires (the linked
// libraries found by rpmbuild, the ones opened at run time declared by their sonames),
// rpmlint's verdict, and the program installed from it into a scratch root.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { baseEnv } from '../e2e/lib/quillet.mjs';
import {
  assertSearchesLikeTheTestBuild,
  makePackage,
  rpmArchitecture,
  runProgram,
  runTool,
} from './lib.mjs';

const build = process.env.QUILLET_BUILD_DIR;
const source = process.env.QUILLET_SOURCE_DIR;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-rpm-'));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const root = path.join(tmp, 'root');
const installed = path.join(root, 'usr/bin/quillet');
let rpm;
let arch;
before(() => {
  assert.ok(build, 'QUILLET_BUILD_DIR must name the release build');
  arch = rpmArchitecture(path.join(build, 'quillet'));
  rpm = makePackage(build, 'RPM', path.join(tmp, 'out'), '.rpm');
});

const query = (...args) => runTool('rpm', ['-qp', ...args, rpm]);

test('name, version and architecture of the program inside', () => {
  assert.match(path.basename(rpm), new RegExp(`^quillet-\\d+\\.\\d+\\.\\d+-1\\.${arch}\\.rpm$`));
  assert.equal(query('--queryformat', '%{NAME} %{ARCH}'), `quillet ${arch}`);
});

test('holds the program, completion scripts, manual page and documents, no system folder', () => {
  assert.deepEqual(query('--list').trim().split('\n'), [
    '/usr/bin/quillet',
    '/usr/share/bash-completion/completions/quillet',
    '/usr/share/doc/quillet',
    '/usr/share/doc/quillet/changelog.gz',
    '/usr/share/doc/quillet/copyright',
    '/usr/share/fish/vendor_completions.d/quillet.fish',
    '/usr/share/man/man1/quillet.1.gz',
    '/usr/share/zsh/site-functions/_quillet',
  ]);
});

test('requires libc up to GLIBC_2.34, libgcc_s, and libcurl 4 and libcrypto 3 by soname', () => {
  const marker = '(64bit)';
  const requires = query('--requires').trim().split('\n').map((line) => line.trim());
  for (const library of ['libcurl.so.4', 'libcrypto.so.3', 'libc.so.6', 'libgcc_s.so.1']) {
    assert.ok(requires.includes(`${library}()${marker}`), `${library} in ${requires.join(', ')}`);
  }
  for (const capability of requires) {
    if (/^(rpmlib\(|rtld\(GNU_HASH\)$)/.test(capability)) continue;
    const m = /^(libc\.so\.6|ld-linux[-\w]*\.so\.\d|libgcc_s\.so\.1|libcurl\.so\.4|libcrypto\.so\.3)\(([^)]*)\)\(64bit\)$/
      .exec(capability);
    assert.ok(m, `unexpected requirement ${capability}`);
    if (m[2].startsWith('GLIBC_')) {
      const glibc = /^GLIBC_2\.(\d+)(\.\d+)?$/.exec(m[2]);
      assert.ok(glibc && Number(glibc[1]) <= 34, capability);
    }
  }
});

test('rpmlint reports no error', () => {
  const config = path.join(source, 'cmake/rpm/rpmlint.toml');
  const r = spawnSync('rpmlint', ['--config', config, rpm], { encoding: 'utf8' });
  assert.equal(r.error, undefined);
  const summary = /(\d+) errors?, (\d+) warnings?/.exec(r.stdout);
  assert.ok(summary, r.stdout + r.stderr);
  assert.equal(summary[1], '0', r.stdout);
});

test('installs into an empty root, and the installed program runs and searches a table', async () => {
  runTool('rpm', ['--root', root, '--initdb']);
  // The scratch root holds no libraries, so the requirements cannot be met there; the package
  // of another architecture (aarch64, run under qemu-user) is installed all the same.
  const foreign = arch !== rpmArchitecture(process.execPath) ? ['--ignorearch'] : [];
  runTool('rpm', ['--root', root, '-i', '--nodeps', ...foreign, rpm]);
  assert.equal(runTool('rpm', ['--root', root, '-q', 'quillet']).trim(), query('--queryformat',
    '%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}'));
  const r = runProgram(installed, ['--help'], { env: baseEnv({ HOME: tmp }) });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /^ {2}-h, --help +help for quillet$/m);
  await assertSearchesLikeTheTestBuild(installed);
});
