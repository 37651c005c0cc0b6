// Generation and the portfolio through the page with the real stand-in
// solver: a built-in example imported from "Archivo", three timetables
// arriving with their progress, a card made active, a cancelled run and a
// run stopped by the data check.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  launchBrowser,
  loadAndSettle,
  newProjectByPage,
  openPage,
  projectFolder,
  screenshot,
  settle,
  startHost,
  steadyGenerations,
  toasts,
} from './harness.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  const { page } = session;
  // Every run makes as many timetables as the page asks for.
  await steadyGenerations(page);
  await newProjectByPage(page, host, files.path('Mirador.vestrano'));
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const hintsSeen = (page) => page.evaluate(() => window.__gpHints);

test('a built-in example from "Archivo", three timetables with rising progress, "3 en 1 lote"', async () => {
  const { page, errors } = session;
  await page.locator('.menu-trigger', { hasText: 'Archivo' }).click();
  await page.locator('.menu-item.submenu', { hasText: 'Importar caso típico' }).hover();
  await screenshot(page, 'results-menu-examples');
  await page.getByRole('menuitem', { name: 'IES Mirador — FP (caso medio)' }).click();
  await page.locator('.topbar h1', { hasText: 'IES Mirador' }).waitFor();
  assert.equal(await page.locator('.menu-panel').count(), 0);
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  await page.locator('.empty-state', { hasText: 'Aún no hay horario' }).waitFor();
  assert.equal(await page.locator('.view-bar').count(), 0);
  assert.equal(await page.locator('.portfolio-bar').count(), 0);
  assert.equal(await page.locator('#gen-count').inputValue(), '3');
  assert.equal(await page.locator('.gen-estimate').textContent(), '≈ 45 s');

  // Every text the progress line takes, in order.
  await page.evaluate(() => {
    window.__gpHints = [];
    new MutationObserver(() => {
      const t = document.querySelector('.gp-hint')?.textContent;
      if (t && window.__gpHints.at(-1) !== t) window.__gpHints.push(t);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await page.getByRole('button', { name: '⚡ Generar' }).click();
  await page.locator('.gen-progress').waitFor();
  await screenshot(page, 'results-generating');
  await page.locator('.pf-summary', { hasText: '3 en 1 lote' }).waitFor({ timeout: 60000 });
  await page.getByRole('button', { name: '⚡ Generar' }).waitFor({ timeout: 60000 });
  const seen = await hintsSeen(page);
  assert.equal(seen[0], '0/3 horarios · sigue pudiendo explorar los ya generados');
  const ks = seen.map((t) => Number(t.split('/')[0]));
  assert.deepEqual([...ks].sort((a, b) => a - b), ks, 'k never goes back: ' + seen.join(' | '));
  assert.equal(await page.locator('.gen-progress').count(), 0);
  assert.match(await page.locator('.result-status').innerText(), /^Última tirada:\s+(OPTIMAL|FEASIBLE)\s+\d+\.\d s$/);
  assert.ok((await page.locator('.tt-cell').count()) > 0);
  assert.equal(await page.locator('.view-bar .tab.active').textContent(), 'Por grupo');
  await settle(page);
  await screenshot(page, 'results-generated');
  assert.deepEqual(errors, []);
  assert.equal(await toasts(page).filter({ hasText: 'Error' }).count(), 0);
});

test('the portfolio: cards of the batch, another card made active, the panel closes', async () => {
  const { page } = session;
  const state = await host.invoke('get_state');
  const before = state.project.active_schedule_id;
  await page.locator('.pf-trigger').click();
  await page.locator('.pf-pop').waitFor();
  assert.equal(await page.locator('.pf-card').count(), 3);
  assert.equal(await page.locator('.pf-card.active').count(), 1);
  await screenshot(page, 'results-portfolio');
  const other = page.locator('.pf-card:not(.active)').first();
  const name = await other.locator('.pf-card-name').textContent();
  await other.click();
  await page.locator('.pf-pop').waitFor({ state: 'detached' });
  await page.locator('.pf-trigger-label', { hasText: name }).waitFor();
  const after = (await host.invoke('get_state')).project.active_schedule_id;
  assert.notEqual(after, before);
  // Escape closes the floating panel.
  await page.locator('.pf-trigger').click();
  await page.locator('.pf-pop').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.pf-pop').waitFor({ state: 'detached' });
});

test('a cancelled run ends without an error toast and leaves the run\'s hints off', async () => {
  // A host of its own whose solver searches until the run is cancelled, so
  // the run is still going when "Cancelar" is pressed, however fast the machine.
  const held = await startHost({ env: { VESTRANO_ENGINE_SCRIPT: JSON.stringify({ solve: [{ sleep_ms: 600000 }] }) } });
  const { page, context } = await openPage(browser, held);
  try {
    await held.invoke('create_project', { path: files.path('Cancelada.vestrano') });
    await held.invoke('import_builtin_example', { id: 'case2_ies', replace: true });
    await loadAndSettle(page, held.url, 'reload');
    await page.locator('.nav-item', { hasText: 'Horario' }).click();
    await page.locator('#gen-count').fill('20');
    await page.getByRole('button', { name: '⚡ Generar' }).click();
    const cancel = page.getByRole('button', { name: 'Cancelar', exact: true });
    await cancel.waitFor();
    await cancel.click();
    await page.getByRole('button', { name: '⚡ Generar' }).waitFor();
    await settle(page);
    assert.equal(await page.locator('[data-sonner-toast][data-type="error"]').count(), 0);
    assert.equal(await page.locator('.gen-progress').count(), 0);
    await screenshot(page, 'results-cancelled');
  } finally {
    await context.close();
    await held.stop();
  }
});

test('a data check that fails shows the validation block and runs no solver', async () => {
  const { page } = session;
  const state = await host.invoke('get_state');
  const teacher = { ...state.teachers[0], max_hours: 1 };
  await host.invoke('upsert_teacher', { t: teacher });
  const batches = state.batches.length;
  await page.getByRole('button', { name: '⚡ Generar' }).click();
  await page.locator('.validation-block').waitFor();
  assert.equal(await page.locator('.validation-block .vb-head h3').textContent(), 'No se puede generar el horario');
  const card = page.locator('.validation-block .conflict').first();
  assert.match(await card.innerText(), new RegExp(teacher.name + ' — profesor'));
  assert.equal((await host.invoke('get_state')).batches.length, batches);
  await screenshot(page, 'results-validation');
  await card.getByRole('button', { name: 'Ir a sesiones →' }).click();
  await page.locator('.nav-item.active', { hasText: 'Sesiones' }).waitFor();
});
