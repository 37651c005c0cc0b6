// A page loaded while a generation runs (the user pressed Reload) shows that
// run's progress as the page that started it did, can cancel it, and drops
// the banner once the run has ended.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, openPage, projectFolder, screenshot, settle, startHost, untilState } from './harness.mjs';

// The solver stores one timetable at once, then works until it is cancelled.
process.env.VESTRANO_ENGINE_SCRIPT = JSON.stringify({ solve: [{ progress: 1 }, { sleep_ms: 600000 }] });

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  const { page } = session;
  await host.scriptDialogs({ save: [files.path('Recarga.vestrano')] });
  await page.getByRole('button', { name: /Nuevo proyecto/ }).click();
  await page.locator('.topbar h1', { hasText: 'Recarga' }).waitFor();
  await page.locator('.menu-trigger', { hasText: 'Archivo' }).click();
  await page.locator('.menu-item.submenu', { hasText: 'Importar caso típico' }).hover();
  await page.getByRole('menuitem', { name: 'IES Mirador — FP (caso medio)' }).click();
  await page.locator('.topbar h1', { hasText: 'IES Mirador' }).waitFor();
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

test('reloaded during a generation, the page shows its progress, cancels it and ends with it', async () => {
  const { page, errors } = session;
  const progress = page.locator('.gen-progress');
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  await page.locator('#gen-count').fill('4');
  await page.getByRole('button', { name: '⚡ Generar' }).click();
  await page.locator('.gp-hint', { hasText: '1/4 horarios' }).waitFor({ timeout: 30000 });

  await loadAndSettle(page, null, 'reload');
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  await progress.waitFor();
  assert.equal(await page.locator('.gp-hint').textContent(), '1/4 horarios · sigue pudiendo explorar los ya generados');
  assert.match(await progress.locator('.gp-spin').innerText(), /Generando horario 2 de 4…/);
  const elapsed = await progress.locator('.gp-elapsed').textContent();
  assert.match(elapsed, /^\d+s$/);
  assert.ok(await page.getByRole('button', { name: /Generando…/ }).isDisabled());
  await settle(page);
  await screenshot(page, 'generation-after-reload');

  await page.getByRole('button', { name: 'Cancelar' }).click();
  await progress.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: '⚡ Generar' }).waitFor();
  const state = await untilState(host, (s) => s.schedules.length === 1, 'the one timetable stored');
  assert.equal(state.schedules.length, 1);
  assert.deepEqual(await host.invoke('generation_status'), { running: false });
  assert.deepEqual(errors, []);
});

test('a page loaded with no generation running shows no progress', async () => {
  const { page } = session;
  await loadAndSettle(page, null, 'reload');
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  await page.getByRole('button', { name: '⚡ Generar' }).waitFor();
  await settle(page);
  assert.equal(await page.locator('.gen-progress').count(), 0);
});
