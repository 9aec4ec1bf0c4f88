// The browser runs the same game as the desktop: a headless bot battle on a
// fixed step with the same seed, clock and language gives the same battle
// summary in the page as in the desktop game.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Checks, kLoadTimeoutMs, newPage, pageAddress, requireEnv } from './browser.mjs';

// Seeds and steps as a soak run would pick them: a step the desktop's
// default is not, and one that is.
const kRuns = [
  { seed: 7, dt: '0.0166667', clock: '2026-01-01' },
  { seed: 20261, dt: '0.02', clock: '2026-06-15' },
];

// The summary is the one line of JSON a headless bot run prints, compared
// as text: the numbers' printing is part of the same game.
function summaryOf(lines) {
  for (const line of lines.slice().reverse()) {
    try {
      const value = JSON.parse(line);
      if (value && typeof value === 'object' && !Array.isArray(value)) return line;
    } catch (error) {
      // not the summary
    }
  }
  return null;
}

function desktopSummary(game, run) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'skyturret-same-battle-'));
  try {
    const result = spawnSync(game, ['--headless', '--bot', '--seed', String(run.seed), '--dt', run.dt, '--clock',
      run.clock, '--lang', 'en', '--server', 'none', '--data-dir', dataDir], { encoding: 'utf8', timeout: 600000 });
    if (result.status !== 0) throw new Error(`the desktop game exited with ${result.status}: ${result.stderr}`);
    return summaryOf(result.stdout.split('\n'));
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

// The page runs the whole battle in its start (headless, the game never
// hands its loop to the browser) and prints the summary as it exits.
async function pageSummary(browser, run) {
  const context = await browser.createBrowserContext();  // a fresh IndexedDB
  try {
    const page = await newPage(context, { touch: false });
    await page.goto(pageAddress({ headless: true, bot: true, seed: run.seed, dt: run.dt, clock: run.clock, lang: 'en',
      server: 'none' }), { waitUntil: 'load', timeout: kLoadTimeoutMs });
    await page.waitForFunction(() => window.skyturret.exitStatus !== undefined, { timeout: 600000, polling: 200 });
    const { status, output, errors } = await page.evaluate(() => ({
      status: window.skyturret.exitStatus,
      output: window.skyturret.output.slice(),
      errors: window.skyturret.errors.slice(),
    }));
    if (status !== 0) throw new Error(`the page's game exited with ${status}: ${errors.join(' | ')}`);
    return summaryOf(output);
  } finally {
    await context.close();
  }
}

await Checks.run('same_battle_test', async (checks, launch) => {
  const game = requireEnv('SKYTURRET_DESKTOP_GAME');
  const browser = await launch();
  for (const run of kRuns) {
    const what = `seed ${run.seed}, step ${run.dt} s`;
    const desktop = desktopSummary(game, run);
    const web = await pageSummary(browser, run);
    console.log(`  desktop (${what}): ${desktop}`);
    console.log(`  browser (${what}): ${web}`);
    checks.check(desktop !== null && JSON.parse(desktop).finished === true, `the desktop bot finishes its battle (${what})`);
    checks.equal(web, desktop, `the browser's battle summary is the desktop's (${what})`);
  }
});
