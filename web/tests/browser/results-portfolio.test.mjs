// The portfolio and the schedule view through the page with the real back
// end and stand-in solver: a rename left by a click outside the panel, a
// name click overtaken by another card, the broken preferences of the
// timetable shown, the active timetable deleted while others remain, and a
// cancelled run that says what it kept.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  launchBrowser,
  loadAndSettle,
  openPage,
  projectFolder,
  reloadOnTimetable,
  screenshot,
  settle,
  startHost,
  steadyGenerations,
  steadyOptions,
  toasts,
  untilState,
} from './harness.mjs';

let host, browser, files, session;
const opts = steadyOptions({ seed: 11, portfolio: 3 });
const total = (q) => Object.values(q ?? {}).reduce((n, e) => n + (e?.count ?? 0), 0);

before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await host.invoke('create_project', { path: files.path('Portafolio.vestrano') });
  await host.invoke('import_builtin_example', { id: 'case2_ies', replace: true });
  await host.invoke('generate', { opts });
  const { page } = session;
  await steadyGenerations(page, 11);
  await reloadOnTimetable(page, host);
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// A click on a card's blank bottom right corner, away from its controls.
async function chooseCard(card) {
  const b = await card.boundingBox();
  await card.click({ position: { x: b.width - 14, y: b.height - 6 } });
}

const activeOf = (s) => s.schedules.find((x) => x.id === s.project.active_schedule_id) ?? null;

test('a rename typed in the floating panel is kept when the user clicks the grid outside it', async () => {
  const { page } = session;
  const before = activeOf(await host.invoke('get_state'));
  await page.locator('.pf-trigger').click();
  await page.locator('.pf-card.active .pf-card-name').dblclick();
  const field = page.locator('.pf-edit');
  await field.waitFor();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Propuesta A2');
  await screenshot(page, 'results-rename-typing');
  // A press on the timetable's hour axis, below the panel.
  const axis = await page.locator('.tt-axis').boundingBox();
  const pop = await page.locator('.pf-pop').boundingBox();
  const y = pop.y + pop.height + 60;
  assert.equal(await page.evaluate(([x, y]) => !!document.elementFromPoint(x, y)?.closest('.tt-axis'), [axis.x + axis.width / 2, y]), true);
  await page.mouse.click(axis.x + axis.width / 2, y);
  await page.locator('.pf-pop').waitFor({ state: 'detached' });
  const after = await untilState(host, (s) => activeOf(s)?.label === 'Propuesta A2', 'el horario activo se llama Propuesta A2');
  assert.equal(activeOf(after).id, before.id);
  await page.locator('.pf-trigger-label', { hasText: 'Propuesta A2' }).waitFor();
  await screenshot(page, 'results-renamed');
});

test('docked panel: a click on one card\'s name, then on another card, leaves the other one active', async () => {
  const { page } = session;
  await page.locator('.pf-trigger').click();
  await page.getByTitle('Fijar el panel en pantalla').click();
  await page.locator('.pf-pop.docked').waitFor();
  const others = page.locator('.pf-card:not(.active)');
  assert.equal(await others.count(), 2);
  const [a, b] = [others.nth(0), others.nth(1)];
  const bName = await b.locator('.pf-card-name').textContent();
  const bId = (await host.invoke('get_state')).schedules.find((s) => s.label === bName).id;
  // The page's timers under the test's hand (time still flows), so that the
  // double-click window of the first name click can be run out at will.
  await page.clock.install();
  await a.locator('.pf-card-name').click();
  await chooseCard(b);
  await page.locator('.pf-card.active .pf-card-name', { hasText: bName }).waitFor();
  // Whatever that window would still do, it does now: nothing on screen
  // marks its end, and a wait for a time would not be sure to outlast it.
  await page.clock.runFor(2000);
  await settle(page);
  assert.equal((await host.invoke('get_state')).project.active_schedule_id, bId);
  await screenshot(page, 'results-docked-choice');
  // Back to the floating panel for the rest.
  await page.getByTitle('Ocultar panel').click();
  await page.locator('.pf-pop').waitFor({ state: 'detached' });
});

test('the broken preferences shown are those of the timetable shown, not the last run\'s', async () => {
  const { page } = session;
  // Every free cell of the English teacher discouraged: each timetable of the
  // next run breaks that preference once per session of hers, which those of
  // the first run had no reason to do. The two runs differ whatever the solver
  // finds.
  const setup = await host.invoke('get_state');
  const teacher = setup.teachers.find((t) => t.name === 'Ester Jiménez Galindo');
  const hard = setup.unavailabilities.filter((u) => u.resource_id === teacher.id && u.hard);
  const taken = new Set(hard.map((u) => u.day_id + '|' + u.period_id));
  const soft = setup.days.filter((d) => d.enabled).flatMap((d) =>
    setup.template_slots.filter((t) => t.kind !== 'break' && !taken.has(d.id + '|' + t.id)).map((t) => [d.id, t.id]));
  await host.invoke('set_availability', {
    resource: 'teacher',
    id: teacher.id,
    hardSlots: hard.map((u) => [u.day_id, u.period_id]),
    softSlots: soft,
  });
  // The first run's timetables get names of their own, so that each card is
  // found by its name once the second run's are beside them.
  const first = setup.schedules;
  assert.ok(first.length > 0, 'the first run stored timetables');
  for (const [i, s] of first.entries()) {
    await host.invoke('rename_schedule', { scheduleId: s.id, label: 'Primera ' + (i + 1) });
  }
  // A run through the page: its status is on screen, labelled as the run's.
  await page.getByRole('button', { name: '⚡ Generar' }).click();
  await page.locator('.result-status').waitFor({ timeout: 60000 });
  assert.match(await page.locator('.result-status').innerText(), /^Última tirada:\s+(OPTIMAL|FEASIBLE)\s+\d+\.\d s$/);
  const state = await host.invoke('get_state');
  const batch = state.schedules.find((s) => s.id === state.project.active_schedule_id).batch_id;
  const mine = [...state.schedules.filter((s) => s.batch_id === batch), state.schedules.find((s) => s.id === first[0].id)];
  assert.ok(new Set(mine.map((s) => JSON.stringify(s.quality))).size > 1, 'timetables that differ in broken preferences');
  for (const s of mine) {
    // Each timetable made active from its card; the line under the grid
    // follows it, and the last run's status stays labelled as the run's.
    await page.locator('.pf-trigger').click();
    // The first run's batch no longer matches the setup: its entry is marked
    // stale, and its cards show once it is chosen.
    if (s.batch_id !== batch) await page.locator('.pf-nav-item.stale .pf-nav-btn').first().click();
    const name = s.label ? new RegExp('^' + s.label + '$') : 'Horario';
    const card = page.locator('.pf-card').filter({ has: page.locator('.pf-card-name', { hasText: name }) }).first();
    if (!(await card.evaluate((e) => e.classList.contains('active')))) {
      await chooseCard(card);
      await untilState(host, (x) => x.project.active_schedule_id === s.id, 'activo ' + s.id);
    } else {
      await page.keyboard.press('Escape');
    }
    await page.locator('.pf-pop').waitFor({ state: 'detached' });
    const expected = total(s.quality) === 0
      ? 'Preferencias óptimas: sin incurrencias.'
      : 'Incurrencias: ' + Object.entries(s.quality).filter(([, v]) => v.count > 0).map(([k, v]) => k + ': ' + v.count).join('');
    await page.locator('.quality-summary', { hasText: expected }).waitFor();
    assert.equal((await page.locator('.quality-summary').innerText()).replace(/\s+/g, ' ').trim(), expected.replace(/\s+/g, ' ').trim());
    assert.match(await page.locator('.result-status').innerText(), /^Última tirada:/);
  }
  await page.locator('.quality-summary').scrollIntoViewIfNeeded();
  await screenshot(page, 'results-quality-shown');
});

test('the active timetable deleted while others remain: the page says none is chosen and where to choose', async () => {
  const { page } = session;
  const before = await host.invoke('get_state');
  await page.locator('.pf-trigger').click();
  const active = page.locator('.pf-card.active');
  await active.hover();
  await active.getByTitle('Borrar horario').click();
  await page.getByRole('button', { name: 'Borrar', exact: true }).click();
  const after = await untilState(host, (s) => s.schedules.length === before.schedules.length - 1, 'un horario menos');
  assert.equal(after.project.active_schedule_id, null);
  await page.locator('.pf-summary', { hasText: `${after.schedules.length} en` }).waitFor();
  await page.keyboard.press('Escape');
  await page.locator('.pf-pop').waitFor({ state: 'detached' });
  await page.locator('.empty-state h3', { hasText: 'Ningún horario elegido' }).waitFor();
  assert.equal(
    await page.locator('.empty-state p').textContent(),
    `Hay ${after.schedules.length} horarios guardados: elige cuál mostrar en «Horarios generados», arriba.`,
  );
  assert.equal(await page.locator('.empty-state', { hasText: 'Aún no hay horario' }).count(), 0);
  await settle(page);
  await screenshot(page, 'results-no-active');
  // Choosing one from the portfolio brings its grid back.
  await page.locator('.pf-trigger').click();
  await chooseCard(page.locator('.pf-card').first());
  await page.locator('.tt-cell').first().waitFor();
});

test('a cancelled run keeps the timetables it stored and a toast says how many', async () => {
  // A host of its own, whose solver stores two timetables and then searches
  // until the run is cancelled: the run is cancelled after it stored them,
  // however fast the machine.
  const held = await startHost({
    env: { VESTRANO_ENGINE_SCRIPT: JSON.stringify({ solve: [{ progress: 2 }, { sleep_ms: 600000 }] }) },
  });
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
    await untilState(held, (s) => s.schedules.length === 2, 'los dos horarios guardados');
    await cancel.click();
    await page.getByRole('button', { name: '⚡ Generar' }).waitFor();
    assert.equal((await held.invoke('get_state')).schedules.length, 2);
    await toasts(page).filter({ hasText: 'Generación cancelada: se conservan los 2 horarios ya generados.' }).waitFor();
    await page.waitForFunction(() => [...document.querySelectorAll('[data-sonner-toast]')].every((t) => getComputedStyle(t).opacity === '1'));
    assert.equal(await page.locator('[data-sonner-toast][data-type="error"]').count(), 0);
    await screenshot(page, 'results-cancel-kept');
  } finally {
    await context.close();
    await held.stop();
  }
});
