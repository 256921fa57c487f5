// The configuration notice and the home-directory error, through the binary.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { baseEnv, hostPath, run, stripLogPrefixes, windows } from './lib/quillet.mjs';

function home(files) {
  const dir = mkdtempSync(join(tmpdir(), 'quillet-config-'));
  for (const [name, content] of Object.entries(files)) {
    if (content === null) mkdirSync(join(dir, name));
    else writeFileSync(join(dir, name), content);
  }
  return dir;
}

const noSearch = 'Must supply one of --search --add or --remove\n';

test('the notice names the file read, before the action writes anything', () => {
  const rows = [
    { files: { '.quillet.yaml': 'a: 1\n', '.quillet.json': '{"a": 1}' }, want: '.quillet.json' },
    { files: { '.quillet.yaml': 'a: [1\n', '.quillet.yml': 'a: 1\n' }, want: null },
    { files: { '.quillet.json': null, '.quillet.toml': 'a = 1\n' }, want: '.quillet.toml' },
    { files: { '.quillet': 'a: 1\n' }, want: null },
    { files: { '.quillet.hcl': 'a = "x"\n' }, want: '.quillet.hcl' },
  ];
  for (const row of rows) {
    const dir = home(row.files);
    const r = run(['contacts'], { env: baseEnv({ HOME: dir }) });
    assert.equal(r.status, 1);
    const notice = row.want ? `Using config file: ${hostPath(join(dir, row.want))}\n` : '';
    assert.ok(r.stderr.startsWith(notice), `${JSON.stringify(row.files)}: ${r.stderr}`);
    assert.equal(stripLogPrefixes(r.stderr.slice(notice.length)), noSearch);
  }
});

test('--config names the file as given; an upper-case extension is not read', () => {
  const dir = home({ 'settings.yaml': 'a: 1\n', 'settings.YAML': 'a: 1\n' });
  let r = run(['--config', 'settings.yaml', 'contacts'], { env: baseEnv(), cwd: dir });
  assert.ok(r.stderr.startsWith('Using config file: settings.yaml\n'), r.stderr);
  r = run(['contacts', '--config', 'settings.YAML'], { env: baseEnv(), cwd: dir });
  assert.equal(stripLogPrefixes(r.stderr), noSearch);
});

test('help shows the notice; the help option and the root alone never do', () => {
  const dir = home({ '.quillet.yaml': 'a: 1\n' });
  const notice = `Using config file: ${hostPath(join(dir, '.quillet.yaml'))}\n`;
  assert.equal(run(['help', 'contacts'], { env: baseEnv({ HOME: dir }) }).stderr, notice);
  assert.equal(run(['--help'], { env: baseEnv({ HOME: dir }) }).stderr, '');
  assert.equal(run([], { env: baseEnv({ HOME: dir }) }).stderr, '');
  assert.equal(run(['contacts', '--help'], { env: baseEnv({ HOME: dir }) }).stderr, '');
});

test('without a home directory the run ends before the action', () => {
  const blank = 'Error: HOMEDRIVE, HOMEPATH, or USERPROFILE are blank\n';
  const rows = [
    { HOME: '', USERPROFILE: '', HOMEDRIVE: 'C:', HOMEPATH: '' },
    {},
  ];
  for (const vars of rows) {
    const r = run(['contacts', '--search', 'x'], { env: baseEnv(vars) });
    assert.deepEqual([r.status, r.stdout, r.stderr], [1, '', blank]);
  }
  const dir = home({ '.quillet.ini': '[a]\nb = c\n' });
  const r = run(['contacts'], { env: baseEnv({ HOME: '', USERPROFILE: dir }) });
  const notice = `Using config file: ${hostPath(join(dir, '.quillet.ini'))}\n`;
  assert.ok(r.stderr.startsWith(notice), r.stderr);
  const named = run(['contacts', '--config', hostPath(join(dir, '.quillet.ini'))], {
    env: baseEnv(),
  });
  assert.equal(named.status, 1);
  assert.ok(named.stderr.startsWith('Using config file: '), named.stderr);
});

test('the home directory is normalised before the search: references expanded, "$HOME" prefix', () => {
  const parent = home({});
  mkdirSync(join(parent, 'home'));
  writeFileSync(join(parent, 'home', '.quillet.yaml'), 'a: 1\n');
  const root = hostPath(parent);
  const sep = windows ? '\\' : '/';
  const rows = [
    { HOME: '${QHOME}' + sep + 'home', QHOME: root },
    { HOME: '$QHOME' + sep + 'home', QHOME: root },
    { HOME: '$QHOME' + sep + '.' + sep + 'x' + sep + '..' + sep + 'home' + sep, QHOME: root },
    // "$HOME" at the start is the loader's own home: USERPROFILE here.
    { HOME: '$HOME' + sep + 'home', USERPROFILE: root },
  ];
  const notice = `Using config file: ${hostPath(join(parent, 'home', '.quillet.yaml'))}\n`;
  for (const vars of rows) {
    const r = run(['contacts'], { env: baseEnv(vars) });
    assert.ok(r.stderr.startsWith(notice), `${JSON.stringify(vars)}: ${r.stderr}`);
  }
});
