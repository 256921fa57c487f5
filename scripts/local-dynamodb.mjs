// The Node.js half of scripts/local-dynamodb, which starts, seeds and stops it.
//   serve STATE_DIR [--port N] [--no-seed | --seed FILE]
//       runs dynalite in memory on 127.0.0.1, creates qbx_accounts, seeds it (from the sample
//       organisation unless told otherwise), then writes STATE_DIR/port and serves until
//       SIGTERM or SIGINT. Exits 1, with no server left, if any step before that fails.
//   seed ENDPOINT FILE
//       writes the accounts of a fixture file into qbx_accounts at ENDPOINT.
import { renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  SAMPLE_ACCOUNTS_FILE,
  createAccountsTable,
  makeClient,
  readAccountsFixture,
  seedItems,
  startLocalDynamoDB,
} from '../tests/lib/local_dynamodb.mjs';

async function serve(stateDir, args) {
  let port = 0;
  let seedFile = SAMPLE_ACCOUNTS_FILE;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--no-seed') seedFile = undefined;
    else if (args[i] === '--seed') seedFile = args[++i];
    else throw new Error(`serve: unknown argument "${args[i]}"`);
  }
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error('serve: bad --port');
  const items = seedFile ? readAccountsFixture(seedFile) : [];

  const db = await startLocalDynamoDB({ port });
  const shutdown = () => db.stop().then(() => process.exit(0), () => process.exit(1));
  process.once('SIGTERM', shutdown);
  process.once('SIGINT', shutdown);
  try {
    await createAccountsTable(db.client);
    await seedItems(db.client, items);
  } catch (err) {
    await db.stop();
    throw err;
  }
  const portFile = join(stateDir, 'port');
  writeFileSync(`${portFile}.tmp`, `${db.port}\n`);
  renameSync(`${portFile}.tmp`, portFile);
  console.error(`local-dynamodb: serving ${db.endpoint}, ${items.length} accounts seeded`);
}

async function seed(endpoint, file) {
  const client = makeClient(endpoint);
  try {
    const items = readAccountsFixture(file);
    await seedItems(client, items);
    console.error(`local-dynamodb: ${items.length} accounts written from ${file}`);
  } finally {
    client.destroy();
  }
}

const [command, ...args] = process.argv.slice(2);
try {
  if (command === 'serve' && args.length >= 1) await serve(args[0], args.slice(1));
  else if (command === 'seed' && args.length === 2) await seed(args[0], args[1]);
  else throw new Error('usage: local-dynamodb.mjs serve STATE_DIR [options] | seed ENDPOINT FILE');
} catch (err) {
  console.error(`local-dynamodb: ${err.message}`);
  process.exit(1);
}
