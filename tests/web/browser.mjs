// What the browser tests share: launching the system's Chromium through
// puppeteer-core, opening the game's page, reading the game through its
// script driver (window.skyturret.command) and touching it through real
// input of the DevTools protocol.
//
// The environment (set by scripts/test-web.sh):
//   SKYTURRET_WEB_URL        the served page, http://HOST:PORT/skyturret.html
//   SKYTURRET_CHROMIUM       the browser to launch (default /usr/bin/chromium)
//   SKYTURRET_NODE_MODULES   the folder holding puppeteer-core
//   SKYTURRET_DESKTOP_GAME   the desktop game, for comparisons
//   SKYTURRET_WEB_SHOTS      a folder for screenshots
//
// Waits here are for the browser (a page loading, an answer): game time
// moves only by the driver's own frames.
import { createRequire } from 'node:module';
import path from 'node:path';

export function requireEnv(name) {
  const value = process.env[name];
  if (!value) {
    console.error(`${name} is not set: run the browser tests through scripts/test-web.sh`);
    process.exit(2);
  }
  return value;
}

function loadPuppeteer() {
  const modules = requireEnv('SKYTURRET_NODE_MODULES');
  return createRequire(path.resolve(modules, 'index.js'))('puppeteer-core');
}

// How long the browser may take to load and start the game, in ms.
export const kLoadTimeoutMs = 120000;

// SwiftShader's WebGL 2 on the CPU: no GPU is needed, and the picture is the
// same on every machine.
export async function launchBrowser({ width = 1280, height = 720 } = {}) {
  const puppeteer = loadPuppeteer();
  return puppeteer.launch({
    executablePath: process.env.SKYTURRET_CHROMIUM || '/usr/bin/chromium',
    headless: 'new',
    args: [
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
      '--no-sandbox',  // the tests may run as root
      `--window-size=${width},${height}`,
      // A hidden or idle page must not throttle the game's frames.
      '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows',
    ],
    protocolTimeout: kLoadTimeoutMs,
  });
}

// The page's address with the game's options (`{ server: 'none', seed: 7,
// bot: true }` gives ?server=none&seed=7&bot).
export function pageAddress(options = {}) {
  const address = new URL(requireEnv('SKYTURRET_WEB_URL'));
  for (const [name, value] of Object.entries(options)) {
    if (value === true) address.searchParams.set(name, '');
    else if (value !== false && value !== undefined) address.searchParams.set(name, String(value));
  }
  // A flag reads better without its "=".
  return address.toString().replace(/=(?=&|$)/g, '');
}

// A page with a touch screen of the given size, its console and failures
// kept in `page.skyturretLog`.
export async function newPage(browser, { width = 1280, height = 720, touch = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, hasTouch: touch, isMobile: false, deviceScaleFactor: 1 });
  page.skyturretLog = [];
  page.on('pageerror', (error) => page.skyturretLog.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    // A failed load is reported below with its address.
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))
      page.skyturretLog.push(`console: ${message.text()}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) page.skyturretLog.push(`HTTP ${response.status()}: ${response.url()}`);
  });
  page.on('requestfailed', (request) => page.skyturretLog.push(`request failed: ${request.url()}`));
  return page;
}

// Opens (or reloads) the game and waits until it takes commands.
export async function openGame(page, options = {}) {
  await page.goto(pageAddress(options), { waitUntil: 'load', timeout: kLoadTimeoutMs });
  await waitUntilReady(page);
}

export async function reloadGame(page) {
  await page.reload({ waitUntil: 'load', timeout: kLoadTimeoutMs });
  await waitUntilReady(page);
}

async function waitUntilReady(page) {
  await page.waitForFunction(
    () => (window.skyturret && window.skyturret.ready) || document.getElementById('failed').style.display === 'flex',
    { timeout: kLoadTimeoutMs, polling: 100 },
  );
  const failed = await page.evaluate(() => !window.skyturret.ready && document.getElementById('failed-text').textContent);
  if (failed) throw new Error(`the game did not start: ${failed}`);
}

// One driver command's answers (an array of objects).
export async function command(page, line) {
  return page.evaluate((text) => window.skyturret.command(text), line);
}

// The one answer of a command that answers once; an {"error"} throws.
export async function answer(page, line) {
  const answers = await command(page, line);
  if (answers.length !== 1) throw new Error(`${line}: ${answers.length} answers: ${JSON.stringify(answers)}`);
  if (answers[0].error !== undefined) throw new Error(`${line}: ${answers[0].error}`);
  return answers[0];
}

export async function state(page) {
  return answer(page, 'state');
}

// Steps game time until the screen shows, at most `limitSec` game seconds.
export async function untilScreen(page, screen, limitSec = 30) {
  const reached = await answer(page, `until ${screen} ${limitSec}`);
  if (!reached.reached) throw new Error(`the game did not reach ${screen} in ${limitSec} s of game time`);
}

// A widget's centre in the page's CSS pixels: the driver answers in the
// game's screen pixels (from the top left), which the canvas stretches over
// its box.
export async function centreOf(page, widgetPath) {
  const { rect, screen } = await answer(page, `rect ${widgetPath}`);
  const box = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return {
    x: box.left + ((rect[0] + rect[2] / 2) * box.width) / screen[0],
    y: box.top + ((rect[1] + rect[3] / 2) * box.height) / screen[1],
  };
}

// A finger on the widget, through the browser's touch events, and `frames`
// frames while it is down.
export async function touchWidget(page, widgetPath, { frames = 2 } = {}) {
  const { x, y } = await centreOf(page, widgetPath);
  await page.touchscreen.touchStart(x, y);
  await command(page, `frames ${frames}`);
  await page.touchscreen.touchEnd();
  await command(page, 'frames 2');
}

// How many distinct colours a PNG shows, decoded by the browser itself.
export async function distinctColours(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    const colours = new Set();
    for (let i = 0; i < pixels.length; i += 4) colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
    return colours.size;
  }, Buffer.from(png).toString('base64'));
}

// The checks of one test file: each failure is printed as it is found; the
// process ends non-zero when any failed.
export class Checks {
  constructor(name) {
    this.name = name;
    this.failures = 0;
  }
  check(ok, what, detail = '') {
    if (ok) {
      console.log(`  ok: ${what}`);
    } else {
      this.failures++;
      console.log(`  FAILED: ${what}${detail ? `: ${detail}` : ''}`);
    }
    return ok;
  }
  equal(actual, expected, what) {
    const a = JSON.stringify(actual);
    const e = JSON.stringify(expected);
    return this.check(a === e, what, `${a} != ${e}`);
  }
  // Runs the body, counts an exception as a failure, closes the browser,
  // and exits with the result.
  static async run(name, body) {
    const checks = new Checks(name);
    let browser = null;
    try {
      await body(checks, async (options) => (browser = await launchBrowser(options)));
    } catch (error) {
      checks.failures++;
      console.log(`  FAILED: ${error && error.stack ? error.stack : error}`);
    } finally {
      if (browser) await browser.close().catch(() => {});
    }
    console.log(checks.failures === 0 ? `${name}: passed` : `${name}: ${checks.failures} check(s) failed`);
    process.exit(checks.failures === 0 ? 0 : 1);
  }
}
