// What edits of the distribution page leave in the back end's rows, with real
// clicks and drags: classes an edit does not move keep their times, a named
// break keeps its id and name through a merge, a class turned into a break
// asks before its marks go, "Único" never empties the week, "Limpiar todo"
// names the marks and locks it takes, and a day toggle's memory stays with
// its project.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, openPage, projectFolder, screenshot, settle, startHost, untilState, untilStateReads, newProjectByPage } from './harness.mjs';
import { clock, dayCells, days, hm, row, showDistribution, storeGrid, week } from './distribution-grid.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await newProjectByPage(session.page, host, files.path('Filas.vestrano'));
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const state = () => host.invoke('get_state');
const prefix = (mode) => (mode === 'custom' ? 'MON_' : '');

// 1ª 09:00–10:00, a hole, 2ª 10:30–11:30, "Recreo" 11:30–12:00, 3ª 12:00–13:00.
const holedRecess = [row('c1', hm(9), hm(10)), row('c2', hm(10, 30), hm(11, 30)), row('rec', hm(11, 30), hm(12), 'break', 'Recreo'), row('c3', hm(12), hm(13))];
// 1ª 09:00–10:00, "Recreo", 2ª 10:30–11:30, 3ª 11:30–12:30, "Salida" 12:30–13:00.
const trailing = [
  row('c1', hm(9), hm(10)),
  row('rec', hm(10), hm(10, 30), 'break', 'Recreo'),
  row('c2', hm(10, 30), hm(11, 30)),
  row('c3', hm(11, 30), hm(12, 30)),
  row('out', hm(12, 30), hm(13), 'break', 'Salida'),
];

// One teacher, group, subject and activity, so that marks and locks can name cells.
async function people() {
  await host.invoke('upsert_teacher', { t: { id: 't1', name: 'Ana Ruiz', color: null, department: null, max_hours: null } });
  await host.invoke('upsert_group', { g: { id: 'g1', name: '1º A', size: null, max_sessions: null } });
  await host.invoke('upsert_subject', { s: { id: 's1', name: 'Lengua', features: [], color: null } });
  await host.invoke('upsert_activity', {
    a: { id: 'a1', group_id: 'g1', subject_id: 's1', teacher_id: 't1', hours_per_week: 2, block_size: 1, room_required: [], room_fixed: null, position: 0 },
  });
}

// Stores a grid as the project's (uniform: the template; custom: the same
// slots on every day, ids prefixed by the day), with the teacher's marks on
// the given cells and locks on others, and shows it on "Distribución" from a
// fresh read.
async function showGrid(page, mode, slots, { marks = [], locks = [] } = {}) {
  await storeGrid(host, mode, slots);
  if (marks.length > 0) await host.invoke('set_availability', { resource: 'teacher', id: 't1', hardSlots: marks, softSlots: [] });
  for (const [i, [day, period]] of locks.entries())
    await host.invoke('add_lock', { l: { id: 'l' + i, activity_id: 'a1', day_id: day, period_id: period, room_id: null } });
  await showDistribution(page, host, prefix(mode) + slots[0].id);
}

// Monday's stored rows by start (the template in uniform mode): [id, name of a break, start, end].
function mondayRows(s, mode) {
  const rows = mode === 'custom' ? s.periods.filter((p) => p.day_id === 'MON') : s.template_slots;
  return [...rows]
    .sort((a, b) => a.start_min - b.start_min)
    .map((r) => [r.id.replace(/^MON_/, ''), r.kind === 'break' ? r.label : '', clock(r.start_min), clock(r.end_min)]);
}

const untilRows = (mode, expected) => untilStateReads(host, (s) => mondayRows(s, mode), expected);

const block = (page, mode, id) => page.locator('#slot-' + prefix(mode) + id);

async function openEditor(page, mode, id) {
  await block(page, mode, id).locator('.tl-block-body').click();
  const editor = page.getByRole('dialog', { name: 'Editar hueco' });
  await editor.waitFor();
  return editor;
}

const deletions = [
  [
    'the 3ª of a day that starts with a break: 1ª and 2ª keep their times, the break goes',
    [row('acog', hm(8), hm(8, 15), 'break', 'Acogida'), row('c1', hm(8, 15), hm(9, 15)), row('c2', hm(9, 15), hm(10, 15)), row('c3', hm(10, 15), hm(11, 15))],
    'c3',
    [['c1', '', '08:15', '09:15'], ['c2', '', '09:15', '10:15']],
  ],
  [
    'the 1ª before "Recreo": the break goes, the 2ª keeps 10:30',
    trailing.slice(0, 4),
    'c1',
    [['c2', '', '10:30', '11:30'], ['c3', '', '11:30', '12:30']],
  ],
  [
    'the 2ª after a hole and before "Recreo": "Recreo" and the 3ª close up, "Recreo" keeps its id, name and 30 minutes, the hole stays',
    holedRecess,
    'c2',
    [['c1', '', '09:00', '10:00'], ['rec', 'Recreo', '10:30', '11:00'], ['c3', '', '11:00', '12:00']],
  ],
];

for (const mode of ['uniform', 'custom']) {
  for (const [what, slots, id, expected] of deletions) {
    test(mode + ': the trash button on ' + what, async () => {
      const { page, errors } = session;
      await showGrid(page, mode, slots);
      await block(page, mode, id).locator('.tl-x').click();
      await untilRows(mode, expected);
      assert.deepEqual(errors, []);
    });
  }
}

test('uniform: the 2ª turned into a break between a hole and "Recreo" becomes part of "Recreo", id and name kept; the hole stays', async () => {
  const { page, errors } = session;
  await showGrid(page, 'uniform', holedRecess);
  const editor = await openEditor(page, 'uniform', 'c2');
  await editor.locator('.tl-edit-kind').selectOption('break');
  await untilRows('uniform', [['c1', '', '09:00', '10:00'], ['rec', 'Recreo', '10:30', '12:00'], ['c3', '', '12:00', '13:00']]);
  await editor.waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
});

test('uniform: "Recreo" dragged into the hole is shown there while dragged and keeps its id, name and 30 minutes', async () => {
  const { page, errors } = session;
  await showGrid(page, 'uniform', holedRecess);
  const rec = block(page, 'uniform', 'rec');
  const from = await rec.locator('.tl-block-body').boundingBox();
  const c1 = await block(page, 'uniform', 'c1').boundingBox();
  const c2 = await block(page, 'uniform', 'c2').boundingBox();
  // The middle of the hole between the 1ª and the 2ª.
  const toX = (c1.x + c1.width + c2.x) / 2;
  const y = from.y + from.height / 2;
  await page.mouse.move(from.x + from.width / 2, y);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(from.x + from.width / 2 + ((toX - from.x - from.width / 2) * i) / 10, y);
  await settle(page);
  assert.equal(await rec.evaluate((el) => el.classList.contains('tl-away')), false, 'el recreo sigue a la vista');
  assert.equal(await rec.locator('.tl-time-top').textContent(), '10:00');
  await screenshot(page, 'setup-grid-rows-break-into-hole');
  await page.mouse.up();
  await untilRows('uniform', [['c1', '', '09:00', '10:00'], ['rec', 'Recreo', '10:00', '10:30'], ['c2', '', '10:30', '11:30'], ['c3', '', '11:30', '12:30']]);
  assert.deepEqual(errors, []);
});

for (const mode of ['uniform', 'custom']) {
  test(mode + ': the 3ª turned into a break before a trailing break asks first, naming its marks and locks; "Cancelar" keeps everything', async () => {
    const { page, errors } = session;
    await people();
    const cell = (d) => (mode === 'custom' ? d + '_c3' : 'c3');
    const lockCell = (d) => (mode === 'custom' ? d + '_c3' : d.length + ':' + d + 'c3');
    await showGrid(page, mode, trailing, {
      marks: [['MON', cell('MON')], ['TUE', cell('TUE')], ['MON', mode === 'custom' ? 'MON_c1' : 'c1']],
      locks: [['MON', lockCell('MON')]],
    });
    const before = await state();
    const dialog = page.getByRole('dialog', { name: 'Pasar a descanso' });
    let editor = await openEditor(page, mode, 'c3');
    await editor.locator('.tl-edit-kind').selectOption('break');
    await dialog.waitFor();
    // In the per-day grid only Monday's 3ª goes: one mark and one lock.
    const counts = mode === 'custom' ? '1 marca(s) de disponibilidad y 1 bloqueo(s)' : '2 marca(s) de disponibilidad y 1 bloqueo(s)';
    assert.equal(
      await dialog.locator('p').innerText(),
      'Al pasar «3ª» a descanso se quita su hueco del día. Se borrarán ' + counts + '. No se puede deshacer.',
    );
    await screenshot(page, 'setup-grid-rows-kind-question-' + mode);
    await dialog.getByRole('button', { name: 'Cancelar' }).click();
    await dialog.waitFor({ state: 'detached' });
    await settle(page);
    assert.deepEqual(await state(), before);

    editor = await openEditor(page, mode, 'c3');
    await editor.locator('.tl-edit-kind').selectOption('break');
    await dialog.getByRole('button', { name: 'Pasar a descanso' }).click();
    const s = await untilRows(mode, [['c1', '', '09:00', '10:00'], ['rec', 'Recreo', '10:00', '10:30'], ['c2', '', '10:30', '11:30']]);
    assert.equal(s.unavailabilities.length, mode === 'custom' ? 2 : 1);
    assert.equal(s.locks.length, 0);
    assert.deepEqual(errors, []);
  });
}

test('"Limpiar todo" names the marks and locks that go; "Cancelar" keeps everything', async () => {
  const { page, errors } = session;
  await people();
  await showGrid(page, 'uniform', trailing, { marks: week.map((d) => [d, 'c1']), locks: [['TUE', '3:TUEc2']] });
  const before = await state();
  await page.getByRole('button', { name: 'Limpiar todo' }).click();
  const dialog = page.getByRole('dialog', { name: 'Limpiar toda la distribución' });
  await dialog.waitFor();
  assert.equal(
    await dialog.locator('p').innerText(),
    'Se borrarán todos los huecos de todos los días y la plantilla. Los días se conservan vacíos. ' +
      'Se borrarán 5 marca(s) de disponibilidad y 1 bloqueo(s). No se puede deshacer.',
  );
  await screenshot(page, 'setup-grid-rows-clear-all');
  await dialog.getByRole('button', { name: 'Cancelar' }).click();
  await dialog.waitFor({ state: 'detached' });
  await settle(page);
  assert.deepEqual(await state(), before);
  await page.getByRole('button', { name: 'Limpiar todo' }).click();
  await dialog.getByRole('button', { name: 'Limpiar todo' }).click();
  const s = await untilState(host, (x) => x.template_slots.length === 0, 'la plantilla vacía');
  assert.deepEqual([s.unavailabilities.length, s.locks.length, s.days.length], [0, 0, 5]);
  assert.deepEqual(errors, []);
});

test('"Único" after "Limpiar" on the first day takes the template from the next day that teaches', async () => {
  const { page, errors } = session;
  await showGrid(page, 'custom', trailing.slice(0, 4));
  await page.locator('.day-row').first().getByRole('button', { name: 'Limpiar' }).click();
  await untilState(host, (x) => !x.periods.some((p) => p.day_id === 'MON'), 'el lunes vacío');
  await page.getByRole('button', { name: 'Único' }).click();
  const s = await untilState(host, (x) => x.project.grid_mode === 'uniform', 'modo único');
  assert.deepEqual(
    [...s.template_slots].sort((a, b) => a.start_min - b.start_min).map((r) => [r.id, clock(r.start_min), clock(r.end_min)]),
    [
      ['tpl_TUE_c1', '09:00', '10:00'],
      ['tpl_TUE_rec', '10:00', '10:30'],
      ['tpl_TUE_c2', '10:30', '11:30'],
      ['tpl_TUE_c3', '11:30', '12:30'],
    ],
  );
  assert.deepEqual(errors, []);
});

test('"Único" when no teaching day has a class says the week\'s slots go before it empties them', async () => {
  const { page, errors } = session;
  await showGrid(page, 'custom', trailing.slice(0, 4));
  // Only Tuesday keeps its slots, and Tuesday does not teach.
  for (const d of ['MON', 'WED', 'THU', 'FRI']) await host.invoke('clear_day_slots', { dayId: d });
  await host.invoke('upsert_day', { d: { ...days[1], enabled: false } });
  await loadAndSettle(page, host.url, 'reload');
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  await page.locator('#slot-TUE_c1').waitFor();
  const before = await state();
  await page.getByRole('button', { name: 'Único' }).click();
  const dialog = page.getByRole('dialog', { name: 'Reemplazar la distribución' });
  await dialog.waitFor();
  assert.equal(
    await dialog.locator('p').innerText(),
    'Ningún día lectivo tiene clases: la plantilla quedará vacía y se borrarán los 4 hueco(s) de todos los días. ' +
      'Se borrarán 0 marca(s) de disponibilidad y 0 bloqueo(s). No se puede deshacer.',
  );
  await dialog.getByRole('button', { name: 'Cancelar' }).click();
  await dialog.waitFor({ state: 'detached' });
  await settle(page);
  assert.deepEqual(await state(), before);
  assert.deepEqual(errors, []);
});

test('a day switched off in one project is not what "Lun" switches on in the next one opened', async () => {
  const { page, errors } = session;
  const first = files.path('Filas.vestrano');
  const second = files.path('Otro.vestrano');
  // The second project: two Mondays, both off: an empty "MON", and "LUN1",
  // the Monday the teacher's marks name.
  await host.invoke('create_project', { path: second });
  await people();
  const mondays = [
    { id: 'MON', code: 'MON', label: 'Lunes', position: 0, enabled: false },
    { id: 'LUN1', code: 'MON', label: 'Lunes', position: 0, enabled: false },
    ...days.slice(1),
  ];
  await host.invoke('replace_grid', { mode: 'uniform', days: mondays, templateSlots: trailing.slice(0, 4), periods: [] });
  await host.invoke('set_availability', { resource: 'teacher', id: 't1', hardSlots: [['LUN1', 'c1'], ['LUN1', 'c2']], softSlots: [] });
  // Back in the first project, whose Monday is "MON".
  await host.invoke('open_project', { path: first });
  await showGrid(page, 'uniform', trailing.slice(0, 4));
  await page.locator('.day-cell', { hasText: 'Lun' }).click();
  await untilState(host, (x) => x.days.find((d) => d.id === 'MON').enabled === false, 'el lunes apagado');
  await page.locator('.day-cell.off', { hasText: 'Lun' }).waitFor();

  await host.scriptDialogs({ open: [second] });
  await page.locator('.menu-trigger', { hasText: 'Archivo' }).click();
  await page.getByRole('menuitem', { name: 'Abrir…', exact: true }).click();
  await page.locator('.topbar h1', { hasText: 'Otro' }).waitFor();
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  await page.locator('.day-cell').first().waitFor();
  await settle(page);
  assert.deepEqual(await dayCells(page), ['Lun:off', 'Mar:on', 'Mié:on', 'Jue:on', 'Vie:on', 'Sáb:off', 'Dom:off']);
  await page.locator('.day-cell', { hasText: 'Lun' }).click();
  const s = await untilState(host, (x) => x.days.some((d) => d.code === 'MON' && d.enabled), 'un lunes lectivo');
  assert.deepEqual(
    s.days.filter((d) => d.code === 'MON').map((d) => [d.id, d.enabled]).sort(),
    [['LUN1', true], ['MON', false]],
  );
  assert.deepEqual(errors, []);
});
