// No path of the build machine is compiled into the Windows program. On Windows such a path
// names a folder on the current drive (/root/.cache/... is C:\root\.cache\...), which any local
// user may create; had OpenSSL's configuration or module directory been one, a file put there
// would change how the program verifies servers and signs requests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname } from 'node:path';

const exe = readFileSync(process.env.QUILLET_BIN);
const buildPaths = [
  process.env.QUILLET_MINGW_DEPS,
  dirname(process.env.QUILLET_MINGW_DEPS), // the cache where the libraries were built
  process.env.QUILLET_SOURCE_DIR,
  process.env.QUILLET_BUILD_DIR,
].filter((path) => path && path.length > 1);

test('the program holds no path of the build machine', () => {
  for (const path of buildPaths) {
    for (const encoding of ['latin1', 'utf16le']) {
      assert.equal(exe.indexOf(Buffer.from(path, encoding)), -1, `${path} (${encoding})`);
    }
  }
  const text = exe.toString('latin1');
  for (const name of ['ssl', 'ossl-modules', 'engines-3']) {
    const unixDir = new RegExp(`/(root|home|tmp|work|usr|build)/[ -~]*/${name}\\b`);
    assert.doesNotMatch(text, unixDir, name);
  }
});
