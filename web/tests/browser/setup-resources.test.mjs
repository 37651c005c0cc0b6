// The teachers, groups, rooms and subjects tables on the test host: entities
// created only through the page, the number rule of the cells, the features
// list, and a delete question that counts what goes with the entity.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage, projectFolder, screenshot, settle, startHost, toasts, untilState, openTab, addByDraft as addDrafts, newProjectByPage } from './harness.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await newProjectByPage(session.page, host, files.path('Instituto.vestrano'));
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const state = () => host.invoke('get_state');
const until = (check, what) => untilState(host, check, what);

const addByDraft = (page, names, list) => addDrafts(page, host, names, list);

test('teachers, groups, a room with features and subjects, only through the page', async () => {
  const { page, errors } = session;
  await openTab(page, 'Profesores', 'Profesores');
  assert.equal(await page.locator('tbody td.muted').innerText(), 'Sin profesores.');
  await addByDraft(page, ['Ana Ruiz', 'Bruno Gil', 'Carmen Sol'], 'teachers');
  const dept = page.locator('tbody tr').first().locator('input[list="vestrano-dept-options"]');
  await dept.fill('  Ciencias  ');
  await dept.blur();
  await until((s) => s.teachers.find((t) => t.name === 'Ana Ruiz').department === 'Ciencias', 'el departamento');
  await settle(page);
  await screenshot(page, 'setup-teachers');

  await openTab(page, 'Grupos', 'Grupos');
  await addByDraft(page, ['1º ESO A', '1º ESO B'], 'groups');
  const size = page.locator('tbody tr').first().locator('input[type=number]').first();
  for (const [typed, stored] of [['2.7', 2], ['-3', 0], ['', null], ['28', 28]]) {
    await size.fill(typed);
    await size.blur();
    await until((s) => s.groups.find((g) => g.name === '1º ESO A').size === stored, 'alumnos ' + stored);
  }
  await screenshot(page, 'setup-groups');

  await openTab(page, 'Aulas', 'Aulas');
  await addByDraft(page, ['Laboratorio'], 'rooms');
  const features = page.locator('tbody tr').first().locator('input[placeholder="lab, taller…"]');
  await features.fill(' lab ,  taller,, ');
  await features.blur();
  await until((s) => JSON.stringify(s.rooms[0].features) === '["lab","taller"]', 'las características');
  await screenshot(page, 'setup-rooms');

  await openTab(page, 'Asignaturas', 'Asignaturas');
  await addByDraft(page, ['Matemáticas', 'Lengua', 'Física'], 'subjects');
  const s = await state();
  assert.deepEqual(s.teachers.map((t) => t.name).sort(), ['Ana Ruiz', 'Bruno Gil', 'Carmen Sol']);
  assert.equal(new Set(s.teachers.map((t) => t.color)).size, 3, 'cada profesor con su color');
  assert.deepEqual(s.groups.map((g) => g.name).sort(), ['1º ESO A', '1º ESO B']);
  assert.deepEqual(s.subjects.map((x) => x.name).sort(), ['Física', 'Lengua', 'Matemáticas']);
  assert.ok(s.subjects.every((x) => /^#[0-9a-f]{6}$/.test(x.color)));
  await screenshot(page, 'setup-subjects');
  assert.equal(await toasts(page).count(), 0);
  assert.deepEqual(errors, []);
});

test('deleting a teacher says how many activities lose it; cancel keeps it', async () => {
  const { page } = session;
  const s = await state();
  const ana = s.teachers.find((t) => t.name === 'Ana Ruiz');
  for (const [i, id] of ['a_x1', 'a_x2'].entries()) {
    await host.invoke('upsert_activity', {
      a: { id, group_id: s.groups[0].id, subject_id: s.subjects[i].id, teacher_id: ana.id, hours_per_week: 2, block_size: 1, room_required: [], room_fixed: null, position: 0 },
    });
  }
  await page.reload();
  await openTab(page, 'Profesores', 'Profesores');
  const row = page.locator('tbody tr', { has: page.locator('input[value="Ana Ruiz"]') });
  await row.getByTitle('Eliminar').click();
  const dialog = page.getByRole('dialog', { name: 'Borrar a «Ana Ruiz»' });
  await dialog.waitFor();
  assert.equal(
    await dialog.locator('p').innerText(),
    'Tiene 2 actividad(es) asignada(s). Al borrar al profesor, esas actividades quedarán sin profesor (se conservan sus sesiones colocadas). También se borrará su disponibilidad y sus reglas. No se puede deshacer.',
  );
  await screenshot(page, 'setup-teachers-delete');
  await dialog.getByRole('button', { name: 'Cancelar' }).click();
  assert.equal((await state()).teachers.length, 3);
  await row.getByTitle('Eliminar').click();
  await dialog.getByRole('button', { name: 'Borrar profesor' }).click();
  const after = await until((x) => x.teachers.length === 2, 'el profesor borrado');
  assert.ok(after.activities.every((a) => a.teacher_id === null));
  // The table follows the state once the refresh after the delete lands.
  await page.waitForFunction(() => document.querySelectorAll('tbody tr').length === 2);
  assert.equal(await page.locator('tbody tr').count(), 2);
});
