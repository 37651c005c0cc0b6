// The menu bar in the browser: the about box (its version, focus and
// closing) and the zoom line of "Ver" following the keyboard shortcuts.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage, screenshot, settle, startHost } from './harness.mjs';

let host, browser, session;
before(async () => {
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the about box: version, focus on its close button, Escape returns focus to "Ayuda"', async () => {
  const { page, errors } = session;
  await page.locator('.menu-trigger', { hasText: 'Ayuda' }).click();
  await page.getByRole('menuitem', { name: 'Acerca de Vestrano' }).click();
  await page.locator('.about-card').waitFor();
  await page.locator('.about-version', { hasText: /^Versión (\d|desconocida)/ }).waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Cerrar Acerca de Vestrano');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Buscar actualizaciones');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Cerrar Acerca de Vestrano');
  await screenshot(page, 'results-about');
  await page.keyboard.press('Escape');
  await page.locator('.about-card').waitFor({ state: 'detached' });
  await settle(page);
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Ayuda');
  assert.deepEqual(errors, []);
});

test('"Ver" shows the zoom factor and follows the keyboard shortcuts', async () => {
  const { page } = session;
  await page.locator('.menu-trigger', { hasText: 'Ver' }).click();
  await page.getByRole('menuitem', { name: 'Zoom: 100 %' }).waitFor();
  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+=');
  await page.keyboard.press('Control+=');
  await page.locator('.menu-trigger', { hasText: 'Ver' }).click();
  await page.getByRole('menuitem', { name: 'Zoom: 125 %' }).waitFor();
  await screenshot(page, 'results-zoom-menu');
  await page.getByRole('menuitem', { name: /Restablecer zoom/ }).click();
  await page.locator('.menu-trigger', { hasText: 'Ver' }).click();
  await page.getByRole('menuitem', { name: 'Zoom: 100 %' }).waitFor();
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.menu-panel').count(), 0);
});
