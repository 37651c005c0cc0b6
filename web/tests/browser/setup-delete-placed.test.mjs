// Deleting what a generated timetable has placed, through the page with the
// real back end and stand-in solver: the question says what happens. An
// activity (from "Sesiones") and a group (from "Grupos") go from the setup;
// every stored timetable, the active one too, keeps its placed sessions, and
// the next generation places none of them.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  launchBrowser,
  openPage,
  openTab,
  projectFolder,
  screenshot,
  startHost,
  steadyOptions,
  untilState,
  viewport,
} from './harness.mjs';

let host, browser, files, session;
const opts = steadyOptions({ seed: 11, portfolio: 2 });

before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await host.invoke('create_project', { path: files.path('Borrar.vestrano') });
  await host.invoke('import_builtin_example', { id: 'case1_academia', replace: true });
  await host.invoke('generate', { opts });
  await session.page.reload();
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// Placed sessions of `activities` in every stored timetable, by timetable.
async function placedIn(activities) {
  const s = await host.invoke('get_state');
  const out = {};
  for (const t of s.schedules) {
    const view = await host.invoke('get_schedule_view', { scheduleId: t.id });
    out[t.id] = view.sessions.filter((x) => activities.includes(x.activity_id)).length;
  }
  return out;
}

// One more generation; the new active timetable's sessions.
async function generateAgain(seed) {
  await host.invoke('generate', { opts: { ...opts, seed, portfolio: 1 } });
  return (await host.invoke('get_state')).sessions;
}

test('deleting an activity keeps its placed sessions in the stored timetables, as its question says', async () => {
  const { page, errors } = session;
  const before = await host.invoke('get_state');
  const group = before.groups.find((g) => g.name === 'Preparación 2º Bachillerato');
  const placedActivities = new Set(before.sessions.map((s) => s.activity_id));
  const activity = before.activities.find((a) => a.group_id === group.id && placedActivities.has(a.id));
  const subject = before.subjects.find((s) => s.id === activity.subject_id).name;
  const kept = await placedIn([activity.id]);
  assert.ok(Object.values(kept).every((n) => n === activity.hours_per_week), 'every timetable places it whole');

  await openTab(page, 'Sesiones', 'Sesiones');
  await page.locator('.activities-bar .ss-trigger').click();
  await page.locator('.ss-search').fill(group.name);
  await page.locator('.ss-search').press('Enter');
  const row = page.locator(`tr[id="act-row-${activity.id}"]`);
  await row.getByTitle('Eliminar sesión').click();
  const dialog = page.getByRole('dialog', { name: 'Borrar «' + subject + ' · ' + group.name + '»' });
  await dialog.waitFor();
  assert.equal(
    await dialog.locator('p').innerText(),
    'Se eliminará esta sesión del grupo. Los horarios ya guardados, también el activo, conservan sus sesiones colocadas; la próxima generación ya no la incluirá. No se puede deshacer.',
  );
  await screenshot(page, 'setup-delete-activity-question');
  // The longer question still fits the smallest window, buttons included.
  await page.setViewportSize({ width: 960, height: 600 });
  const box = await dialog.boundingBox();
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 960 && box.y + box.height <= 600, JSON.stringify(box));
  await screenshot(page, 'setup-delete-activity-question-960');
  await page.setViewportSize(viewport);
  await dialog.getByRole('button', { name: 'Borrar sesión' }).click();
  await untilState(host, (s) => !s.activities.some((a) => a.id === activity.id), 'la actividad borrada');
  await row.waitFor({ state: 'detached' });

  // What the question said: the stored timetables, the active one included, keep them.
  assert.deepEqual(await placedIn([activity.id]), kept);
  const s = await host.invoke('get_state');
  assert.equal(s.sessions.filter((x) => x.activity_id === activity.id).length, activity.hours_per_week);
  // And the next generation no longer places it.
  assert.equal((await generateAgain(12)).filter((x) => x.activity_id === activity.id).length, 0);
  assert.deepEqual(errors, []);
});

test('deleting a group keeps its activities\' placed sessions in the stored timetables, as its question says', async () => {
  const { page, errors } = session;
  await page.reload();
  const before = await host.invoke('get_state');
  const group = before.groups.find((g) => g.name === 'Refuerzo 4º ESO');
  const own = before.activities.filter((a) => a.group_id === group.id);
  const hours = own.reduce((n, a) => n + a.hours_per_week, 0);
  const ids = own.map((a) => a.id);
  const kept = await placedIn(ids);
  assert.ok(Object.values(kept).every((n) => n === hours), 'every timetable places the group whole');

  await openTab(page, 'Grupos', 'Grupos');
  const row = page.locator('tbody tr', { has: page.locator(`input[value="${group.name}"]`) });
  await row.getByTitle('Eliminar').click();
  const dialog = page.getByRole('dialog', { name: 'Borrar «' + group.name + '»' });
  await dialog.waitFor();
  assert.equal(
    await dialog.locator('p').innerText(),
    'Tiene ' + own.length + ' actividad(es) con ' + hours + ' sesiones. Al borrar el grupo se eliminarán esas actividades; los horarios ya guardados, también el activo, conservan sus sesiones colocadas y la próxima generación ya no las incluirá. No se puede deshacer.',
  );
  await screenshot(page, 'setup-delete-group-question');
  await dialog.getByRole('button', { name: 'Borrar grupo' }).click();
  const after = await untilState(host, (s) => !s.groups.some((g) => g.id === group.id), 'el grupo borrado');
  assert.equal(after.activities.filter((a) => ids.includes(a.id)).length, 0);

  assert.deepEqual(await placedIn(ids), kept);
  assert.equal(after.sessions.filter((x) => ids.includes(x.activity_id)).length, hours);
  assert.equal((await generateAgain(13)).filter((x) => ids.includes(x.activity_id)).length, 0);
  assert.deepEqual(errors, []);
});
