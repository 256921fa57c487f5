// The command line of the built binary: help and usage texts, the two error report forms,
// the parser's messages, and the contacts action's refusals that come before any table
// access. Every stream and the exit status are compared byte for byte.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { installCommand, run, baseEnv, stripLogPrefixes, windows } from './lib/quillet.mjs';
import { ORG, notOrganisation, org } from './lib/org.mjs';

// An empty home directory: no configuration file can be found.
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-cli-'));
after(() => fs.rmSync(home, { recursive: true, force: true }));
const env = baseEnv({ HOME: home });

const lines = (...l) => l.join('\n') + '\n';
const CONFIG_LINE = '      --config string   config file (default is $HOME/.quillet.yaml)';

const ROOT_USAGE = lines(
  'Usage:',
  '  quillet [command]',
  '',
  'Available Commands:',
  '  completion  generate the autocompletion script for the specified shell',
  '  contacts    ',
  '  help        Help about any command',
  '',
  'Flags:',
  CONFIG_LINE,
  '  -h, --help            help for quillet',
  '  -t, --toggle          Help message for toggle',
  '',
  'Use "quillet [command] --help" for more information about a command.',
);

const ROOT_HELP =
  lines(
    'A longer description that spans multiple lines and likely contains',
    'examples and usage of using your application. For example:',
    '',
    'quillet searches and changes the owner and technical contacts of the',
    "organisation's AWS accounts listed in the DynamoDB table qbx_accounts.",
    'Run "quillet contacts --help" to see how.',
    '',
  ) + ROOT_USAGE;

const CONTACTS_USAGE = lines(
  'Usage:',
  '  quillet contacts [flags]',
  '',
  'Flags:',
  '  -a, --account string               Search for accounts based on the account ID for the AWS account',
  '      --add                          Add supplied contacts to the account specified with the --account -a flag',
  '  -h, --help                         help for contacts',
  '  -o, --owner-contacts strings       Add the listed contacts to the owner contacts for the supplied account via the --account flag',
  '      --remove                       Remove supplied contacts to the account specified with the --account -a flag',
  '  -s, --search strings               Search for accounts or user emails associated to accounts',
  '  -t, --technical-contacts strings   Add the listed contacts to the technical contacts for the supplied account via the --account flag',
  '',
  'Global Flags:',
  CONFIG_LINE,
);

const CONTACTS_HELP =
  lines(
    'A longer description that spans multiple lines and likely contains examples',
    'and usage of using your command. For example:',
    '',
    'With --search, list every account whose owner or technical contacts contain',
    'one of the given texts. With --account and --add or --remove, add or remove',
    'the addresses given by --owner-contacts and --technical-contacts.',
    '',
  ) + CONTACTS_USAGE;

const COMPLETION_HELP = lines(
  '',
  'Generate the autocompletion script for quillet for the specified shell.',
  "See each sub-command's help for details on how to use the generated script.",
  '',
  'Usage:',
  '  quillet completion [command]',
  '',
  'Available Commands:',
  '  bash        generate the autocompletion script for bash',
  '  fish        generate the autocompletion script for fish',
  '  powershell  generate the autocompletion script for powershell',
  '  zsh         generate the autocompletion script for zsh',
  '',
  'Flags:',
  '  -h, --help   help for completion',
  '',
  'Global Flags:',
  CONFIG_LINE,
  '',
  'Use "quillet completion [command] --help" for more information about a command.',
);

// The usage text of a shell command of completion: only bash's usage line lacks " [flags]".
const shellUsage = (shell, useLine) =>
  lines(
    'Usage:',
    `  ${useLine}`,
    '',
    'Flags:',
    `  -h, --help              help for ${shell}`,
    '      --no-descriptions   disable completion descriptions',
    '',
    'Global Flags:',
    CONFIG_LINE,
  );

function expectRun(args, { stdout = '', stderr = '', status = 0 }) {
  const got = run(args, { env });
  assert.deepEqual(got, { status, stdout, stderr }, `quillet ${JSON.stringify(args)}`);
}

// First form: selection failed at the root.
const selectionError = (message) =>
  `Error: ${message}\nRun 'quillet --help' for usage.\nError: ${message}\n`;
// Second form: the selected command's run failed.
const runError = (message, usage) => `Error: ${message}\n${usage}\nError: ${message}\n`;

test('root help when the root is selected, with or without its own options', () => {
  for (const args of [[], ['--toggle'], ['-t'], ['--help'], ['--help', 'contacts'], ['help']]) {
    expectRun(args, { stdout: ROOT_HELP });
  }
});

test('help of contacts', () => {
  for (const args of [['contacts', '--help'], ['contacts', '-h'], ['help', 'contacts']]) {
    expectRun(args, { stdout: CONTACTS_HELP });
  }
});

test('help for a topic that does not exist: the root usage text with its help line', () => {
  const cases = [
    [['help', 'nosuch', 'words'], '[`nosuch` `words`]'],
    [['help', 'Contacts'], '[`Contacts`]'],
    [['help', 'a`b', 'c\td'], '["a`b" "c\\td"]'],
    [['help', '--config', 'x', 'hlep'], '[`hlep`]'],
  ];
  for (const [args, topic] of cases) {
    expectRun(args, { stderr: `Unknown help topic ${topic}\n` + ROOT_USAGE });
  }
});

test('completion alone shows its help', () => {
  expectRun(['completion'], { stdout: COMPLETION_HELP });
});

test('mistyped subcommands: message, suggestions and the first report form', () => {
  const cases = [
    ['contact', 'unknown command "contact" for "quillet"\n\nDid you mean this?\n\tcontacts\n'],
    ['co', 'unknown command "co" for "quillet"\n\nDid you mean this?\n\tcontacts\n\tcompletion\n'],
    ['hlep', 'unknown command "hlep" for "quillet"'],
    ['Contacts', 'unknown command "Contacts" for "quillet"\n\nDid you mean this?\n\tcontacts\n'],
  ];
  for (const [word, message] of cases) {
    expectRun([word], { stderr: selectionError(message), status: 1 });
  }
});

test('parser refusals: the second report form with the running command usage', () => {
  const cases = [
    [['contacts', '---account'], 'bad flag syntax: ---account', CONTACTS_USAGE],
    [['contacts', '--=x'], 'bad flag syntax: --=x', CONTACTS_USAGE],
    [['contacts', '--account'], 'flag needs an argument: --account', CONTACTS_USAGE],
    [['contacts', '-a'], "flag needs an argument: 'a' in -a", CONTACTS_USAGE],
    [['contacts', '--nosuch=1'], 'unknown flag: --nosuch', CONTACTS_USAGE],
    [['contacts', '--toggle'], 'unknown flag: --toggle', CONTACTS_USAGE],
    // A name from the command line reaches the terminal with its control characters escaped.
    [['contacts', '--no\x1b]0;pwned\x07such'], 'unknown flag: --no\\x1b]0;pwned\\asuch', CONTACTS_USAGE],
    [['contacts', '---\r\nx'], 'bad flag syntax: ---\\r\\nx', CONTACTS_USAGE],
    [['contacts', '-\u009b'], "unknown shorthand flag: '\\u009b' in -\\u009b", CONTACTS_USAGE],
    [['contacts', '-x'], "unknown shorthand flag: 'x' in -x", CONTACTS_USAGE],
    [['contacts', '--add=maybe'], 'invalid argument "maybe" for "--add" flag: expected true or false', CONTACTS_USAGE],
    [
      ['contacts', '-s', 'a"b'],
      'invalid argument "a\\"b" for "-s, --search" flag: a double quote stands inside a field that is not quoted',
      CONTACTS_USAGE,
    ],
    [['-x'], "unknown shorthand flag: 'x' in -x", ROOT_USAGE],
    [['--config'], 'flag needs an argument: --config', ROOT_USAGE],
    [['-t=maybe'], 'invalid argument "maybe" for "-t, --toggle" flag: expected true or false', ROOT_USAGE],
  ];
  for (const [args, message, usage] of cases) {
    expectRun(args, { stderr: runError(message, usage), status: 1 });
  }
});

test('a positional word after a shell of completion', () => {
  const cases = [
    ['bash', 'quillet completion bash'],
    ['zsh', 'quillet completion zsh [flags]'],
    ['fish', 'quillet completion fish [flags]'],
    ['powershell', 'quillet completion powershell [flags]'],
  ];
  for (const [shell, useLine] of cases) {
    const message = `unknown command "extra" for "quillet completion ${shell}"`;
    const usage = shellUsage(shell, useLine);
    expectRun(['completion', shell, 'extra'], { stderr: runError(message, usage), status: 1 });
  }
});

test('contacts refusals before any table access are fatal log lines', () => {
  const good = org('jane.doe');
  const cases = [
    [['contacts'], 'Must supply one of --search --add or --remove\n'],
    [['contacts', '--search', ''], 'Must supply one of --search --add or --remove\n'],
    [['contacts', '--search', 'a', '--config', 'x'], '--search flag is exclusive and cannot be used with any other flags.\n'],
    [['--config', 'x', 'contacts', '-s', 'a'], '--search flag is exclusive and cannot be used with any other flags.\n'],
    [['contacts', '-s', 'a', '--add=false'], '--search flag is exclusive and cannot be used with any other flags.\n'],
    [['contacts', '--add', '-o', good], '--account flag is required and must be 12 digits\n'],
    [['contacts', '--add', '-a12345678901', '-o', good], '--account flag is required and must be 12 digits\n'],
    [['contacts', '--remove', '--account=123456789012'], 'Missing --owner-contacts and/or --technical-contacts flags which are required\n'],
    [
      ['contacts', '--add', '-a', '123456789012', '-o', good.toUpperCase(), '-t', 'x@example.com'],
      `${notOrganisation(good.toUpperCase())}Contact supplied invalid\n`,
    ],
    [
      ['contacts', '--add', '-a', '123456789012', '-o', good, '-t', `${good},x@example.com`],
      `${notOrganisation('x@example.com')}Contacts supplied invalid\n`,
    ],
    [
      ['contacts', '--add', '--remove', '-a', '123456789012', '-o', good],
      '--add / --remove switches are exclusive to each other.  One of which is required when not searching.\n',
    ],
    // An address holding control characters is named quoted, whatever the terminal would make of it.
    [
      ['contacts', '--add', '-a', '123456789012', '-o', good, '-t', `y\x1b]0;pwned\x07${ORG.mailSuffix}`],
      `Contact "y\\x1b]0;pwned\\a${ORG.mailSuffix}" holds a control character.\nContacts supplied invalid\n`,
    ],
    [
      ['contacts', '--remove', '-a', '123456789012', '-o', `${good},x\u009b2J${ORG.mailSuffix}`, '-t', 'x'],
      `Contact "x\\u009b2J${ORG.mailSuffix}" holds a control character.\nContact supplied invalid\n`,
    ],
  ];
  const prefix = /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} /;
  for (const [args, log] of cases) {
    const got = run(args, { env });
    const label = `quillet ${JSON.stringify(args)}`;
    assert.equal(got.status, 1, label);
    assert.equal(got.stdout, '', label);
    assert.match(got.stderr, prefix, label);
    assert.equal(stripLogPrefixes(got.stderr), log, label);
  }
});

// Bytes that are not UTF-8 cannot be sent in JSON: such an address is refused before any
// request. A POSIX shell makes the bytes; the Windows program gets its arguments as UTF-16.
test('a contact that is not UTF-8 is refused before any table access', { skip: windows }, () => {
  const command = installCommand(fs.mkdtempSync(path.join(home, 'bin-')));
  const got = spawnSync(
    'sh',
    ['-c', `exec "$0" contacts --add -a 123456789012 -t "$(printf 'ok${ORG.mailSuffix},\\377\\376')${ORG.mailSuffix}"`, command],
    { env: { ...env, AWS_ENDPOINT_URL: 'http://127.0.0.1:9' }, encoding: 'utf8' },
  );
  assert.equal(got.status, 1);
  assert.equal(got.stdout, '');
  assert.equal(
    stripLogPrefixes(got.stderr),
    `Contact "\\xff\\xfe${ORG.mailSuffix}" is not valid UTF-8.\nContacts supplied invalid\n`,
  );
});
