// The about box and the toasts of its update check, at each window size from
// the smallest (960 × 600): the error toast of a failed check lies beside the
// box, never over it (the box moves aside when the toast would cover it), so
// "Buscar actualizaciones" can be pressed again at once.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, screenshot, settle, startHost, toasts } from './harness.mjs';

// An update server that refuses every connection.
const hostArgs = ['--update-endpoint', 'https://127.0.0.1:1/latest/latest.json'];

let host, browser;
before(async () => {
  [host, browser] = await Promise.all([startHost({ args: hostArgs }), launchBrowser()]);
  // The start-up check runs first; until it has ended a check is busy.
  for (let i = 0; i < 400; i++) {
    const answer = await host.invoke('check_for_updates').catch((e) => e.value);
    if (answer?.status !== 'busy') break;
    await new Promise((r) => setTimeout(r, 25));
  }
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const overlap = (a, b) =>
  Math.max(0, Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x)) *
  Math.max(0, Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y));

for (const size of [
  { width: 960, height: 600 },
  { width: 1024, height: 700 },
  { width: 1366, height: 768 },
  { width: 1320, height: 840 },
]) {
  const name = size.width + 'x' + size.height;
  test('at ' + name + ' the failed check\'s toast leaves the about box in sight', async () => {
    const context = await browser.newContext({ viewport: size });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(host.url);
    await page.locator('.welcome-card').first().waitFor();
    await page.locator('.menu-trigger', { hasText: 'Ayuda' }).click();
    await page.getByRole('menuitem', { name: 'Acerca de Vestrano' }).click();
    const card = page.locator('.about-card');
    await card.waitFor();
    const check = card.getByRole('button', { name: 'Buscar actualizaciones' });
    await check.click();
    const toast = toasts(page).first();
    await toast.locator('[data-title]', { hasText: 'No se pudieron buscar actualizaciones' }).waitFor();
    // The pointer rests on it once it has slid in: it stays for as long as
    // the test looks (on a busy machine its 5 s could pass meanwhile).
    await toast.hover();
    await toast.evaluate((el) => Promise.all(el.getAnimations({ subtree: true }).map((a) => a.finished)));
    await settle(page);
    await screenshot(page, 'about-toast-' + name);
    const [cardBox, toastBox] = [await card.boundingBox(), await toast.boundingBox()];
    assert.equal(overlap(cardBox, toastBox), 0, JSON.stringify({ cardBox, toastBox }));
    // The button takes the next press, and the toast is still in sight whole.
    const b = await check.boundingBox();
    assert.equal(
      await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('button')?.textContent, [b.x + b.width / 2, b.y + b.height / 2]),
      'Buscar actualizaciones',
    );
    assert.ok(toastBox.x >= 0 && toastBox.y >= 0 && toastBox.x + toastBox.width <= size.width && toastBox.y + toastBox.height <= size.height, JSON.stringify(toastBox));
    assert.deepEqual(errors, []);
    await context.close();
  });
}
