// Shell completion in real shells. Each shell loads the script that the built binary writes,
// the way its help text tells users to, with the binary reachable as `quillet` on PATH, and
// completes a few command lines in a directory holding alpha.yaml, beta.txt and sub/.
//   bash: the registered function is called with COMP_WORDS/COMP_CWORD/COMP_LINE/COMP_POINT
//         set as bash sets them; a second test types into an interactive bash (readline).
//   zsh:  an interactive `zsh -f` with compinit runs in a pseudo-terminal (zsh/zpty); the
//         listing and the edited line are read back, for the sourced script and from $fpath.
//   fish: `complete -C` asks fish's own completion machinery.
//   PowerShell is not installed here: its script is checked for what it calls, and the
//   answers it reads are those of the request command, checked for every shell below.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { baseEnv, installCommand, run, windows } from './lib/quillet.mjs';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-completion-'));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));
const binDir = path.join(tmp, 'bin');
const work = path.join(tmp, 'work');
const home = path.join(tmp, 'home');
for (const dir of [binDir, work, path.join(work, 'sub'), home]) fs.mkdirSync(dir);
installCommand(binDir);
fs.writeFileSync(path.join(work, 'alpha.yaml'), 'a: 1\n');
fs.writeFileSync(path.join(work, 'beta.txt'), 'b\n');
// A configuration file in HOME: its notice must never reach a completion answer.
fs.writeFileSync(path.join(home, '.quillet.yaml'), 'setting: 1\n');
const env = baseEnv({ HOME: home, PATH: `${binDir}:${process.env.PATH}`, TERM: 'dumb' });

function shellPath(name) {
  const r = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
  return r.status === 0 ? r.stdout.trim() : null;
}
// The shells complete with the Linux binary; the Windows one answers the same request command.
function skipUnless(name) {
  if (windows) return `${name} completes with the Linux binary`;
  return shellPath(name) ? false : `${name} is not installed`;
}

function runShell(cmd, args, { input, timeout = 60000 } = {}) {
  const r = spawnSync(cmd, args, { cwd: work, env, input, encoding: 'utf8', timeout });
  if (r.error) throw r.error;
  assert.equal(r.status, 0, `${cmd} failed:\n${r.stderr}`);
  return r.stdout;
}

const ROOT = ['completion', 'contacts', 'help'];
const LONG = ['--account', '--add', '--config', '--help', '--owner-contacts', '--remove',
  '--search', '--technical-contacts'];
const LETTERS = ['-a', '-h', '-o', '-s', '-t'];
const FILES = ['alpha.yaml', 'beta.txt', 'sub'];
const DESCRIPTIONS = {
  completion: 'generate the autocompletion script for the specified shell',
  help: 'Help about any command',
  '--config': 'config file (default is $HOME/.quillet.yaml)',
  '-a': 'Search for accounts based on the account ID for the AWS account',
};
const sorted = (list) => [...list].sort();

// The command lines every shell completes, and the names expected (sorted).
const CASES = [
  { line: 'quillet ', want: ROOT },
  { line: 'quillet co', want: ['completion', 'contacts'] },
  { line: 'quillet contacts --', want: LONG },
  { line: 'quillet contacts -', want: [...LONG, ...LETTERS] },
  { line: 'quillet contacts --config ', want: FILES },
  { line: 'quillet help ', want: ROOT },
];

function checkDescriptions(shell, line, described) {
  for (const [name, text] of Object.entries(DESCRIPTIONS)) {
    if (name in described) assert.equal(described[name], text, `${shell} ${line}: ${name}`);
  }
  if ('contacts' in described) assert.equal(described.contacts, '', `${shell}: contacts`);
}

test('the request command answers with candidates and the directive line only', () => {
  const rows = [
    [['__complete', 'contacts', '--config', ''], ':4\n'],
    [['__complete', 'contacts', '--account', ''], ':2\n'],
    [['__complete', 'contacts', '--config=al'], ':4\n'],
    [['__completeNoDesc', ''], 'completion\ncontacts\nhelp\n:2\n'],
    [['__complete', 'contacts', '--con'], `--config\t${DESCRIPTIONS['--config']}\n:2\n`],
    [['__completeNoDesc', 'contacts', '-s', 'x', '-a', '1', '--a'], '--add\n:2\n'],
    [['__completeNoDesc', 'completion', ''], 'bash\nfish\npowershell\nzsh\n:2\n'],
    [['__completeNoDesc', 'nosuch', ''], ':2\n'],
  ];
  for (const [args, stdout] of rows) {
    const r = run(args, { env, cwd: work });
    assert.deepEqual(r, { status: 0, stdout, stderr: '' }, args.join(' '));
  }
});

test('each shell command tells how to load its script now and in every new shell', () => {
  const wants = {
    bash: ['source <(quillet completion bash)', '~/.bashrc', '/etc/bash_completion.d/quillet'],
    zsh: ['source <(quillet completion zsh)', 'compinit', '"${fpath[1]}/_quillet"'],
    fish: ['quillet completion fish | source', '~/.config/fish/completions/quillet.fish'],
    powershell: ['quillet completion powershell | Out-String | Invoke-Expression', '$PROFILE'],
  };
  for (const [shell, parts] of Object.entries(wants)) {
    const r = run(['completion', shell, '--help'], { env });
    assert.equal(r.status, 0, `${shell}: ${r.stderr}`);
    for (const part of parts) assert.ok(r.stdout.includes(part), `${shell}: ${part}`);
    assert.ok(r.stdout.includes('--no-descriptions'), shell);
  }
});

// ---- bash

// Calls the function registered for quillet as bash does while completing `line`, whose
// words are given as bash splits them (it also splits at "=").
function bashComplete(line, words, { flags = [], columns = 300 } = {}) {
  const driver = `
    COLUMNS=${columns}
    source <(quillet completion bash ${flags.join(' ')})
    registration=$(complete -p quillet) || exit 1
    fn=\${registration#*-F }; fn=\${fn%% *}
    opts=()
    compopt() { opts+=("$*"); }
    COMP_LINE=$1; COMP_POINT=\${#1}; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    "$fn" quillet "\${COMP_WORDS[COMP_CWORD]}" "\${COMP_WORDS[COMP_CWORD-1]}"
    printf 'reply:%s\\n' "\${COMPREPLY[@]}"
    printf 'compopt:%s\\n' "\${opts[@]}"`;
  const out = runShell('bash', ['--norc', '--noprofile', '-c', driver, 'bash', line, ...words]);
  const reply = [];
  const compopt = [];
  for (const l of out.split('\n')) {
    if (l.startsWith('reply:') && l.length > 6) reply.push(l.slice(6));
    if (l.startsWith('compopt:') && l.length > 8) compopt.push(l.slice(8));
  }
  return { reply, compopt };
}

// Several candidates come as "name  (description)"; a single one as the bare name.
function splitBashEntry(entry) {
  const m = /^(\S+) +\((.*)\)$/.exec(entry);
  return m ? { name: m[1], description: m[2] } : { name: entry, description: '' };
}

test('bash', { skip: skipUnless('bash') }, () => {
  for (const { line, want } of CASES) {
    const { reply, compopt } = bashComplete(line, line.split(' '));
    const entries = reply.map(splitBashEntry);
    assert.deepEqual(sorted(entries.map((e) => e.name)), sorted(want), line);
    checkDescriptions('bash', line, Object.fromEntries(entries.map((e) => [e.name, e.description])));
    assert.deepEqual(compopt, line.endsWith('--config ') ? ['-o filenames'] : [], line);
  }
  const rows = [
    // bash splits "--config=al" into "--config", "=", "al"; readline replaces what follows "=".
    ['quillet contacts --config=', ['quillet', 'contacts', '--config', '='], FILES],
    ['quillet contacts --config=al', ['quillet', 'contacts', '--config', '=', 'al'], ['alpha.yaml']],
    ['quillet contacts --account=', ['quillet', 'contacts', '--account', '='], []],
    ['quillet   contacts  --con', ['quillet', 'contacts', '--con'], ['--config']],
    ['quillet completion ', ['quillet', 'completion', ''], ['bash', 'fish', 'powershell', 'zsh']],
  ];
  for (const [line, words, want] of rows) {
    const names = bashComplete(line, words).reply.map((e) => splitBashEntry(e).name);
    assert.deepEqual(sorted(names), sorted(want), line);
  }
  // Without descriptions: bare names, from the request command without descriptions.
  const plain = bashComplete('quillet co', ['quillet', 'co'], { flags: ['--no-descriptions'] });
  assert.deepEqual(plain.reply, ['completion', 'contacts']);
  // Entries longer than the terminal is wide are cut.
  const narrow = bashComplete('quillet contacts --', ['quillet', 'contacts', '--'], { columns: 60 });
  assert.equal(narrow.reply.length, LONG.length);
  for (const entry of narrow.reply) assert.ok(entry.length < 60, entry);
  assert.ok(narrow.reply.some((entry) => entry.endsWith('...)')));
});

// ---- interactive shells in a pseudo-terminal, driven by zsh's zpty module

// Starts `command` in a pseudo-terminal, sends `setup`, then types each line followed by a
// tab and ^T, a key the setup binds to print the edited line between <BUFFER> markers.
// Gives, per line, the terminal output up to the markers and the edited line. (The setup
// must not hold the closing marker itself: the terminal echoes it.)
function typeInto(command, setup, lines) {
  const driver = `
    zmodload zsh/zpty || exit 1
    zpty -b sh "$1"; shift
    zpty -w sh "$1"; shift
    zpty -w sh 'echo "<SET""UP>"'
    zpty -r sh out '*<SETUP>*' || exit 1
    for line in "$@"; do
      zpty -w -n sh "$line"$'\\t\\x14'
      zpty -r sh out '*</BUFFER>*' || exit 1
      print -rn -- "$out<<<END>>>"
      zpty -w -n sh $'\\x05\\x15'
    done
    zpty -d sh`;
  const out = runShell('zsh', ['-f', '-c', driver, 'zsh', command, setup, ...lines]);
  return out.split('<<<END>>>').slice(0, lines.length).map((text) => {
    const clean = text.replace(/\r/g, '').replace(/\x07/g, '');
    const buffer = /<BUFFER>(.*)<\/BUFFER>/s.exec(clean)[1];
    return { text: clean.slice(0, clean.lastIndexOf('<BUFFER>')), buffer };
  });
}

test('bash through readline', { skip: skipUnless('bash') || skipUnless('zsh') }, () => {
  const setup =
    "PS1='READY> '; source <(quillet completion bash); " +
    'bind -x \'"\\C-t": printf "<BUF""FER>%s</BUF""FER>\\n" "$READLINE_LINE"\'';
  const lines = [
    'quillet con',
    'quillet contacts --con',
    'quillet contacts --config=al',
    'quillet contacts --config=',
    'quillet contacts --config s',
    'quillet contacts -a',
  ];
  const got = typeInto('bash --norc --noprofile -i', setup, lines).map((r) => r.buffer);
  assert.deepEqual(got, [
    'quillet contacts ',
    'quillet contacts --config ',
    'quillet contacts --config=alpha.yaml ',
    'quillet contacts --config=', // three files: nothing in common to insert
    'quillet contacts --config sub/',
    'quillet contacts -a ',
  ]);
});

// ---- zsh

// The candidates zsh lists for the typed `typed` (name -> description): the lines after the
// one that echoes what was typed, up to the prompt; files are listed several to a line.
function zshListing(text, typed) {
  const listing = {};
  const lines = text.split('\n');
  const start = lines.findIndex((l) => l.includes(typed.trimEnd()));
  for (const line of lines.slice(start + 1)) {
    if (line.startsWith('READY> ')) break;
    if (line.trim() === '') continue;
    const [names, description = ''] = line.split(' -- ');
    for (const name of names.trim().split(/\s+/)) listing[name] = description.trim();
  }
  return listing;
}

const ZSH_SETUP =
  'stty cols 300 rows 100; PROMPT="READY> "; unset zle_bracketed_paste; ' +
  'report() { zle -I; print -r -- "<BUF""FER>$BUFFER</BUF""FER>" }; zle -N report; ' +
  "bindkey '^T' report; autoload -U compinit; compinit -u -D; ";

test('zsh, sourced', { skip: skipUnless('zsh') }, () => {
  const lines = CASES.map((c) => c.line);
  const results = typeInto('zsh -f -i', ZSH_SETUP + 'source <(quillet completion zsh)', lines);
  CASES.forEach(({ line, want }, i) => {
    const listing = zshListing(results[i].text, line);
    const names = Object.keys(listing).map((n) => n.replace(/\/$/, ''));
    assert.deepEqual(sorted(names), sorted(want), `${line}\n${results[i].text}`);
    checkDescriptions('zsh', line, listing);
    assert.equal(results[i].buffer, line);
  });
});

test('zsh, from $fpath', { skip: skipUnless('zsh') }, () => {
  const dir = path.join(tmp, 'zfunc');
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, '_quillet'), run(['completion', 'zsh'], { env }).stdout);
  const setup = ZSH_SETUP.replace('compinit -u', `fpath=(${dir} $fpath); compinit -u`);
  const results = typeInto('zsh -f -i', setup, [
    'quillet con',
    'quillet contacts --config=al',
    'quillet contacts --con',
    'quillet co',
  ]);
  assert.deepEqual(
    results.map((r) => r.buffer),
    [
      'quillet contacts ',
      'quillet contacts --config=alpha.yaml ',
      'quillet contacts --config ',
      'quillet co',
    ],
  );
  const listing = zshListing(results[3].text, 'quillet co');
  assert.deepEqual(sorted(Object.keys(listing)), ['completion', 'contacts']);
});

test('zsh without descriptions', { skip: skipUnless('zsh') }, () => {
  const setup = ZSH_SETUP + 'source <(quillet completion zsh --no-descriptions)';
  const [result] = typeInto('zsh -f -i', setup, ['quillet ']);
  assert.deepEqual(zshListing(result.text, 'quillet '), { completion: '', contacts: '', help: '' });
});

// ---- fish

function fishComplete(lines, flags = '') {
  const commands = lines.map((l) => `echo '<<<CASE>>>'; complete -C'${l}'`).join('; ');
  const out = runShell('fish', [
    '--no-config',
    '-c',
    `quillet completion fish ${flags} | source; ${commands}`,
  ]);
  return out
    .split('<<<CASE>>>\n')
    .slice(1)
    .map((block) =>
      Object.fromEntries(
        block
          .split('\n')
          .filter((l) => l !== '')
          .map((l) => {
            const [name, description = ''] = l.split('\t');
            return [name.replace(/\/$/, ''), description];
          }),
      ),
    );
}

test('fish', { skip: skipUnless('fish') }, () => {
  const results = fishComplete(CASES.map((c) => c.line));
  CASES.forEach(({ line, want }, i) => {
    assert.deepEqual(sorted(Object.keys(results[i])), sorted(want), line);
    checkDescriptions('fish', line, results[i]);
  });
  const [value, plain] = [
    fishComplete(['quillet contacts --config=al'])[0],
    fishComplete(['quillet co'], '--no-descriptions')[0],
  ];
  assert.deepEqual(Object.keys(value), ['--config=alpha.yaml']);
  assert.deepEqual(plain, { completion: '', contacts: '' });
});

// ---- PowerShell

test('powershell script', () => {
  const script = run(['completion', 'powershell'], { env }).stdout;
  assert.match(script, /Register-ArgumentCompleter -Native -CommandName 'quillet' /);
  assert.match(script, /& 'quillet' '__complete' @words \$current/);
  const plain = run(['completion', 'powershell', '--no-descriptions'], { env }).stdout;
  assert.match(plain, /& 'quillet' '__completeNoDesc' @words \$current/);
});
