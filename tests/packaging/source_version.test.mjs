// The choice of a Debian source version to build from (scripts/debian-source.sh), as
// scripts/bootstrap and scripts/windows-deps make it: the installed version while the archive
// has it, else the nearest one it has, in Debian's version order. apt-cache is a stand-in that
// lists the versions of a case.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { runTool } from './lib.mjs';

const script = path.resolve(import.meta.dirname, '../../scripts/debian-source.sh');

function nearest(wanted, listed) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-apt-cache-'));
  try {
    const lines = listed.map((v) => `Package: openssl\\nVersion: ${v}\\n`).join('\\n');
    fs.writeFileSync(path.join(dir, 'apt-cache'), `#!/bin/sh\nprintf '${lines}'\n`, { mode: 0o755 });
    const env = { ...process.env, PATH: `${dir}:${process.env.PATH}` };
    const call = `set -euo pipefail; source "${script}"; nearest_source_version openssl "$1"`;
    return runTool('bash', ['-c', call, 'bash', wanted], { env }).trim();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('the installed version while the archive has it, else the nearest one it has', () => {
  const rows = [
    ['3.0.19-1~deb12u2', ['3.0.17-1~deb12u2', '3.0.19-1~deb12u2', '3.0.22-1~deb12u2'], '3.0.19-1~deb12u2'],
    ['3.0.19-1~deb12u2', ['3.0.17-1~deb12u2', '3.0.22-1~deb12u2', '3.0.20-1~deb12u2'], '3.0.20-1~deb12u2'],
    ['3.0.19-1~deb12u2', ['3.0.17-1~deb12u2', '3.0.11-1~deb12u2'], '3.0.17-1~deb12u2'],
    // A tilde sorts before everything, also before the end of the version.
    ['3.0.19-1~deb12u2', ['3.0.19-1', '3.0.19-1~deb12u1', '3.0.20-1~deb12u1'], '3.0.19-1'],
    ['1:2.0-1', ['2.5-1', '1:2.1-1'], '1:2.1-1'],
    // No deb-src index: the installed version, which the fetch then reports missing.
    ['3.0.19-1~deb12u2', [], '3.0.19-1~deb12u2'],
  ];
  for (const [wanted, listed, want] of rows) {
    assert.equal(nearest(wanted, listed), want, `${wanted} among ${listed.join(' ')}`);
  }
});

// The download takes the nearest version whose files the mirror serves: apt-get is a stand-in
// that fails for the versions of `missing` and writes the .dsc of any other.
function downloaded(wanted, listed, missing) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-apt-get-'));
  try {
    const lines = listed.map((v) => `Package: openssl\\nVersion: ${v}\\n`).join('\\n');
    fs.writeFileSync(path.join(dir, 'apt-cache'), `#!/bin/sh\nprintf '${lines}'\n`, { mode: 0o755 });
    const refused = missing.map((v) => `openssl=${v}) exit 100 ;;`).join('\n  ');
    fs.writeFileSync(path.join(dir, 'apt-get'), `#!/bin/sh
case "$4" in
  ${refused}
esac
version=\${4#openssl=}
touch "openssl_\${version#*:}.dsc"
`, { mode: 0o755 });
    const env = { ...process.env, PATH: `${dir}:${process.env.PATH}` };
    const call = `set -euo pipefail; source "${script}"; download_source openssl "$1" "$2"`;
    return runTool('bash', ['-c', call, 'bash', wanted, path.join(dir, 'dl')], { env }).trim();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('the download takes the nearest version the mirror really serves', () => {
  const listed = ['3.0.17-1~deb12u2', '3.0.20-1~deb12u2', '3.0.22-1~deb12u2'];
  assert.equal(downloaded('3.0.22-1~deb12u2', listed, []), '3.0.22-1~deb12u2');
  assert.equal(downloaded('3.0.22-1~deb12u2', listed, ['3.0.22-1~deb12u2']), '3.0.20-1~deb12u2');
  assert.equal(
    downloaded('3.0.19-1~deb12u2', listed, ['3.0.20-1~deb12u2', '3.0.22-1~deb12u2']),
    '3.0.17-1~deb12u2',
  );
});
