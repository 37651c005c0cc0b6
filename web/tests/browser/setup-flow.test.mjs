// A whole school described only through the setup pages, from an empty
// project: the week, the people and rooms, the teaching load with a support,
// an unavailability and a hard maximum per day; then the back end's state is
// compared by names and structure. Also the reorder of activities by
// dragging, and an edit refused while a generation runs.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  addByDraft as addDrafts,
  launchBrowser,
  loadAndSettle,
  newProjectByPage,
  openPage,
  openTab,
  projectFolder,
  screenshot,
  settle,
  startHost,
  steadyOptions,
  toasts,
  untilSome,
  untilState,
} from './harness.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await newProjectByPage(session.page, host, files.path('Escuela.vestrano'));
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const state = () => host.invoke('get_state');
const until = (check, what) => untilState(host, check, what);

const addByDraft = (page, names, list) => addDrafts(page, host, names, list);

const byName = (list, name) => list.find((x) => x.name === name);

// The row's choice lists lay out their entries when the pointer reaches them.
// Each edit sends the activity as the page holds it, so the next one waits
// until the page shows this one read back.
async function choose(select, label) {
  await select.hover();
  await select.selectOption({ label });
  await select.locator('option:checked', { hasText: label }).waitFor({ state: 'attached' });
  await settle(select.page());
}

test('a school from an empty project, only through the pages', async () => {
  const { page, errors } = session;
  // The week: five days, four classes, a break placed between the 2nd and the 3rd.
  await openTab(page, 'Distribución', 'Distribución horaria');
  for (const name of ['Lun', 'Mar', 'Mié', 'Jue', 'Vie']) await page.locator('.day-cell', { hasText: name }).click();
  for (let i = 1; i <= 4; i++) {
    await page.locator('.tpl-tools').getByRole('button', { name: '＋ Hora' }).click();
    await page.locator('.timeline .tl-block').nth(i - 1).waitFor();
  }
  await until((s) => s.template_slots.length === 4 && s.days.length === 5, 'la semana');
  await page.getByRole('button', { name: '＋ Descanso' }).click();
  const band = await page.locator('.timeline').boundingBox();
  const x = band.x + ((600 - 450) / 300) * band.width;
  await page.mouse.move(x - 20, band.y + 60);
  await page.mouse.move(x, band.y + 60);
  await page.locator('.tl-ghost').waitFor({ state: 'visible' });
  await page.mouse.down();
  await page.mouse.up();
  await until((s) => s.template_slots.length === 5, 'el descanso');

  // People, groups, a room with features, subjects.
  await openTab(page, 'Profesores', 'Profesores');
  await addByDraft(page, ['Ana Ruiz', 'Bruno Gil', 'Carmen Sol'], 'teachers');
  await openTab(page, 'Grupos', 'Grupos');
  await addByDraft(page, ['1º A', '1º B'], 'groups');
  await openTab(page, 'Aulas', 'Aulas');
  await addByDraft(page, ['Laboratorio'], 'rooms');
  const features = page.locator('input[placeholder="lab, taller…"]').first();
  await features.fill('lab, química');
  await features.blur();
  await until((s) => s.rooms[0].features.length === 2, 'las características');
  await openTab(page, 'Asignaturas', 'Asignaturas');
  await addByDraft(page, ['Matemáticas', 'Lengua', 'Física'], 'subjects');

  // The teaching load of 1º A: three activities.
  await openTab(page, 'Sesiones', 'Sesiones');
  await page.locator('.ss-current', { hasText: '1º A' }).waitFor();
  const plan = [
    ['Matemáticas', 'Ana Ruiz', '4'],
    ['Lengua', 'Bruno Gil', '3'],
    ['Física', 'Carmen Sol', '2'],
  ];
  for (const [i, [subject, teacher, hours]] of plan.entries()) {
    await page.getByRole('button', { name: '＋ Añadir sesión' }).click();
    const row = page.locator('table.activities tbody tr[draggable]').nth(i);
    await row.waitFor();
    await choose(row.getByLabel('Asignatura'), subject);
    await until((s) => s.activities.filter((a) => a.subject_id).length === i + 1, 'asignatura ' + subject);
    await choose(row.getByLabel('Profesor'), teacher);
    await until((s) => s.activities.filter((a) => a.teacher_id).length === i + 1, 'profesor ' + teacher);
    await row.getByLabel('Horas').fill(hours);
    await until((s) => s.activities.some((a) => a.hours_per_week === Number(hours)), hours + ' horas');
    await row.getByLabel('Horas').blur();
    await page.waitForFunction(
      ([i, h]) => document.querySelectorAll('table.activities tbody tr[draggable] input[aria-label="Horas"]')[i].value === h,
      [i, hours],
    );
  }
  // Physics in the laboratory, with a support teacher.
  const physics = page.locator('table.activities tbody tr[draggable]').nth(2);
  await choose(physics.getByLabel('Aula'), 'Laboratorio');
  await until((s) => s.activities.some((a) => a.room_fixed), 'el aula fijada');
  await physics.getByTitle('Añadir profesor de apoyo').click();
  await page.locator('.support-row').waitFor();
  await until((s) => s.supports.length === 1, 'el apoyo');
  await choose(page.locator('.support-row').getByLabel('Profesor de apoyo'), 'Ana Ruiz');
  await until((s) => byName(s.teachers, 'Ana Ruiz').id === s.supports[0].teacher_id, 'el apoyo de Ana');

  // A hard maximum of one mathematics session a day.
  const maths = page.locator('table.activities tbody tr[draggable]').nth(0);
  await maths.getByRole('button', { name: 'Máx/día' }).click();
  const rules = page.getByRole('dialog', { name: 'Máx. por día · Matemáticas' });
  await rules.getByLabel(/Máx. por día/).check();
  await until((s) => s.rules.length === 1, 'la regla');
  await rules.getByRole('button', { name: 'No puede' }).click();
  await until((s) => s.rules[0]?.hard === true, 'la regla dura');
  await screenshot(page, 'setup-activities-rules');
  await rules.getByRole('button', { name: 'Listo' }).click();
  await settle(page);
  await screenshot(page, 'setup-activities');

  // Ana cannot teach on Monday's first class.
  await openTab(page, 'Disponibilidad', 'Disponibilidad');
  await page.locator('.ss-current', { hasText: 'Ana Ruiz' }).waitFor();
  await page.locator('.avail-cell').first().click();
  await until((s) => s.unavailabilities.length === 1, 'la marca');
  await page.locator('.avail-cell.no').waitFor();
  await screenshot(page, 'setup-availability');

  const s = await state();
  const ids = (list) => new Map(list.map((x) => [x.id, x.name]));
  const [teachers, groups, subjects, rooms] = [ids(s.teachers), ids(s.groups), ids(s.subjects), ids(s.rooms)];
  assert.deepEqual(
    s.activities.map((a) => [groups.get(a.group_id), subjects.get(a.subject_id), teachers.get(a.teacher_id), a.hours_per_week, rooms.get(a.room_fixed) ?? null]),
    [
      ['1º A', 'Matemáticas', 'Ana Ruiz', 4, null],
      ['1º A', 'Lengua', 'Bruno Gil', 3, null],
      ['1º A', 'Física', 'Carmen Sol', 2, 'Laboratorio'],
    ],
  );
  assert.deepEqual(s.rooms[0].features, ['lab', 'química']);
  const support = s.supports[0];
  assert.equal(subjects.get(s.activities.find((a) => a.id === support.activity_id).subject_id), 'Física');
  assert.deepEqual([teachers.get(support.teacher_id), support.hours], ['Ana Ruiz', 1]);
  const rule = s.rules[0];
  assert.deepEqual(
    [rule.entity_type, subjects.get(s.activities.find((a) => a.id === rule.entity_id).subject_id), rule.kind, rule.hard, rule.max_per_day],
    ['activity', 'Matemáticas', 'max_per_day', true, 1],
  );
  const mark = s.unavailabilities[0];
  const monday = s.days.find((d) => d.code === 'MON');
  const firstClass = [...s.template_slots].sort((a, b) => a.start_min - b.start_min)[0];
  assert.deepEqual(
    [mark.resource, teachers.get(mark.resource_id), mark.day_id, mark.period_id, mark.hard],
    ['teacher', 'Ana Ruiz', monday.id, firstClass.id, true],
  );
  assert.deepEqual(times(s.template_slots), [
    ['slot', 480, 540],
    ['slot', 540, 600],
    ['break', 600, 630],
    ['slot', 630, 690],
    ['slot', 690, 750],
  ]);
  assert.equal(await toasts(page).count(), 0);
  assert.deepEqual(errors, []);
});

const times = (slots) => [...slots].sort((a, b) => a.start_min - b.start_min).map((t) => [t.kind, t.start_min, t.end_min]);

test('three quick clicks on a free cell compose: three writes, the cell ends free', async () => {
  const { page } = session;
  const writes = [];
  const listener = (r) => r.url().endsWith('/invoke/set_availability') && writes.push(r.postDataJSON());
  page.on('request', listener);
  const cell = page.locator('.avail-cell').nth(1);
  await cell.click();
  await cell.click();
  await cell.click();
  await untilSome(() => (writes.length >= 3 ? true : undefined));
  await settle(page);
  page.off('request', listener);
  assert.equal(writes.length, 3);
  assert.deepEqual(writes.map((w) => [w.hardSlots.length, w.softSlots.length]), [
    [2, 0],
    [1, 1],
    [1, 0],
  ]);
  const s = await until((x) => x.unavailabilities.length === 1, 'solo la primera marca');
  assert.equal(s.unavailabilities[0].hard, true);
  await page.locator('.avail-cell.free').nth(0).waitFor();
  assert.equal(await page.locator('.avail-cell.no').count(), 1);

  // The overview shows Ana's card; a click on it opens her again.
  await page.getByRole('button', { name: 'Vista general' }).click();
  const card = page.locator('.avail-overview-card', { hasText: 'Ana Ruiz' });
  await card.waitFor();
  assert.equal(await page.locator('.avail-overview-card').count(), 1);
  assert.equal(await card.locator('.mini-cell.no').count(), 1);
  await screenshot(page, 'setup-availability-overview');
  await card.click();
  await page.locator('.avail-cell.no').waitFor();
});

test('dragging a row reorders the activities; the other rows keep their place', async () => {
  const { page } = session;
  await openTab(page, 'Sesiones', 'Sesiones');
  const rows = page.locator('table.activities tbody tr[draggable]');
  await rows.nth(2).waitFor();
  // One activity's own availability, in its dialog.
  await rows.nth(1).getByRole('button', { name: 'Disponibilidad' }).click();
  const dialog = page.getByRole('dialog', { name: 'Disponibilidad · Lengua' });
  await dialog.locator('.avail-cell').nth(2).click();
  await until((x) => x.unavailabilities.some((u) => u.resource === 'activity'), 'la marca de la sesión');
  await dialog.locator('.avail-cell.no').waitFor();
  await screenshot(page, 'setup-activity-availability');
  await dialog.getByRole('button', { name: 'Listo' }).click();
  await rows.nth(1).getByRole('button', { name: 'Disponibilidad •' }).waitFor();
  const before = (await state()).activities.map((a) => a.id);
  await rows.nth(2).dragTo(rows.nth(0), { sourcePosition: { x: 12, y: 20 }, targetPosition: { x: 12, y: 5 } });
  const s = await until((x) => x.activities[0].id === before[2], 'el nuevo orden');
  assert.deepEqual(s.activities.map((a) => a.id), [before[2], before[0], before[1]]);
  await settle(page);
  assert.equal(await page.locator('tr.row-dragging').count(), 0);
});

test('preferences: quick changes of two controls both take effect; the weekly maximum on leaving; the quality level kept', async () => {
  const { page, errors } = session;
  await openTab(page, 'Preferencias', 'Calidad de generación');
  const slider = page.locator('.form-row', { hasText: 'Compactar profesores' }).locator('input[type=range]');
  await slider.fill('2');
  await page.locator('.form-row', { hasText: 'Evitar huecos' }).locator('input[type=range]').fill('4');
  let s = await until((x) => x.preferences.compact_teachers === 4 && x.preferences.avoid_gaps === -1, 'los dos pesos');
  await page.locator('.form-row', { hasText: 'Evitar huecos' }).locator('.pref-slider-label.danger', { hasText: 'Prohibido' }).waitFor();
  const weekly = page.getByLabel('Máximo semanal');
  await weekly.fill('12.7');
  await weekly.blur();
  s = await until((x) => x.preferences.teacher_max_hours === 12, 'el máximo semanal');
  await page.getByRole('button', { name: 'Máxima' }).click();
  assert.equal(await page.evaluate(() => localStorage.getItem('vestrano.generationQuality')), 'max');
  await page.getByRole('button', { name: 'Avanzado' }).click();
  await page.getByRole('heading', { name: 'Celdas blandas' }).waitFor();
  await page.getByText('Aplicar a:').waitFor();
  await settle(page);
  await screenshot(page, 'setup-preferences');
  s = await state();
  assert.equal(s.preferences.ui_mode, 'advanced');
  assert.deepEqual(errors, []);
});

test('an edit while a generation runs: one error toast, the stored value back', async () => {
  // A host of its own whose solver searches until the run is cancelled: the
  // generation is still running at the edit, however fast the machine.
  const held = await startHost({ env: { VESTRANO_ENGINE_SCRIPT: JSON.stringify({ solve: [{ sleep_ms: 600000 }] }) } });
  const { page, context } = await openPage(browser, held);
  try {
    await held.invoke('create_project', { path: files.path('Generando.vestrano') });
    await held.invoke('import_builtin_example', { id: 'ies_completo', replace: true });
    await loadAndSettle(page, held.url, 'reload');
    await openTab(page, 'Sesiones', 'Sesiones');
    const hours = page.locator('table.activities tbody tr[draggable]').first().getByLabel('Horas');
    await hours.waitFor();
    const stored = await hours.inputValue();
    const snap = (await held.invoke('get_state')).project.grid_snap_min ?? 5;
    // Ends cancelled below; its rejection is expected.
    const run = held.invoke('generate', { opts: steadyOptions({ seed: 1, portfolio: 2 }) }).catch(() => {});
    // Running once a harmless edit is refused.
    const running = await untilSome(() =>
      held.invoke('set_grid_snap', { snapMin: snap }).then(
        () => undefined,
        (e) => {
          if (e.value?.code === 'generation_active') return true;
          throw e;
        },
      ),
    );
    assert.ok(running, 'la generación no empezó');
    await hours.fill(String(Number(stored) === 1 ? 2 : 1));
    await toasts(page).first().waitFor();
    assert.equal(await toasts(page).count(), 1);
    assert.equal(await toasts(page).first().locator('[data-title]').innerText(), 'no se puede modificar el proyecto durante la generación');
    await page.waitForFunction((v) => document.querySelector('table.activities tbody tr[draggable] input[aria-label="Horas"]').value === v, stored);
    await screenshot(page, 'setup-activities-refused');
    await held.invoke('cancel_generation');
    await run;
  } finally {
    await context.close();
    await held.stop();
  }
});
