// The Windows program writes the same bytes as the Linux one: help texts, completion scripts,
// completion answers and command-line errors, with the same exit statuses. Both run here side
// by side with the same arguments, in an empty home directory. So does a copy of the Windows
// program whose manifest leaves out the UTF-8 code page, as Windows before 10 1903 runs it:
// non-ASCII arguments and environment values must reach it intact all the same.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { baseEnv, run, stripLogPrefixes } from '../e2e/lib/quillet.mjs';

const linuxBin = process.env.QUILLET_LINUX_BIN;
const legacyCodePageBin = process.env.QUILLET_LEGACY_CODE_PAGE_BIN;
const home = mkdtempSync(join(tmpdir(), 'quillet-same-bytes-'));
after(() => rmSync(home, { recursive: true, force: true }));

const SHELLS = ['bash', 'zsh', 'fish', 'powershell'];
const CASES = [
  [],
  ['--help'],
  ['-h'],
  ['help'],
  ['help', 'contacts'],
  ['help', 'completion', 'zsh'],
  ['help', 'nosuch', 'wörds'],
  ['contacts', '--help'],
  ['completion'],
  ['completion', '--help'],
  ...SHELLS.map((shell) => ['completion', shell]),
  ...SHELLS.map((shell) => ['completion', shell, '--no-descriptions']),
  ...SHELLS.map((shell) => ['completion', shell, '--help']),
  ['completion', 'tcsh'],
  ['completion', 'bash', 'extra'],
  ['__complete', ''],
  ['__complete', 'co'],
  ['__complete', 'contacts', '-'],
  ['__completeNoDesc', 'completion', ''],
  ['__complete', 'contacts', '--account', ''],
  ['contact'],
  ['contacts', '--nosuch=1'],
  ['contacts', '-x'],
  ['contacts', '--account'],
  ['contacts', '--add=maybe'],
  ['contacts', '-s', 'a"b', '-s', 'é'],
  ['contacts'],
  ['contacts', '--add', '-a', '12345', '-o', 'x@example.com'],
  ['contacts', '--remove', '--account=123456789012'],
  ['--config'],
  ['-t=maybe'],
  // Letters outside every single-byte code page, and one beyond the Basic Multilingual Plane.
  ['help', 'łódź', '日本語', '🙂'],
  ['contacts', '--add', '-a', '123456789012', '-o', 'ärger@example.com', '-t', 'łukasz@example.com'],
];

// A profile named in the environment; no shared file is found, and the error names both.
const ENV_CASES = [
  {
    args: ['contacts', '--search', 'x'],
    env: {
      AWS_PROFILE: 'jérôme-łódź-日本',
      AWS_CONFIG_FILE: 'no-such-config-ü',
      AWS_SHARED_CREDENTIALS_FILE: 'no-such-credentials',
    },
  },
];

function linuxRun(args, env = {}) {
  const r = spawnSync(linuxBin, args, {
    env: baseEnv({ HOME: home, ...env }),
    encoding: 'utf8',
    timeout: 60000,
  });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

function assertSameAsLinux(args, env, program) {
  const linux = linuxRun(args, env);
  const windows = run(args, { env: baseEnv({ HOME: home, ...env }), program });
  const label = `${program ?? 'quillet.exe'} ${JSON.stringify(args)}`;
  assert.equal(windows.status, linux.status, label);
  assert.equal(windows.stdout, linux.stdout, label);
  assert.equal(stripLogPrefixes(windows.stderr), stripLogPrefixes(linux.stderr), label);
}

test('help, completion and command-line errors are byte for byte the Linux ones', {
  skip: !linuxBin && 'QUILLET_LINUX_BIN names no Linux build',
}, () => {
  for (const args of CASES) assertSameAsLinux(args, {});
  for (const { args, env } of ENV_CASES) assertSameAsLinux(args, env);
});

test('without the UTF-8 code page of the manifest, arguments and environment stay intact', {
  skip: (!linuxBin && 'QUILLET_LINUX_BIN names no Linux build') ||
    (!legacyCodePageBin && 'QUILLET_LEGACY_CODE_PAGE_BIN names no such copy'),
}, () => {
  for (const args of CASES) assertSameAsLinux(args, {}, legacyCodePageBin);
  for (const { args, env } of ENV_CASES) assertSameAsLinux(args, env, legacyCodePageBin);
});
