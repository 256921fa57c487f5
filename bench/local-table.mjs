// The local DynamoDB that scripts/bench searches: dynalite on a loopback port holding
// qbx_accounts with COUNT made-up accounts (10,000: about 4.1 MB of DynamoDB JSON, three Scan
// pages; 100,000: about 41 MB, about 30 pages).
//   node bench/local-table.mjs STATE_DIR [COUNT]
// Seeds the table, then writes STATE_DIR/port, STATE_DIR/json_bytes (the items' JSON size)
// and STATE_DIR/pages (the Scan pages of the table), and serves until SIGTERM or SIGINT.
// Exits 1, with no server left, if a step before that fails.
//
// The server runs on this thread; the seeding clients (the AWS SDK for JavaScript) run on
// worker threads, so that marshalling and signing the writes does not take turns with the
// server on one core.
import { renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import {
  createAccountsTable,
  makeClient,
  scanAll,
  seedItems,
  startLocalDynamoDB,
} from '../tests/lib/local_dynamodb.mjs';

const FIRST = ['clara', 'jonas', 'marcus', 'nadia', 'priya', 'aoife', 'mei', 'patrick', 'yusuf',
  'declan', 'elena', 'oliver', 'lars', 'tomas', 'ingrid', 'kwame', 'sofia', 'rafael', 'hannah',
  'omar', 'lucia', 'björn', 'chen', 'fatima', 'noah', 'amara', 'dmitri'];
const LAST = ['vance', 'weber', 'lindqvist', 'haddad', 'raman', "o'brien", 'tanaka', 'doyle',
  'demir', 'mcneil', 'petrova', 'brennan', 'eriksen', 'garcia-lopez', 'larsen', 'mensah', 'rossi',
  'silva', 'fischer', 'nasser', 'moreno', 'ström', 'wang', 'okafor', 'kowalski', 'novak'];
const TEAMS = ['platform', 'payments', 'identity', 'search', 'data', 'billing', 'mobile',
  'security', 'finops', 'web', 'logistics', 'support', 'ml', 'network', 'edge'];
const STAGES = ['prod', 'staging', 'dev', 'sandbox', 'audit', 'shared'];

// A small deterministic generator (mulberry32), so every run seeds the same table.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function makeAccounts(count) {
  const random = generator(1);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const people = () => {
    const wanted = 2 + Math.floor(random() * 5);
    const emails = new Set();
    while (emails.size < wanted) emails.add(`${pick(FIRST)}.${pick(LAST)}@halvorn.com`);
    return emails;
  };
  const ids = new Set();
  const accounts = [];
  while (accounts.length < count) {
    const id = String(Math.floor(random() * 1e12)).padStart(12, '0');
    if (ids.has(id)) continue;
    ids.add(id);
    const label = `${pick(TEAMS)}-${pick(STAGES)}`;
    accounts.push({
      account_id: id,
      account_label: label,
      account_email: `aws-${label}@postvane.halvorn.com`,
      account_owner_emails: people(),
      technical_emails: people(),
    });
  }
  return accounts;
}

// The item in DynamoDB's JSON form (texts are S, sets of texts SS), as a Scan answer holds it.
function dynamoJson(item) {
  const out = {};
  for (const [name, value] of Object.entries(item)) {
    out[name] = typeof value === 'string' ? { S: value } : { SS: [...value] };
  }
  return JSON.stringify(out);
}

// Writes the items with WRITERS BatchWriteItem requests in flight at once.
async function seedShare(client, items, writers) {
  const share = Math.ceil(items.length / writers / 25) * 25;
  const parts = [];
  for (let i = 0; i < items.length; i += share) parts.push(items.slice(i, i + share));
  await Promise.all(parts.map((part) => seedItems(client, part)));
}

// Seeds the items on THREADS worker threads, each with its own client; resolves when all are
// written and rejects with the first thread's failure.
function seedOnWorkers(endpoint, items, threads) {
  const share = Math.ceil(items.length / threads);
  const runs = [];
  for (let i = 0; i < items.length; i += share) {
    const worker = new Worker(new URL(import.meta.url), {
      workerData: { endpoint, items: items.slice(i, i + share) },
    });
    runs.push(
      new Promise((resolve, reject) => {
        worker.once('message', (m) => (m.error ? reject(new Error(m.error)) : resolve()));
        worker.once('error', reject);
        worker.once('exit', (code) => reject(new Error(`a seeding thread exited with ${code}`)));
      }),
    );
  }
  return Promise.all(runs);
}

async function main(stateDir, count) {
  const items = makeAccounts(count);
  const jsonBytes = items.reduce((n, item) => n + Buffer.byteLength(dynamoJson(item)), 0);
  const db = await startLocalDynamoDB();
  const shutdown = () => db.stop().then(() => process.exit(0), () => process.exit(1));
  process.once('SIGTERM', shutdown);
  process.once('SIGINT', shutdown);
  let pages;
  try {
    await createAccountsTable(db.client);
    await seedOnWorkers(db.endpoint, items, 2);
    ({ pages } = await scanAll(db.client));
  } catch (err) {
    await db.stop();
    throw err;
  }
  for (const [name, value] of [['json_bytes', jsonBytes], ['pages', pages], ['port', db.port]]) {
    const file = join(stateDir, name);
    writeFileSync(`${file}.tmp`, `${value}\n`);
    renameSync(`${file}.tmp`, file);
  }
  console.error(
    `local-table: serving ${db.endpoint}, ${items.length} accounts, ${jsonBytes} bytes of JSON, ${pages} Scan pages`,
  );
}

if (isMainThread) {
  const [stateDir, count = '10000'] = process.argv.slice(2);
  try {
    if (!stateDir || !/^[0-9]+$/.test(count)) {
      throw new Error('usage: local-table.mjs STATE_DIR [COUNT]');
    }
    await main(stateDir, Number(count));
  } catch (err) {
    console.error(`local-table: ${err.message}`);
    process.exit(1);
  }
} else {
  const client = makeClient(workerData.endpoint);
  try {
    await seedShare(client, workerData.items, 4);
    parentPort.postMessage({});
  } catch (err) {
    parentPort.postMessage({ error: err.message });
  } finally {
    client.destroy();
  }
}
