// The zip of the Windows program (cmake/windows_zip.cmake, the release build's package_windows
// target): one folder with quillet.exe and the PowerShell completion script; the program zipped
// is the Windows release build's, which reads no test hook.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { listFiles, runTool } from './lib.mjs';

const build = process.env.QUILLET_BUILD_DIR;
const source = process.env.QUILLET_SOURCE_DIR;
const windowsExe = process.env.QUILLET_WINDOWS_EXE;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-zip-'));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const script = path.join(source, 'cmake/windows_zip.cmake');
const completion = path.join(build, 'generated/completions/powershell/quillet.ps1');

// Zips exe under the name `name`.zip in a new folder; gives the unpacked files' folder.
function zipAndUnpack(exe, name) {
  const zip = path.join(tmp, name, `${name}.zip`);
  fs.mkdirSync(path.dirname(zip));
  runTool('cmake', [`-DEXE=${exe}`, `-DCOMPLETION=${completion}`, `-DOUTPUT=${zip}`, '-P', script]);
  assert.deepEqual(fs.readdirSync(path.dirname(zip)), [path.basename(zip)]);
  const unpacked = path.join(tmp, `${name}-unzipped`);
  fs.mkdirSync(unpacked);
  runTool('cmake', ['-E', 'tar', 'xf', zip], { cwd: unpacked });
  assert.deepEqual(listFiles(unpacked), [`${name}/quillet.exe`, `${name}/quillet.ps1`]);
  return path.join(unpacked, name);
}

test('one folder named after the zip, with quillet.exe and the PowerShell completion script', () => {
  const exe = path.join(tmp, 'quillet.exe');
  fs.writeFileSync(exe, 'MZ stands in for the Windows program\n');
  const folder = zipAndUnpack(exe, 'quillet-1.2.3-windows-x86_64');
  assert.deepEqual(fs.readFileSync(path.join(folder, 'quillet.exe')), fs.readFileSync(exe));
  const ps1 = fs.readFileSync(path.join(folder, 'quillet.ps1'), 'utf8');
  assert.equal(ps1, fs.readFileSync(completion, 'utf8'));
  assert.match(ps1, /Register-ArgumentCompleter/);

  const missing = spawnSync('cmake', [`-DEXE=${path.join(tmp, 'nothing.exe')}`,
    `-DCOMPLETION=${completion}`, `-DOUTPUT=${path.join(tmp, 'x.zip')}`, '-P', script],
  { encoding: 'utf8' });
  assert.notEqual(missing.status, 0);
  assert.match(missing.stderr, /make\s+windows/);
});

test('the zipped program is a Windows release build: no test hook in it', (t) => {
  if (!windowsExe || !fs.existsSync(windowsExe)) {
    t.skip(`no Windows release program at ${windowsExe} (make windows builds it)`);
    return;
  }
  const folder = zipAndUnpack(windowsExe, 'quillet-release');
  const zipped = fs.readFileSync(path.join(folder, 'quillet.exe'));
  assert.ok(zipped.equals(fs.readFileSync(windowsExe)));
  assert.equal(zipped.subarray(0, 2).toString('latin1'), 'MZ');
  assert.ok(!zipped.includes('QUILLET_TEST_STALL_GUARD'), 'the stall guard hook is compiled in');
});
