// A local DynamoDB for the tests, the demo and the benchmarks: dynalite in memory on a loopback
// port, reached with the AWS SDK for JavaScript, so that the state of the table is checked by an
// independent client.
//
// Items are plain JavaScript values, marshalled by the SDK's own rules (@aws-sdk/util-dynamodb):
// a string is S, a Set of strings is SS, a number is N, a boolean is BOOL, null is NULL, an
// array is L, a Uint8Array is B and a plain object is M. Items read back come in the same form,
// so a string set reads back as a Set whose iteration order is the order the table gave.
//
// The fixture files (tests/fixtures/*.json) hold { "accounts": [ item, ... ] } where each item
// maps attribute names to a JSON string (stored as S) or an array of strings (stored as SS).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import dynalite from 'dynalite';
import {
  BatchWriteItemCommand,
  CreateTableCommand,
  DynamoDBClient,
  GetItemCommand,
  ScanCommand,
  waitUntilTableExists,
} from '@aws-sdk/client-dynamodb';
import { marshall, unmarshall } from '@aws-sdk/util-dynamodb';

// The pinned SDK supports this Node.js; its notice about future releases is only noise here.
process.env.AWS_SDK_JS_NODE_VERSION_SUPPORT_WARNING_DISABLED ??= 'true';

export const TABLE_NAME = 'qbx_accounts';
export const REGION = 'us-east-1';
// Dummy keys: dynalite accepts any; the signature proxy checks requests against these. The
// secret is distinctive so that a test can tell it never appears in the program's output.
export const LOCAL_CREDENTIALS = Object.freeze({
  accessKeyId: 'AKIALOCALDYNAMODB000',
  secretAccessKey: 'local/secret/never-to-be-printed/0000000',
});
export const SAMPLE_ACCOUNTS_FILE = fileURLToPath(
  new URL('../fixtures/sample-accounts.json', import.meta.url),
);

// Starts dynalite in this process on host:port (port 0 picks a free one), tables becoming
// ACTIVE at once. Returns { endpoint, port, client, stop }; stop() closes client and server.
export async function startLocalDynamoDB({ host = '127.0.0.1', port = 0 } = {}) {
  const server = dynalite({ createTableMs: 0, deleteTableMs: 0, updateTableMs: 0 });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const actualPort = server.address().port;
  const endpoint = `http://${host}:${actualPort}`;
  const client = makeClient(endpoint);
  let stopped;
  const stop = () => {
    stopped ??= new Promise((resolve, reject) => {
      client.destroy();
      server.close((err) => (err ? reject(err) : resolve()));
      server.closeAllConnections();
    });
    return stopped;
  };
  return { endpoint, port: actualPort, client, stop };
}

// A DynamoDB client of the JavaScript SDK for the given endpoint, region us-east-1.
export function makeClient(endpoint, { credentials = LOCAL_CREDENTIALS } = {}) {
  return new DynamoDBClient({ endpoint, region: REGION, credentials: { ...credentials } });
}

// Creates the account table (partition key account_id, a string) and waits until it is ACTIVE.
export async function createAccountsTable(client, { tableName = TABLE_NAME } = {}) {
  await client.send(
    new CreateTableCommand({
      TableName: tableName,
      AttributeDefinitions: [{ AttributeName: 'account_id', AttributeType: 'S' }],
      KeySchema: [{ AttributeName: 'account_id', KeyType: 'HASH' }],
      BillingMode: 'PAY_PER_REQUEST',
    }),
  );
  await waitUntilTableExists(
    { client, minDelay: 1, maxDelay: 1, maxWaitTime: 30 },
    { TableName: tableName },
  );
}

// Writes the plain items (see the top of this file) with BatchWriteItem, 25 at a time, until
// none is left unprocessed. Replaces items with the same key.
export async function seedItems(client, items, { tableName = TABLE_NAME } = {}) {
  for (let i = 0; i < items.length; i += 25) {
    let requests = {
      [tableName]: items.slice(i, i + 25).map((item) => ({ PutRequest: { Item: marshall(item) } })),
    };
    for (let attempt = 0; Object.keys(requests).length > 0; attempt++) {
      if (attempt === 10) throw new Error(`seedItems: items left unprocessed in ${tableName}`);
      const out = await client.send(new BatchWriteItemCommand({ RequestItems: requests }));
      requests = out.UnprocessedItems ?? {};
    }
  }
}

// Reads one account's item by its account_id; gives the plain item, or undefined if none.
export async function getItem(client, accountId, { tableName = TABLE_NAME } = {}) {
  const out = await client.send(
    new GetItemCommand({
      TableName: tableName,
      Key: { account_id: { S: accountId } },
      ConsistentRead: true,
    }),
  );
  return out.Item ? unmarshall(out.Item) : undefined;
}

// Reads the whole table, page after page; gives { items (plain, in scan order), pages }.
export async function scanAll(client, { tableName = TABLE_NAME } = {}) {
  const items = [];
  let pages = 0;
  let startKey;
  do {
    const out = await client.send(
      new ScanCommand({ TableName: tableName, ExclusiveStartKey: startKey }),
    );
    pages++;
    for (const item of out.Items ?? []) items.push(unmarshall(item));
    startKey = out.LastEvaluatedKey;
  } while (startKey);
  return { items, pages };
}

// The organisation the fixture files are written for.
export const FIXTURE_ORG = Object.freeze({
  mailSuffix: '@halvorn.com',
  managedRootDomain: 'postvane.halvorn.com',
});

// Reads a fixture file of accounts and gives its items in plain form (arrays become Sets).
// With org ({ mailSuffix, managedRootDomain }), the fixture organisation's managed root-mail
// domain and mail suffix are replaced by org's in every text. Throws on anything but strings
// and non-empty arrays of strings.
export function readAccountsFixture(file = SAMPLE_ACCOUNTS_FILE, { org } = {}) {
  const data = JSON.parse(
    readFileSync(file, 'utf8'),
    org && ((_, value) => (typeof value === 'string' ? forOrganisation(value, org) : value)),
  );
  if (!Array.isArray(data.accounts)) throw new Error(`${file}: no "accounts" array`);
  return data.accounts.map((account, n) => {
    if (typeof account.account_id !== 'string') {
      throw new Error(`${file}: account ${n} has no string account_id`);
    }
    const item = {};
    for (const [name, value] of Object.entries(account)) {
      if (typeof value === 'string') item[name] = value;
      else if (isStringList(value)) item[name] = new Set(value);
      else throw new Error(`${file}: ${account.account_id}.${name} is neither a text nor texts`);
    }
    return item;
  });
}

// The root domain goes first: it holds the mail suffix's domain without its at sign.
function forOrganisation(text, org) {
  return text
    .replaceAll(FIXTURE_ORG.managedRootDomain, org.managedRootDomain)
    .replaceAll(FIXTURE_ORG.mailSuffix, org.mailSuffix);
}

function isStringList(value) {
  return Array.isArray(value) && value.length > 0 && value.every((v) => typeof v === 'string');
}
