// Helpers of the installation and packaging tests.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// Runs a tool that must succeed, with input as its standard input; gives its standard output.
export function runTool(command, args, { env = process.env, cwd, input } = {}) {
  const r = spawnSync(command, args, { env, cwd, input, encoding: 'utf8', timeout: 300000 });
  if (r.error) throw r.error;
  assert.equal(r.status, 0, `${command} ${args.join(' ')} failed:\n${r.stdout}${r.stderr}`);
  return r.stdout;
}

// The regular files below dir, as sorted paths relative to it.
export function listFiles(dir) {
  return fs
    .readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(dir, path.join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}
