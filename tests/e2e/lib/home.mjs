// Temporary home directories for the credential tests: each holds the given files, readable by
// its owner only, and is removed by the cleanup it registers.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A new directory named after `prefix` with `files` (relative path -> content) in it; pushes
// its removal onto `cleanups`.
export function makeHome(cleanups, prefix, files = {}) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  cleanups.push(() => rmSync(home, { recursive: true, force: true }));
  for (const [name, content] of Object.entries(files)) {
    const path = join(home, name);
    mkdirSync(join(path, '..'), { recursive: true });
    writeFileSync(path, content, { mode: 0o600 });
  }
  return home;
}
