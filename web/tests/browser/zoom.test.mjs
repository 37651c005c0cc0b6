// The zoom keys on the test host, where zoom is only the stored number:
// Ctrl with + or =, - or _, and 0; nothing with Alt or Meta held.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, openPage, startHost } from './harness.mjs';

let host, browser;
before(async () => {
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const stored = (page) => page.evaluate(() => localStorage.getItem('vestrano.uiZoom'));

test('zoom keys step through the levels and store each choice', async () => {
  const { page, context } = await openPage(browser, host);
  assert.equal(await stored(page), null);
  const steps = [
    ['Control+Shift+Equal', '1.1'], // "+"
    ['Control+Equal', '1.25'], // "="
    ['Control+Alt+Equal', '1.25'],
    ['Meta+Equal', '1.25'],
    ['Control+Minus', '1.1'],
    ['Control+Shift+Minus', '1'], // "_"
    ['Control+Minus', '0.9'],
    ['Control+Minus', '0.8'],
    ['Control+Minus', '0.8'],
    ['Control+Digit0', '1'],
  ];
  const seen = [];
  for (const [keys] of steps) {
    await page.keyboard.press(keys);
    seen.push(await stored(page));
  }
  assert.deepEqual(seen, steps.map(([, level]) => level));
  await context.close();
});

test('a stored level is snapped at start; an unreadable one starts at 100 %', async () => {
  const { page, context } = await openPage(browser, host);
  for (const [text, after] of [
    ['1.3', '1.4'],
    ['abc', '1.1'],
  ]) {
    await page.evaluate((t) => localStorage.setItem('vestrano.uiZoom', t), text);
    await loadAndSettle(page, null, 'reload');
    await page.keyboard.press('Control+Equal');
    assert.equal(await stored(page), after);
  }
  await context.close();
});
