// The local DynamoDB of the end-to-end tests (tests/lib/local_dynamodb.mjs), and the
// environment that points quillet at it.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { LOCAL_CREDENTIALS } from '../../lib/local_dynamodb.mjs';
import { baseEnv } from './quillet.mjs';

export * from '../../lib/local_dynamodb.mjs';

// The environment for running quillet against the local DynamoDB at endpoint: the dummy keys,
// no region, and an empty home so that no configuration of the user's is read. Entries of
// extra override these; an entry whose value is undefined is removed.
export function quilletEnv(endpoint, extra = {}) {
  const home = extra.HOME ?? emptyHome();
  const env = baseEnv({
    HOME: home,
    AWS_CONFIG_FILE: join(home, 'no-aws-config'),
    AWS_SHARED_CREDENTIALS_FILE: join(home, 'no-aws-credentials'),
    AWS_EC2_METADATA_DISABLED: 'true',
    AWS_ENDPOINT_URL_DYNAMODB: endpoint,
    AWS_ACCESS_KEY_ID: LOCAL_CREDENTIALS.accessKeyId,
    AWS_SECRET_ACCESS_KEY: LOCAL_CREDENTIALS.secretAccessKey,
    ...extra,
  });
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
  return env;
}

const homes = [];

// A new empty directory, removed when this process exits.
function emptyHome() {
  if (homes.length === 0) {
    process.on('exit', () => homes.forEach((h) => rmSync(h, { recursive: true, force: true })));
  }
  const home = mkdtempSync(join(tmpdir(), 'quillet-home-'));
  homes.push(home);
  return home;
}
