// The browser game's figures in headless Chromium with SwiftShader at
// 1280x720: the page's download (raw and gzip-compressed), the time from
// the page's load to the interactive main menu, and the frames per second
// of a battle the bot plays, in wall time.
//   node bench/web_bench.mjs WEB_DIR [--seconds N]
// with SKYTURRET_WEB_URL and SKYTURRET_NODE_MODULES set (bench/web_bench.sh
// sets them).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { kLoadTimeoutMs, launchBrowser, newPage, pageAddress, state } from '../tests/web/browser.mjs';

const args = process.argv.slice(2);
const webDir = args[0];
const secondsAt = args.indexOf('--seconds');
const seconds = secondsAt >= 0 ? Number(args[secondsAt + 1]) : 20;
if (!webDir || !fs.existsSync(path.join(webDir, 'skyturret.html')) || !(seconds > 0 && seconds <= 600)) {
  console.error('usage: web_bench.mjs WEB_DIR [--seconds N (0 < N <= 600)]');
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mb = (bytes) => `${(bytes / 1e6).toFixed(2)} MB`;

// What a browser downloads: the page, its script, its wasm, the content.
let raw = 0;
let gzip = 0;
for (const name of ['skyturret.html', 'skyturret.js', 'skyturret.wasm', 'skyturret.data']) {
  const bytes = fs.readFileSync(path.join(webDir, name));
  const packed = zlib.gzipSync(bytes, { level: 6 }).length;
  raw += bytes.length;
  gzip += packed;
  console.log(`download ${name}: ${mb(bytes.length)} raw, ${mb(packed)} gzip`);
}
console.log(`download total: ${mb(raw)} raw, ${mb(gzip)} gzip (goal: under 15 MB compressed)`);

const browser = await launchBrowser();
try {
  // Load to menu, in a fresh profile each time (no cached files, a new
  // player's calendar), three times.
  const loads = [];
  for (let i = 0; i < 3; ++i) {
    const context = await browser.createBrowserContext();
    const page = await newPage(context, { touch: false });
    const start = Date.now();
    await page.goto(pageAddress({ server: 'none' }), { waitUntil: 'load', timeout: kLoadTimeoutMs });
    const loaded = Date.now();
    await page.waitForFunction(() => window.skyturret.ready, { timeout: kLoadTimeoutMs, polling: 20 });
    const ready = Date.now();
    await page.waitForFunction(
      () => {
        const s = window.skyturret.command('state')[0];
        return s.screen === 'mainMenu' && s.bootFinished;
      },
      { timeout: kLoadTimeoutMs, polling: 20 },
    );
    const menu = Date.now();
    loads.push(menu - start);
    console.log(`load ${i + 1}: page loaded ${loaded - start} ms, game started ${ready - start} ms, ` +
      `main menu ${menu - start} ms`);
    await context.close();
  }
  loads.sort((a, b) => a - b);
  console.log(`load to main menu: median ${loads[1]} ms (of ${loads.join(', ')})`);

  // The bot's battle at the page's own pace: game frames and the page's
  // animation frames over the same wall time.
  const page = await newPage(browser, { touch: false });
  await page.goto(pageAddress({ server: 'none', bot: true, seed: 7 }), { waitUntil: 'load', timeout: kLoadTimeoutMs });
  await page.waitForFunction(() => window.skyturret.ready, { timeout: kLoadTimeoutMs, polling: 50 });
  await page.waitForFunction(() => {
    const s = window.skyturret.command('state')[0];
    return s.screen === 'battle' && s.player && s.player.gameStarted;
  }, { timeout: kLoadTimeoutMs, polling: 50 });
  await page.evaluate(() => {
    window.skyturretBenchFrames = 0;
    const count = () => {
      window.skyturretBenchFrames++;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const before = await state(page);
  const pageFramesBefore = await page.evaluate(() => window.skyturretBenchFrames);
  const start = Date.now();
  const samples = [];
  let last = before.frame;
  let lastAt = start;
  while (Date.now() - start < seconds * 1000) {
    await sleep(1000);
    const s = await state(page);
    const now = Date.now();
    samples.push(((s.frame - last) * 1000) / (now - lastAt));
    last = s.frame;
    lastAt = now;
  }
  const after = await state(page);
  const elapsedSec = (Date.now() - start) / 1000;
  const pageFrames = (await page.evaluate(() => window.skyturretBenchFrames)) - pageFramesBefore;
  samples.sort((a, b) => a - b);
  console.log(`battle (bot, 1280x720, SwiftShader): ${((after.frame - before.frame) / elapsedSec).toFixed(1)} game ` +
    `frames/s over ${elapsedSec.toFixed(1)} s (per second: median ${samples[samples.length >> 1].toFixed(1)}, ` +
    `lowest ${samples[0].toFixed(1)}); the page's animation frames ${(pageFrames / elapsedSec).toFixed(1)}/s; ` +
    `still in battle: ${after.screen === 'battle'}, shots ${after.battle ? after.battle.shots : '?'}`);
} finally {
  await browser.close();
}
