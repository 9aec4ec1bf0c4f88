// The page in a phone's form, in headless Chromium emulating a phone held in
// landscape: the canvas at the screen's density, the interface at 16:9 and
// 20:9, the "Turn your phone" notice and a paused game while portrait, one
// tap being one click, the fire control under a finger, a hidden page
// taking no game time, and a devicemotion reading reaching the game's
// gyroscope.
//
// Needs SKYTURRET_WEB_URL (the served page) and SKYTURRET_CHROMIUM (the
// browser); exits 0 when every check passed. Game time is stepped by the
// page's own animation frames or the driver's `frames`, never by waiting.
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

// Through require, which looks in NODE_PATH (an import does not).
const puppeteer = createRequire(import.meta.url)('puppeteer-core');

const pageUrl = process.env.SKYTURRET_WEB_URL;
const chromium = process.env.SKYTURRET_CHROMIUM || '/usr/bin/chromium';
if (!pageUrl) {
  console.error('phone_test: SKYTURRET_WEB_URL is not set (the address of the served skyturret.html)');
  process.exit(2);
}

const failures = [];
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures.push(what);
}

// A phone in landscape at three device pixels a CSS pixel.
const phone = (width, height) => ({width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
                                   isLandscape: width > height});

const shots = fs.mkdtempSync(path.join(os.tmpdir(), 'skyturret-phone-'));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: 'new',
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox'],
});
try {
  const page = await browser.newPage();
  const logs = [];
  page.on('console', (message) => logs.push(message.text()));
  page.on('pageerror', (error) => failures.push('page error: ' + error.message));
  await page.setViewport(phone(800, 360));
  const url = new URL(pageUrl);
  url.searchParams.set('server', 'none');
  url.searchParams.set('seed', '7');
  await page.goto(url.toString());
  await page.waitForFunction(() => window.skyturret && window.skyturret.ready, {timeout: 120000});
  await page.waitForFunction(() => window.skyturret.command('state')[0].screen === 'mainMenu',
                             {timeout: 120000, polling: 100});

  const command = (line) => page.evaluate((l) => window.skyturret.command(l), line);
  const state = async () => (await command('state'))[0];
  const call = async (operation) => {
    const answer = (await command('call ' + operation))[0];
    if (!answer || answer.result === undefined) throw new Error(operation + ' answered ' + JSON.stringify(answer));
    return answer.result;
  };
  // Lets the page run `count` of its own animation frames: the game's free
  // loop runs in them, unless it is suspended.
  const animationFrames = (count) => page.evaluate((n) => new Promise((done) => {
    let left = n;
    const next = () => (--left <= 0 ? done() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }), count);
  // The page has its new size once the game's window has it.
  const resizeTo = async (viewport) => {
    await page.setViewport(viewport);
    await page.waitForFunction((w, h) => {
      const s = window.skyturret.command('call Window.State')[0].result;
      return s && s.sizePt[0] === w && s.sizePt[1] === h;
    }, {timeout: 20000, polling: 50}, viewport.width, viewport.height);
    await animationFrames(3);
  };
  // A screenshot that is not one colour: the share of its sampled pixels
  // that differ from the first one.
  const shoot = async (name) => {
    const file = path.join(shots, name + '.png');
    const data = await page.screenshot({encoding: 'base64'});
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
    const varied = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + png;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = 64;
      canvas.height = 32;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0, 64, 32);
      const pixels = context.getImageData(0, 0, 64, 32).data;
      let differing = 0;
      for (let i = 4; i < pixels.length; i += 4)
        if (Math.abs(pixels[i] - pixels[0]) + Math.abs(pixels[i + 1] - pixels[1]) + Math.abs(pixels[i + 2] - pixels[2]) > 24) ++differing;
      return differing / (pixels.length / 4);
    }, data);
    return {file, varied};
  };

  // The menu as a player finds it on a first day: booted, the day's reward
  // collected (its window covers the menu until then).
  for (let i = 0; i < 60 && !(await state()).bootFinished; ++i) await command('frames 10');
  const reward = 'Canvas/rewardPanel';
  if ((await command('visible ' + reward))[0].visible) {
    await command('tap ' + reward + '/rewWin/cells/Day1/myBtn');
    for (let i = 0; i < 60 && (await command('visible ' + reward))[0].visible; ++i) await command('frames 10');
  }
  check((await state()).bootFinished && !(await command('visible ' + reward))[0].visible,
        'the main menu is up, the day\'s reward collected');

  // ---- the screen's aspect and density
  for (const [label, width, height] of [['20:9', 800, 360], ['19.5:9', 780, 360], ['18:9', 720, 360],
                                        ['16:9', 640, 360]]) {
    await resizeTo(phone(width, height));
    const window = await call('Window.State');
    check(window.drawablePx[0] === width * 3 && window.drawablePx[1] === height * 3,
          `${label}: the canvas has the screen's pixels (${window.drawablePx} for ${width}x${height} at 3x)`);
    check(!window.suspended, `${label}: landscape plays`);
    const play = window.controls.gameBtn;
    check(play && play.visible && play.x >= 0 && play.y >= 0 && play.x + play.w <= width && play.y + play.h <= height,
          `${label}: Play lies on the screen (${JSON.stringify(play)})`);
    if (label === '20:9' || label === '16:9') {
      const shot = await shoot('menu-' + label.replace(':', 'x'));
      check(shot.varied > 0.05, `${label}: the screenshot ${shot.file} is not blank (${shot.varied.toFixed(2)} varied)`);
    }
  }

  // ---- portrait is refused
  await resizeTo(phone(360, 800));
  const turnShown = await page.evaluate(() => getComputedStyle(document.getElementById('turn')).display !== 'none');
  check(turnShown, 'portrait: the "Turn your phone" notice covers the page');
  let window = await call('Window.State');
  check(window.suspended && window.muted, 'portrait: the game is suspended and muted');
  let before = await state();
  await animationFrames(20);
  let after = await state();
  check(after.timeSec === before.timeSec && after.frame === before.frame,
        `portrait: no game time passes (${before.timeSec} s, frame ${before.frame} -> ${after.timeSec} s, frame ${after.frame})`);
  await resizeTo(phone(800, 360));
  const turnHidden = await page.evaluate(() => getComputedStyle(document.getElementById('turn')).display === 'none');
  check(turnHidden, 'landscape again: the notice is gone');
  before = await state();
  await animationFrames(20);
  after = await state();
  check(after.frame > before.frame && after.timeSec > before.timeSec, 'landscape again: game time moves');
  window = await call('Window.State');
  check(!window.suspended && !window.muted, 'landscape again: not suspended, sound on');

  // ---- one tap on a button is one click
  window = await call('Window.State');
  const play = window.controls.gameBtn;
  await page.touchscreen.tap(play.x + play.w / 2, play.y + play.h / 2);
  await command('frames 30');
  let s = await state();
  check(s.screen === 'battle', `a tap on Play starts a battle (screen ${s.screen})`);
  // The first tap was the page's first gesture.
  const fullscreen = await page.evaluate(() => document.fullscreenElement === document.documentElement);
  check(fullscreen || logs.some((line) => line.startsWith('skyturret: full screen refused')),
        'the first tap asked for full screen (granted, or the refusal logged)');
  window = await call('Window.State');
  const scope = window.controls.scopeBtn;
  await page.touchscreen.tap(scope.x + scope.w / 2, scope.y + scope.h / 2);
  await command('frames 2');
  s = await state();
  check(s.player.scoped === true, 'one tap on the scope button zooms in once (a doubled click would zoom back out)');
  await page.touchscreen.tap(scope.x + scope.w / 2, scope.y + scope.h / 2);
  await command('frames 2');
  s = await state();
  check(s.player.scoped === false, 'a second tap zooms out');

  // ---- a finger held on the fire control fires
  const fire = window.controls.fireBtn;
  const shellsBefore = s.player.shells;
  await page.touchscreen.touchStart(fire.x + fire.w / 2, fire.y + fire.h / 2);
  await command('frames 30');
  s = await state();
  check(s.player.shooting && s.player.shells < shellsBefore,
        `a finger on the fire control fires (shells ${shellsBefore} -> ${s.player.shells})`);
  await page.touchscreen.touchEnd();
  await command('frames 2');
  s = await state();
  check(!s.player.shooting, 'lifting the finger stops firing');
  const battleShot = await shoot('battle-20x9');
  check(battleShot.varied > 0.05, `the battle's screenshot ${battleShot.file} is not blank`);

  // ---- a hidden page takes no game time
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', {configurable: true, get: () => h});
    Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => (h ? 'hidden' : 'visible')});
    document.dispatchEvent(new Event('visibilitychange'));
    // Visible again is the browser's own word again.
    if (!h) {
      delete document.hidden;
      delete document.visibilityState;
    }
    // Read in the same task as the event: no frame has run since.
    return window.skyturret.command('call Window.State')[0].result;
  }, hidden);
  window = await setHidden(true);
  check(window.suspended && window.muted, 'hidden: the game is suspended and muted at once, before any frame');
  before = await state();
  await animationFrames(20);
  after = await state();
  check(after.timeSec === before.timeSec && after.frame === before.frame, 'hidden: no game time passes');
  await setHidden(false);
  await animationFrames(20);
  after = await state();
  window = await call('Window.State');
  check(!window.suspended && after.frame > before.frame, 'visible again: the game resumes');

  // ---- a tab really hidden behind another: the browser gives it no frames,
  // and the first frame back must not carry the time away
  const other = await browser.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.hidden, {timeout: 20000, polling: 50});
  window = await call('Window.State');
  check(window.suspended && window.muted, 'a hidden tab: the game is suspended and muted');
  before = await state();
  // Only to let the time away grow: no game time may come of it.
  await new Promise((done) => setTimeout(done, 1500));
  const hiddenAfter = await state();
  check(hiddenAfter.timeSec === before.timeSec && hiddenAfter.frame === before.frame,
        'a hidden tab: no game time passes');
  // Asked while hidden, so it runs in the first frame back, after the
  // game's own frame callback (asked before it, at the last frame shown).
  await page.evaluate(() => {
    window.firstFrameBack = null;
    requestAnimationFrame(() => { window.firstFrameBack = window.skyturret.command('state')[0]; });
  });
  await page.bringToFront();
  await page.waitForFunction(() => window.firstFrameBack !== null, {timeout: 20000, polling: 50});
  const first = await page.evaluate(() => window.firstFrameBack);
  window = await call('Window.State');
  // A frame is at most 0.1 s of game time; the first one back, measured
  // from the return, is far less: a clock left running would give it the
  // whole 0.1 s.
  check(!window.suspended && first.frame === before.frame + 1 && first.timeSec - before.timeSec < 0.09,
        `back in front: the game resumes with a fresh frame clock (frame ${before.frame} -> ${first.frame}, ` +
            `${(first.timeSec - before.timeSec).toFixed(4)} s)`);
  await other.close();

  // ---- the device's motion reaches the gyroscope
  const angle = await page.evaluate(() => (screen.orientation ? screen.orientation.angle : 0));
  await page.evaluate(() => {
    window.dispatchEvent(new DeviceMotionEvent('devicemotion', {
      rotationRate: {alpha: 30, beta: 10, gamma: 20}, interval: 16,
    }));
  });
  await command('frames 1');
  const gyro = await call('Device.Gyroscope');
  // The reading about the screen's axes for the page's orientation.
  const deg = Math.PI / 180;
  const quarter = ((Math.round(angle / 90) % 4) + 4) % 4;
  const expected = [[10, 20], [-20, 10], [-10, -20], [20, -10]][quarter].map((v) => v * deg).concat([30 * deg]);
  const near = gyro.rotationRate && gyro.rotationRate.every((v, i) => Math.abs(v - expected[i]) < 1e-4);
  check(gyro.present && near,
        `a devicemotion reading reaches the gyroscope at screen angle ${angle} (${JSON.stringify(gyro)})`);

  // ---- the first tap asked for full screen and the lock without an error shown
  check(logs.some((line) => line.startsWith('skyturret: orientation lock')) ||
            !(await page.evaluate(() => !!(screen.orientation && screen.orientation.lock))),
        'the first tap asked for the landscape lock');
  const failedShown = await page.evaluate(() => getComputedStyle(document.getElementById('failed')).display !== 'none');
  check(!failedShown, 'no error is shown to the player');
  const refusals = logs.filter((line) => line.includes('refused'));
  const kinds = refusals.map((line) => line.replace(/:.*$/s, '') + line.split(':')[1]);
  check(new Set(kinds).size === kinds.length, `each refusal is logged once (${JSON.stringify(refusals)})`);
} catch (error) {
  failures.push('the test stopped: ' + (error && error.stack ? error.stack : error));
} finally {
  await browser.close();
}

console.log('screenshots in ' + shots);
if (failures.length > 0) {
  console.error(`phone_test: ${failures.length} check(s) failed:\n  ` + failures.join('\n  '));
  process.exit(1);
}
console.log('phone_test: every check passed');
