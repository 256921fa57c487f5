// The fake account table of the unit tests held to a real DynamoDB API: the contract cases of
// src/awsservices/account_table_contract_test.cpp, run by the unit-test binary through the
// program's own client against dynalite. The same cases run against the fake in the unit tests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createAccountsTable, startLocalDynamoDB } from './lib/dynamodb.mjs';
import { baseEnv, bin, runner, windows } from './lib/quillet.mjs';

const CONTRACT_TABLE = 'account_table_contract';
// The unit tests of src/awsservices, built beside the program.
const unitTests = join(dirname(bin), 'src', 'awsservices', `awsservices_test${windows ? '.exe' : ''}`);
const CASES = ['UpdatesAsTheServiceDoes', 'ScanPagesFromAnyStartKey', 'SegmentsInOrderAreTheScan'];

// Runs the binary (through the runner, if any) without blocking the event loop, in which
// dynalite answers; gives { status, stdout, stderr }.
function runUnitTests(args, env) {
  const [file, argv] = runner ? [runner, [unitTests, ...args]] : [unitTests, args];
  return new Promise((resolve, reject) => {
    const child = spawn(file, argv, { env });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => (stdout += d));
    child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
    child.on('error', reject);
    child.on('close', (status) => resolve({ status, stdout, stderr }));
  });
}

test('the account table contract holds on dynalite', async () => {
  assert.ok(existsSync(unitTests), `${unitTests} is missing`);
  const db = await startLocalDynamoDB();
  try {
    await createAccountsTable(db.client, { tableName: CONTRACT_TABLE });
    const r = await runUnitTests(
      ['--gtest_filter=Tables/AccountTableContract.*/dynalite'],
      baseEnv({ QUILLET_CONTRACT_DYNAMODB: db.endpoint }),
    );
    assert.equal(r.status, 0, `${r.stdout}\n${r.stderr}`);
    // Every case ran against dynalite: a filter that matched nothing would pass as well.
    for (const name of CASES) {
      assert.match(r.stdout, new RegExp(`\\[       OK \\] Tables/AccountTableContract\\.${name}/dynalite`));
    }
  } finally {
    await db.stop();
  }
});
