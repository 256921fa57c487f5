// The cases on which quillet and the AWS command line must choose the same keys: a table of the
// shared files' and the environment's quirks, and a seeded generator of file pairs mixing them.
//
// A case: { name, files: { path under the home: text }, env: { name: value }, helpers: { name:
// output object } }. In texts and values, @HOME@ stands for the case's home directory and
// @HELPER@ for a credential_process helper that prints helpers[its first argument] as JSON.
// Access keys are AK_*, secrets SK_*, session tokens TK_*.

const keys = (label) => `aws_access_key_id = AK_${label}\naws_secret_access_key = SK_${label}\n`;
const CONFIG = '.aws/config';
const CREDENTIALS = '.aws/credentials';
const creds = (text, env = {}) => ({ files: { [CREDENTIALS]: text }, env });
const config = (text, env = {}) => ({ files: { [CONFIG]: text }, env });
const both = (configText, credentialsText, env = {}) => ({
  files: { [CONFIG]: configText, [CREDENTIALS]: credentialsText },
  env,
});
const helper = (label, extra = {}) => ({
  Version: 1,
  AccessKeyId: `AK_${label}`,
  SecretAccessKey: `SK_${label}`,
  ...extra,
});
const ENV_KEYS = { AWS_ACCESS_KEY_ID: 'AK_env', AWS_SECRET_ACCESS_KEY: 'SK_env' };

const table = {
  // Comments, blanks and layout.
  'plain-credentials': creds(`[default]\n${keys('c')}`),
  'plain-config': config(`[default]\n${keys('d')}`),
  'full-line-comments': creds(`# top\n; top\n[default]\n# inside\n; inside\n${keys('c')}# end\n`),
  'inline-hash-after-blank': creds('[default]\naws_access_key_id = AK_a # note\naws_secret_access_key = SK_a\n'),
  'inline-semicolon-after-blank': creds('[default]\naws_access_key_id = AK_a\naws_secret_access_key = SK_a ; note\n'),
  'inline-hash-glued': creds('[default]\naws_access_key_id = AK_a#b\naws_secret_access_key = SK_a;b\n'),
  'comment-after-header': creds(`[default] # note\n${keys('c')}`),
  'indented-settings': creds('[default]\n  aws_access_key_id = AK_i\n  aws_secret_access_key = SK_i\n'),
  'nested-block-before-keys': config(`[default]\ns3 =\n  max_concurrent_requests = 10\n  addressing_style = path\n${keys('n')}`),
  'blank-lines-and-trailing-blanks': creds(`\n\n[default]   \n\n${keys('c')}\n\n`),
  // Section names in each file.
  'prefixed-name-in-credentials': creds(`[profile dev]\n${keys('p')}`, { AWS_PROFILE: 'dev' }),
  'bare-name-in-config': config(`[dev]\n${keys('b')}`, { AWS_PROFILE: 'dev' }),
  'prefixed-name-in-config': config(`[profile dev]\n${keys('p')}`, { AWS_PROFILE: 'dev' }),
  'default-then-profile-default': config(`[default]\n${keys('bare')}[profile default]\n${keys('prefixed')}`),
  'profile-default-then-default': config(`[profile default]\n${keys('prefixed')}[default]\n${keys('bare')}`),
  'duplicate-section': creds(`[default]\n${keys('first')}[default]\n${keys('second')}`),
  'duplicate-section-other-keys': creds(`[default]\naws_access_key_id = AK_first\n[default]\naws_secret_access_key = SK_second\n`),
  'duplicate-key': creds('[default]\naws_access_key_id = AK_first\naws_access_key_id = AK_second\naws_secret_access_key = SK_x\n'),
  'blanks-inside-brackets': creds(`[ default ]\n${keys('c')}`),
  'blanks-inside-prefixed-brackets': config(`[ profile dev ]\n${keys('p')}`, { AWS_PROFILE: 'dev' }),
  'dotted-name': config(`[profile dev.team]\n${keys('dot')}`, { AWS_PROFILE: 'dev.team' }),
  'non-ascii-name': creds(`[dév]\n${keys('na')}`, { AWS_PROFILE: 'dév' }),
  'quoted-profile-name': config(`[profile "dev team"]\n${keys('q')}`, { AWS_PROFILE: 'dev team' }),
  'unquoted-name-with-blank': config(`[profile dev team]\n${keys('q')}`, { AWS_PROFILE: 'dev team' }),
  // Keys and values.
  'key-case': creds('[default]\nAWS_Access_Key_ID = AK_k\nAws_Secret_Access_Key = SK_k\n'),
  'tabs-around-separator': creds('[default]\naws_access_key_id\t=\tAK_t\naws_secret_access_key=SK_t\n'),
  'colon-separator': creds('[default]\naws_access_key_id: AK_col\naws_secret_access_key : SK_col\n'),
  'colon-line-in-config-with-env-keys': config('[default]\nregion: us-east-1\n', ENV_KEYS),
  'empty-token-value': creds(`[default]\n${keys('e')}aws_session_token =\n`),
  'empty-key-value': creds('[default]\naws_access_key_id =\naws_secret_access_key = SK_e\n'),
  'quoted-value': creds('[default]\naws_access_key_id = "AK_q"\naws_secret_access_key = SK_q\n'),
  'crlf': creds(`[default]\r\n${keys('crlf').replaceAll('\n', '\r\n')}`),
  'byte-order-mark': creds(`\uFEFF[default]\n${keys('bom')}`),
  'profile-token': creds(`[default]\n${keys('t')}aws_session_token = TK_t\n`),
  'profile-security-token': creds(`[default]\n${keys('t')}aws_security_token = TK_old\n`),
  'profile-both-tokens': creds(`[default]\n${keys('t')}aws_session_token = TK_new\naws_security_token = TK_old\n`),
  // Both files.
  'parts-in-both-files': both('[default]\naws_access_key_id = AK_cfg\n', '[default]\naws_secret_access_key = SK_crd\n'),
  'full-keys-in-both-files': both(`[default]\n${keys('cfg')}`, `[default]\n${keys('crd')}`),
  'token-only-in-config': both('[default]\naws_session_token = TK_cfg\n', `[default]\n${keys('crd')}`),
  // Environment against profiles.
  'environment-over-profile': creds(`[default]\n${keys('c')}`, ENV_KEYS),
  'environment-id-without-secret': creds(`[default]\n${keys('c')}`, { AWS_ACCESS_KEY_ID: 'AK_env' }),
  'environment-secret-without-id': creds(`[default]\n${keys('c')}`, { AWS_SECRET_ACCESS_KEY: 'SK_env' }),
  'environment-empty-id': creds(`[default]\n${keys('c')}`, { AWS_ACCESS_KEY_ID: '', AWS_SECRET_ACCESS_KEY: 'SK_env' }),
  'environment-session-token': creds('', { ...ENV_KEYS, AWS_SESSION_TOKEN: 'TK_env' }),
  'environment-security-token': creds('', { ...ENV_KEYS, AWS_SECURITY_TOKEN: 'TK_old' }),
  'environment-both-tokens': creds('', { ...ENV_KEYS, AWS_SESSION_TOKEN: 'TK_new', AWS_SECURITY_TOKEN: 'TK_old' }),
  'environment-expired': creds('', { ...ENV_KEYS, AWS_CREDENTIAL_EXPIRATION: '2020-01-01T00:00:00Z' }),
  'environment-expiration-ahead': creds('', { ...ENV_KEYS, AWS_CREDENTIAL_EXPIRATION: '2099-01-01T00:00:00Z' }),
  'environment-older-key-names': creds('', { AWS_ACCESS_KEY: 'AK_old', AWS_SECRET_KEY: 'SK_old' }),
  'aws-profile': creds(`[default]\n${keys('c')}[dev]\n${keys('dev')}`, { AWS_PROFILE: 'dev' }),
  'aws-default-profile': creds(`[default]\n${keys('c')}[dev]\n${keys('dev')}`, { AWS_DEFAULT_PROFILE: 'dev' }),
  'aws-profile-over-default-profile': creds(`[a]\n${keys('a')}[b]\n${keys('b')}`, { AWS_PROFILE: 'a', AWS_DEFAULT_PROFILE: 'b' }),
  'empty-aws-profile': creds(`[default]\n${keys('c')}`, { AWS_PROFILE: '' }),
  'missing-profile': creds(`[default]\n${keys('c')}`, { AWS_PROFILE: 'nope' }),
  'named-default-missing-with-env-keys': creds(`[dev]\n${keys('dev')}`, { ...ENV_KEYS, AWS_DEFAULT_PROFILE: 'default' }),
  'missing-profile-with-env-keys': creds(`[default]\n${keys('c')}`, { ...ENV_KEYS, AWS_PROFILE: 'nope' }),
  'no-files': { files: {}, env: {} },
  // Where the files are.
  'config-file-tilde': { files: { 'alt/config': `[default]\n${keys('alt')}` }, env: { AWS_CONFIG_FILE: '~/alt/config' } },
  'config-file-dollar-home': { files: { 'alt/config': `[default]\n${keys('alt')}` }, env: { AWS_CONFIG_FILE: '$HOME/alt/config' } },
  'credentials-file-braces': { files: { 'alt/credentials': `[default]\n${keys('alt')}` }, env: { ALT: '@HOME@/alt', AWS_SHARED_CREDENTIALS_FILE: '${ALT}/credentials' } },
  'credentials-file-unset-reference': { files: { 'alt/credentials': `[default]\n${keys('alt')}` }, env: { AWS_SHARED_CREDENTIALS_FILE: '$NOPE/credentials' } },
  'empty-config-file-variable': { files: { [CONFIG]: `[default]\n${keys('cfg')}` }, env: { AWS_CONFIG_FILE: '' } },
  // credential_process.
  'process': { ...config('[default]\ncredential_process = @HELPER@ plain\n'), helpers: { plain: helper('proc') } },
  'process-quoted-argument': { ...config('[default]\ncredential_process = @HELPER@ "plain"\n'), helpers: { plain: helper('proc') } },
  'process-shell-variable': { ...config('[default]\ncredential_process = @HELPER@ $WHICH\n', { WHICH: 'plain' }), helpers: { plain: helper('proc') } },
  'process-with-token-and-expiration': { ...config('[default]\ncredential_process = @HELPER@ t\n'), helpers: { t: helper('proc', { SessionToken: 'TK_proc', Expiration: '2099-01-01T00:00:00Z' }) } },
  'process-expired': { ...config('[default]\ncredential_process = @HELPER@ old\n'), helpers: { old: helper('proc', { SessionToken: 'TK_proc', Expiration: '2020-01-01T00:00:00Z' }) } },
  'process-version-2': { ...config('[default]\ncredential_process = @HELPER@ v2\n'), helpers: { v2: helper('proc', { Version: 2 }) } },
  'process-and-credentials-file-keys': { ...both('[default]\ncredential_process = @HELPER@ plain\n', `[default]\n${keys('crd')}`), helpers: { plain: helper('proc') } },
  'process-and-config-keys': { ...config(`[default]\ncredential_process = @HELPER@ plain\n${keys('cfg')}`), helpers: { plain: helper('proc') } },
  // source_profile chains.
  'role-from-source-profile': both('[profile r]\nrole_arn = arn:aws:iam::111111111111:role/R1\nsource_profile = base\n', `[base]\n${keys('base')}`, { AWS_PROFILE: 'r' }),
  'role-two-hops': config(`[profile r2]\nrole_arn = arn:aws:iam::1:role/R2\nsource_profile = r1\n[profile r1]\nrole_arn = arn:aws:iam::1:role/R1\nsource_profile = base\n[profile base]\n${keys('base')}`, { AWS_PROFILE: 'r2' }),
  'role-own-source': config(`[profile self]\nrole_arn = arn:aws:iam::1:role/Self\nsource_profile = self\n${keys('self')}`, { AWS_PROFILE: 'self' }),
  'role-loop': config('[profile a]\nrole_arn = arn:aws:iam::1:role/A\nsource_profile = b\n[profile b]\nrole_arn = arn:aws:iam::1:role/B\nsource_profile = a\n', { AWS_PROFILE: 'a' }),
  'role-missing-source': config('[profile r]\nrole_arn = arn:aws:iam::1:role/R\nsource_profile = nope\n', { AWS_PROFILE: 'r' }),
  'role-from-process-source': { ...config('[profile r]\nrole_arn = arn:aws:iam::1:role/RP\nsource_profile = p\n[profile p]\ncredential_process = @HELPER@ plain\n', { AWS_PROFILE: 'r' }), helpers: { plain: helper('proc') } },
  'role-with-environment-keys-set': both('[profile r]\nrole_arn = arn:aws:iam::1:role/R1\nsource_profile = base\n', `[base]\n${keys('base')}`, { ...ENV_KEYS, AWS_PROFILE: 'r' }),
};

// The table, as named cases.
export const tableCases = Object.entries(table).map(([name, c]) => ({ helpers: {}, ...c, name }));

// A small deterministic generator (mulberry32).
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// `count` cases, each a config and a credentials file holding a few profiles written with the
// quirks on which both programs agree (separators, key case, comments, blank lines, line ends,
// tokens and their older name, both files, the profile variables, environment keys, roles).
export function generatedCases(seed, count) {
  const next = random(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const chance = (p) => next() < p;
  const names = ['default', 'dev', 'ops', 'x.y', 'base'];
  const cases = [];
  for (let n = 0; n < count; n++) {
    const eol = chance(0.2) ? '\r\n' : '\n';
    const line = (key, value) => {
      const name = chance(0.2) ? key.toUpperCase() : key;
      return `${name}${pick([' = ', '=', ' =\t', ': ', ' : ', '\t= '])}${value}`;
    };
    const files = { config: [], credentials: [] };
    const comment = (list) => {
      if (chance(0.3)) list.push(pick(['# note', '; note', '#', '']));
    };
    const used = new Set();
    for (let p = 0; p < 1 + Math.floor(next() * 4); p++) {
      const name = pick(names);
      if (used.has(name)) continue;
      used.add(name);
      const label = `${n}_${p}`;
      const inCredentials = chance(0.5);
      const list = inCredentials ? files.credentials : files.config;
      comment(list);
      list.push(inCredentials || name === 'default' ? `[${name}]` : `[profile ${name}]`);
      comment(list);
      const role = !inCredentials && name !== 'base' && chance(0.2);
      if (role) {
        list.push(line('role_arn', `arn:aws:iam::1:role/G${label}`));
        list.push(line('source_profile', 'base'));
      } else if (chance(0.9)) {
        list.push(line('aws_access_key_id', `AK_${label}`));
        if (chance(0.9)) list.push(line('aws_secret_access_key', `SK_${label}`));
        if (chance(0.3)) list.push(line(pick(['aws_session_token', 'aws_security_token']), `TK_${label}`));
      }
      if (chance(0.3)) list.push(line('region', pick(['us-east-1', 'eu-west-1'])));
      comment(list);
    }
    const env = {};
    if (chance(0.3)) env.AWS_PROFILE = pick([...names, 'missing']);
    if (chance(0.2)) env.AWS_DEFAULT_PROFILE = pick(names);
    if (chance(0.2)) Object.assign(env, ENV_KEYS);
    if (chance(0.1)) env.AWS_SESSION_TOKEN = 'TK_env';
    const text = (list) => (list.length ? list.join(eol) + eol : undefined);
    const caseFiles = {};
    if (text(files.config) !== undefined) caseFiles[CONFIG] = text(files.config);
    if (text(files.credentials) !== undefined) caseFiles[CREDENTIALS] = text(files.credentials);
    cases.push({ name: `generated-${seed}-${n}`, files: caseFiles, env, helpers: {} });
  }
  return cases;
}

// Client settings, each case with what shows quillet's value: 'attempts' (requests against a
// stand-in that answers 500), 'endpoint' (the host quillet asks an HTTPS proxy for), 'ca_bundle'
// (the bundle file it names when the file is missing) or 'imds' (whether it asks the instance
// metadata service for credentials).
const settingTable = {
  'setting-attempts-environment': { observe: 'attempts', ...creds('', { ...ENV_KEYS, AWS_MAX_ATTEMPTS: '2' }) },
  'setting-attempts-profile': { observe: 'attempts', ...config('[default]\nmax_attempts = 3\n', ENV_KEYS) },
  'setting-attempts-environment-over-profile': { observe: 'attempts', ...config('[default]\nmax_attempts = 3\n', { ...ENV_KEYS, AWS_MAX_ATTEMPTS: '1' }) },
  'setting-attempts-selected-profile': { observe: 'attempts', ...config('[default]\nmax_attempts = 3\n[profile dev]\nmax_attempts: 2\n', { ...ENV_KEYS, AWS_PROFILE: 'dev' }) },
  'setting-attempts-not-a-number': { observe: 'attempts', ...creds('', { ...ENV_KEYS, AWS_MAX_ATTEMPTS: 'two' }) },
  'setting-attempts-zero': { observe: 'attempts', ...creds('', { ...ENV_KEYS, AWS_MAX_ATTEMPTS: '0' }) },
  'setting-endpoint-default': { observe: 'endpoint', ...creds('', ENV_KEYS) },
  'setting-endpoint-fips-environment': { observe: 'endpoint', ...creds('', { ...ENV_KEYS, AWS_USE_FIPS_ENDPOINT: 'true' }) },
  'setting-endpoint-fips-upper-case': { observe: 'endpoint', ...creds('', { ...ENV_KEYS, AWS_USE_FIPS_ENDPOINT: 'TRUE' }) },
  'setting-endpoint-dualstack-profile': { observe: 'endpoint', ...config('[default]\nuse_dualstack_endpoint = true\n', ENV_KEYS) },
  'setting-endpoint-both-profile': { observe: 'endpoint', ...config('[default]\nuse_dualstack_endpoint = true\nuse_fips_endpoint = true\n', ENV_KEYS) },
  'setting-endpoint-environment-false-over-profile': { observe: 'endpoint', ...config('[default]\nuse_fips_endpoint = true\n', { ...ENV_KEYS, AWS_USE_FIPS_ENDPOINT: 'false' }) },
  'setting-ca-bundle-environment': { observe: 'ca_bundle', ...creds('', { ...ENV_KEYS, AWS_CA_BUNDLE: '@HOME@/env.pem' }) },
  'setting-ca-bundle-profile': { observe: 'ca_bundle', ...config('[default]\nca_bundle = @HOME@/profile.pem\n', ENV_KEYS) },
  'setting-ca-bundle-environment-over-profile': { observe: 'ca_bundle', ...config('[default]\nca_bundle = @HOME@/profile.pem\n', { ...ENV_KEYS, AWS_CA_BUNDLE: '@HOME@/env.pem' }) },
  'setting-imds-disabled': { observe: 'imds', ...creds('', { AWS_EC2_METADATA_DISABLED: 'true' }) },
  'setting-imds-disabled-upper-case': { observe: 'imds', ...creds('', { AWS_EC2_METADATA_DISABLED: 'TRUE' }) },
  'setting-imds-enabled': { observe: 'imds', ...creds('', { AWS_EC2_METADATA_DISABLED: 'false' }) },
};

export const settingCases = Object.entries(settingTable).map(([name, c]) => ({ helpers: {}, ...c, name }));
