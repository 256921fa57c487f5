// The report in a console: a console that is handed a UTF-8 letter split across two writes shows
// two replacement characters (wine's console does, as some Windows consoles do), so the program
// must write whole lines or blocks. The program runs here in a pseudo-terminal, which wine makes
// its console; pipes and files see the same bytes either way (windows_same_bytes).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import {
  createAccountsTable,
  quilletEnv,
  seedItems,
  startLocalDynamoDB,
} from '../e2e/lib/dynamodb.mjs';
import { managedRoot, org } from '../e2e/lib/org.mjs';

const runner = process.env.QUILLET_RUNNER;
const quillet = process.env.QUILLET_BIN;

let db;
before(async () => {
  db = await startLocalDynamoDB();
  await createAccountsTable(db.client);
  await seedItems(db.client, [
    {
      account_id: '555555555555',
      account_label: 'jérôme',
      account_email: managedRoot('aws-c'),
      account_owner_emails: new Set([org('xavier.console')]),
      technical_emails: new Set([org('ops.team')]),
    },
  ]);
});
after(() => db.stop());

// Single-quotes a word for sh.
const shellWord = (word) => `'${word.replaceAll("'", "'\\''")}'`;

// Runs `words` in a pseudo-terminal with `extra` variables; gives the exit status and the
// screen without the console's own control sequences (cursor, title).
async function inConsole(words, extra = {}) {
  const command = words.map(shellWord).join(' ');
  // script(1) runs the command with a pseudo-terminal for its standard streams. The local
  // DynamoDB answers from this process, so the run must not block it.
  const child = spawn('script', ['-qec', command, '/dev/null'], {
    env: { ...quilletEnv(db.endpoint), SHELL: '/bin/sh', ...extra },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.setEncoding('utf8').on('data', (d) => (out += d));
  const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
  const status = await new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('close', resolve);
  });
  clearTimeout(timer);
  const screen = out.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '').replace(/\x1b\][^\x07]*\x07/g, '');
  return { status, screen };
}

test('a report with non-ASCII letters reaches the console intact', async () => {
  const { status, screen } = await inConsole([runner, quillet, 'contacts', '--search', 'xavier']);
  assert.equal(status, 0, screen);
  assert.ok(screen.includes(`Account 555555555555 [jérôme] - root email [${managedRoot('aws-c')}]`), screen);
  assert.ok(!screen.includes('\uFFFD'), screen);
});

// Later programs and batch files in the same console window run in the code page it had: the
// launcher sets 437 first and tells the code page again once the program has ended.
test('the console is left in the code page it had', async () => {
  const launcher = process.env.QUILLET_WINE_LAUNCHER;
  // A report, a help text, a refused command line.
  for (const args of [['contacts', '--search', 'xavier'], ['--help'], ['contacts', '--bogus']]) {
    const { screen } = await inConsole([runner, launcher, quillet, ...args], {
      QUILLET_WINE_CODE_PAGE: '437',
    });
    // The console moves the cursor over blanks rather than writing them.
    const [, before, after] = screen.match(/code page:\s*(\d+)\s*->\s*(\d+)/) ?? [];
    assert.deepEqual([before, after], ['437', '437'], `${args.join(' ')}: ${screen}`);
    if (args[1] === '--search') assert.ok(screen.includes('[jérôme]'), screen);
  }
});
