// `cmake --install` of the build under test into a temporary prefix: the files it puts there,
// each completion script found by its shell where the shell looks for vendor completions, and
// the manual page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { gunzipSync } from 'node:zlib';
import { baseEnv } from '../e2e/lib/quillet.mjs';
import { listFiles, runTool } from './lib.mjs';

const build = process.env.QUILLET_BUILD_DIR;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-install-'));
const prefix = path.join(tmp, 'prefix');
const home = path.join(tmp, 'home');
fs.mkdirSync(home);
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const installed = path.join(prefix, 'bin', 'quillet');
const SCRIPTS = {
  bash: 'share/bash-completion/completions/quillet',
  zsh: 'share/zsh/vendor-completions/_quillet',
  fish: 'share/fish/vendor_completions.d/quillet.fish',
};
const MAN_PAGE = 'share/man/man1/quillet.1.gz';
// A shell with the installed program on PATH and nothing of the caller's own configuration.
const env = baseEnv({
  HOME: home,
  PATH: `${path.join(prefix, 'bin')}:${process.env.PATH}`,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_DATA_HOME: path.join(home, '.local/share'),
  TERM: 'dumb',
});

before(() => {
  assert.ok(build, 'QUILLET_BUILD_DIR must name the build to install');
  runTool('cmake', ['--install', build, '--prefix', prefix]);
});

test('installs the program, the bash, zsh and fish completion scripts and the manual page', () => {
  assert.deepEqual(listFiles(prefix), ['bin/quillet', MAN_PAGE, ...Object.values(SCRIPTS)].sort());
  assert.ok(fs.statSync(installed).mode & 0o111, 'bin/quillet is executable');
  const r = spawnSync(installed, ['help', 'contacts'], { env, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /^Usage:\n {2}quillet contacts \[flags\]\n/m);
});

test('each completion script is the one the installed program writes for its shell', () => {
  for (const [shell, file] of Object.entries(SCRIPTS)) {
    const r = spawnSync(installed, ['completion', shell], { env, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(fs.readFileSync(path.join(prefix, file), 'utf8'), r.stdout, shell);
  }
});

test('bash-completion loads the installed script when quillet is first completed', () => {
  // The prefix's share directory is one of XDG_DATA_DIRS, as /usr/local/share and /usr/share
  // are by default.
  const driver = `
    source /usr/share/bash-completion/bash_completion || exit 2
    complete -p quillet >/dev/null 2>&1 && { echo "registered too early"; exit 3; }
    __load_completion quillet || exit 4
    registration=$(complete -p quillet) || exit 5
    fn=\${registration#*-F }; fn=\${fn%% *}
    COMP_LINE='quillet co'; COMP_POINT=\${#COMP_LINE}
    COMP_WORDS=(quillet co); COMP_CWORD=1; COMPREPLY=()
    "$fn" quillet co quillet
    printf '%s\\n' "\${COMPREPLY[@]%% *}"`;
  const out = runTool('bash', ['--norc', '--noprofile', '-c', driver], {
    env: { ...env, XDG_DATA_DIRS: `${path.join(prefix, 'share')}:/usr/share` },
  });
  assert.deepEqual(out.trim().split('\n').sort(), ['completion', 'contacts']);
});

test('zsh finds _quillet in the vendor-completions directory', () => {
  const driver = `
    fpath=(${path.join(prefix, 'share/zsh/vendor-completions')} $fpath)
    autoload -Uz compinit && compinit -u -D
    print -r -- $_comps[quillet]`;
  assert.equal(runTool('zsh', ['-f', '-c', driver], { env }).trim(), '_quillet');
});

test('fish finds quillet.fish in the vendor completions of its data directories', () => {
  const out = runTool('fish', ['-c', 'complete -C "quillet co"'], {
    env: { ...env, XDG_DATA_DIRS: `${path.join(prefix, 'share')}:/usr/share` },
  });
  const names = out.trim().split('\n').map((line) => line.split('\t')[0]);
  assert.deepEqual(names.sort(), ['completion', 'contacts']);
});

test('the manual page is compressed, filled in and renders without warnings', () => {
  const text = gunzipSync(fs.readFileSync(path.join(prefix, MAN_PAGE))).toString('utf8');
  assert.doesNotMatch(text, /@[A-Z_]+@/, 'every build setting is filled in');
  const check = spawnSync('groff', ['-man', '-ww', '-z'], { input: text, encoding: 'utf8' });
  assert.equal(check.status, 0);
  assert.equal(check.stderr, '');
  const rendered = runTool('groff', ['-man', '-Tutf8', '-P-cbou'], { input: text });
  for (const section of ['NAME', 'SYNOPSIS', 'DESCRIPTION', 'OPTIONS', 'FILES', 'ENVIRONMENT',
    'EXIT STATUS', 'EXAMPLES']) {
    assert.match(rendered, new RegExp(`^${section}$`, 'm'), section);
  }
});
