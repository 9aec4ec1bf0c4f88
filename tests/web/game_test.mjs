// The browser game as a player meets it, in headless Chromium with touch
// input sent through the DevTools protocol: the page boots to the main
// menu, a finger collects the day's reward, a tap on Play starts a battle, a
// finger held on the fire control fires shells, the battle shows on a
// screenshot, and the saved game survives a reload of the page.
import fs from 'node:fs';
import path from 'node:path';

import {
  Checks,
  answer,
  centreOf,
  command,
  distinctColours,
  newPage,
  openGame,
  reloadGame,
  requireEnv,
  state,
  touchWidget,
  untilScreen,
} from './browser.mjs';

// What the page may log in a healthy run, each with why it is harmless.
// The game itself prints no error line here.
const kHarmlessErrors = [
  // The browser asks every site for its icon; the game ships none (404).
  /favicon\.ico/,
  // Chromium's own line when SDL's touch handler cancels a touchstart the
  // browser has already made uncancelable (it does for some touches while it
  // settles the page into full screen after the first tap); the touch still
  // reaches the game, which the checks above show.
  /Ignored attempt to cancel a touchstart event with cancelable=false/,
];

// The page's storage mirroring runs after each commit; a reload in the
// middle of one would lose the commit it carries.
async function waitForStorage(page) {
  await page.waitForFunction(
    () => {
      const s = Module.skyturretStorage;
      return !s || (!s.running && !s.again);
    },
    { timeout: 30000, polling: 50 },
  );
}

// Frames until `ok(state)`, at most `limit` frames, `step` at a time.
async function framesUntil(page, ok, { limit = 1200, step = 10 } = {}) {
  let s = await state(page);
  for (let done = 0; !ok(s) && done < limit; done += step) {
    await command(page, `frames ${step}`);
    s = await state(page);
  }
  return s;
}

await Checks.run('game_test', async (checks, launch) => {
  const shots = requireEnv('SKYTURRET_WEB_SHOTS');
  const browser = await launch();
  const page = await newPage(browser);
  // The page plays against the server on its own origin.
  await openGame(page, { clock: '2026-06-01', seed: 7, lang: 'en', 'device-id': 'webtest0001' });

  await untilScreen(page, 'mainMenu', 60);
  const menu = await state(page);
  checks.equal(menu.screen, 'mainMenu', 'the page boots to the main menu');

  // The calendar opens over the menu on a new player's first day, once the
  // server's clock has answered: today's cell is the first one. The page
  // waits for the network between looks, a few frames each.
  const today = 'Canvas/rewardPanel/rewWin/cells/Day1/myBtn';
  const calendarBy = Date.now() + 30000;
  while (!(await answer(page, `visible ${today}`)).visible && Date.now() < calendarBy) {
    await command(page, 'frames 5');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  checks.check((await answer(page, `visible ${today}`)).visible, "the day's calendar opens over the menu");
  const beforeReward = menu.money;
  await touchWidget(page, today);
  await command(page, 'frames 300');
  const rewarded = await state(page);
  checks.check(rewarded.money > beforeReward, "a touch on today's cell collects the day's reward",
    `money ${beforeReward} -> ${rewarded.money}`);
  checks.check(!(await answer(page, 'visible Canvas/rewardPanel')).visible, 'the calendar closes after the reward');

  // Play, by a finger on the button where the game draws it.
  await touchWidget(page, 'Canvas/mainMenu/gameBtn');
  const battle = await framesUntil(page, (s) => s.screen === 'battle' && s.player && s.player.gameStarted,
    { limit: 1800 });
  checks.equal(battle.screen, 'battle', 'a tap on Play starts a battle');
  checks.check(battle.player && battle.player.gameStarted, 'the battle begins');

  // A finger held on the fire control: shells leave the belt.
  const fire = await centreOf(page, 'Canvas/gameMenu/fireBtn');
  const beforeFire = await state(page);
  await page.touchscreen.touchStart(fire.x, fire.y);
  await command(page, 'frames 30');
  const firing = await state(page);
  await page.touchscreen.touchEnd();
  await command(page, 'frames 2');
  checks.check(firing.player.shooting, 'the gun fires while the finger is down');
  checks.check(firing.battle.shots > beforeFire.battle.shots || firing.player.shells < beforeFire.player.shells,
    'a finger on the fire control fires shells',
    `shots ${beforeFire.battle.shots} -> ${firing.battle.shots}, shells ${beforeFire.player.shells} -> ${firing.player.shells}`);
  checks.check(!(await state(page)).player.shooting, 'the gun stops when the finger lifts');

  // The battle on the page, as the browser composes it.
  const png = await page.screenshot({ type: 'png' });
  const shotPath = path.join(shots, 'battle.png');
  fs.writeFileSync(shotPath, png);
  const colours = await distinctColours(page, png);
  checks.check(colours >= 200, 'the screenshot shows the battle', `${colours} distinct colours in ${shotPath}`);

  // The saved game, committed and mirrored to the browser's storage, is the
  // one the page finds after a reload.
  await waitForStorage(page);
  const saved = (await answer(page, 'records')).gameData;
  await reloadGame(page);
  await untilScreen(page, 'mainMenu', 60);
  const reloaded = await answer(page, 'records');
  const afterReload = await state(page);
  checks.check(saved && saved.money === rewarded.money, "the reward's money was committed", `${saved && saved.money}`);
  checks.equal(reloaded.gameData.money, saved.money, "the reward's money survives a reload");
  checks.equal(reloaded.gameData.gold, saved.gold, 'the gold survives a reload');
  checks.equal(afterReload.money, saved.money, 'the game after the reload shows the saved money');
  await command(page, 'frames 120');
  checks.equal((await state(page)).money, saved.money, 'the reward is not paid again on the same day');

  const errors = await page.evaluate(() => window.skyturret.errors.slice());
  const unexpected = errors.concat(page.skyturretLog).filter((line) => !kHarmlessErrors.some((p) => p.test(line)));
  for (const line of errors) console.log(`  the game's error line: ${line}`);
  checks.check(unexpected.length === 0, 'the game prints no unexpected error line', unexpected.join(' | '));
});
